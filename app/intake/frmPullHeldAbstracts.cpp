#include "frmPullHeldAbstracts.h"

#include "AppSession.h"
#include "ErrorReporter.h"
#include "MessageBox.h"
#include "VbHelpers.h"
#include "WindowUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel::intake {

namespace {

QString q(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<qsizetype>(s.size())); }

std::string slice(const std::string& record, int32_t start, int32_t length)
{
    if (start < 1 || static_cast<size_t>(start - 1) >= record.size() || length <= 0)
        return {};
    return record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

const shell::KeyField* keyField(const shell::AppSession& s, const char* name)
{
    for (const shell::KeyField& k : s.gKeyFields)
        if (k.name == name)
            return &k;
    return nullptr;
}

std::string padTo(std::string s, size_t n)
{
    if (s.size() < n)
        s.resize(n, ' ');
    return s;
}

// One sort item: numbers compare as numbers when both are numbers.
class HeldItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override
    {
        bool a = false, b = false;
        const double x = text().trimmed().toDouble(&a), y = other.text().trimmed().toDouble(&b);
        if (a && b)
            return x < y;
        return text() < other.text();
    }
};

} // namespace

frmPullHeldAbstracts::frmPullHeldAbstracts(shell::AppSession& s, ModSystem& mod, std::function<void()> startEditing,
                                           QWidget* parent)
    : QDialog(parent), s_(s), mod_(mod), startEditing_(std::move(startEditing))
{
    setObjectName("frmPullHeldAbstracts");
    setWindowTitle("Held Abstracts");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 7, this);
    grid_->setObjectName("MSFlexGrid1");
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("cmdOk");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { sortByColumn(c); });
    resize(760, 360);
    shell::CenterForm(*this);
    shell::SetFormFont(*this);
}

void frmPullHeldAbstracts::ShowHeldAbs()
{
    // Twips to pixels at 96 dots per inch: 15 twips a pixel.
    static const char* const headers[7] = {"Abstract ID", "Last Name", "First Name", "SSN",
                                           "RepHospID",   "Held By",   "Date Held"};
    static const int widths[7] = {1000, 1200, 1200, 1000, 1000, 1000, 1000};
    grid_->setRowCount(0);
    for (int c = 0; c < 7; ++c) {
        grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(headers[c]));
        grid_->setColumnWidth(c, widths[c] / 15);
    }
    try {
        // Rows written by other workstations are read: a fresh look at the file.
        if (s_.gTrackDB->isOpen()) {
            s_.gTrackDB->close();
            s_.gTrackDB->open();
        }
        const std::string user = s_.gCurrentUser ? s_.gCurrentUser->User() : std::string();
        const shell::KeyField* last = keyField(s_, "LASTNAME");
        const shell::KeyField* first = keyField(s_, "FIRSTNAME");
        const shell::KeyField* ssn = keyField(s_, "SOCSEC");
        const shell::KeyField* hosp = keyField(s_, "REPHOSP");
        for (const HeldRow& row : mod_.heldRowsFor(user)) {
            if (row.dateHeldNull || row.heldByNull) {
                showMessageBox(std::string(row.dateHeldNull ? "DateHeld" : "HeldBy") + " is null for AbsRefID = " +
                                   std::to_string(row.absRefId),
                               std::string("Tavimor"), MsgButtons::OK, MsgIcon::Stop);
                break;
            }
            const std::string values[7] = {
                std::to_string(row.absRefId),
                slice(row.abstract, last ? last->start : 0, 25).substr(0, 15),
                padTo(slice(row.abstract, first ? first->start : 0, 14), 15),
                padTo(slice(row.abstract, ssn ? ssn->start : 0, 9), 10),
                slice(row.abstract, hosp ? hosp->start : 0, hosp ? hosp->length : 0),
                row.heldBy,
                row.dateHeld,
            };
            const int r = grid_->rowCount();
            grid_->insertRow(r);
            for (int c = 0; c < 7; ++c)
                grid_->setItem(r, c, new HeldItem(q(values[c])));
        }
    } catch (const FatalReport&) {
        throw;
    } catch (...) {
        shell::ReportError("SystemModule", "ShowHeldAbs", "Error in loading held Abstracts", true);
    }
}

void frmPullHeldAbstracts::sortByColumn(int column) { grid_->sortItems(column, Qt::AscendingOrder); }

std::vector<int32_t> frmPullHeldAbstracts::selectedIds() const
{
    std::vector<int> rows;
    for (const QTableWidgetSelectionRange& range : grid_->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            rows.push_back(r);
    if (rows.empty() && grid_->currentRow() >= 0)
        rows.push_back(grid_->currentRow());
    if (rows.empty() && grid_->rowCount() > 0)
        rows.push_back(0);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int32_t> ids;
    for (int r : rows)
        ids.push_back(grid_->item(r, 0)->text().toInt());
    return ids;
}

void frmPullHeldAbstracts::cmdOk_Click()
{
    if (grid_->rowCount() < 1) {
        showMessageBox("There is no abstract in Held data base.", std::string("Held Abstracts"), MsgButtons::OK,
                       MsgIcon::Information);
        return;
    }
    mod_.MoveAbstractsFromHeldToInProc(selectedIds());
    hide();
    if (startEditing_)
        startEditing_();
    accept();
}

} // namespace quarnel::intake
