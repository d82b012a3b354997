/*
 * Shows the held abstracts in a grid and passes the rows the user picks to the pull logic.
 * ShowHeldAbs fills the grid, a header click reorders it, and cmdOk_Click turns the selection into
 * ids by reading the text of the first column. The grid is the window's only record of which row
 * is which abstract, so that column has to hold the id. The constructor leaves the grid empty, and
 * ShowHeldAbs must run before there is anything to pull.
 */
#include "frmPullHeldAbstracts.h"

#include "WindowUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel::intake {

namespace {

// Latin-1 maps each byte to one character, so toLatin1 in HeldItem gets the same bytes back.
QString q(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<qsizetype>(s.size())); }

// One sort item: the header sort's order.
class HeldItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // The grid's sortItems orders rows through this operator, so the rule for comparing two cells
    // stays in the logic class.
    bool operator<(const QTableWidgetItem& other) const override
    {
        return PullHeldAbstractsLogic::sortsBefore(text().toLatin1().toStdString(),
                                                   other.text().toLatin1().toStdString());
    }
};

} // namespace

frmPullHeldAbstracts::frmPullHeldAbstracts(shell::SessionStores& stores, shell::EditSettings& editSettings,
                                           shell::SessionObjects& objects, disposition::ModSystem& mod,
                                           std::function<void()> startEditing, QWidget* parent)
    : QDialog(parent), logic_(stores, editSettings, objects, mod), startEditing_(std::move(startEditing))
{
    setObjectName("frmPullHeldAbstracts");
    setWindowTitle("Held Abstracts");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // The 7 must agree with PullHeldAbstractsLogic::kColumns, which ShowHeldAbs uses to fill the
    // headers and cells.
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
    widgets::CenterForm(*this);
    widgets::SetFormFont(*this);
}

void frmPullHeldAbstracts::ShowHeldAbs()
{
    // Twips to pixels at 96 dots per inch: 15 twips a pixel.
    const auto& columns = PullHeldAbstractsLogic::columns();
    // Dropping the old rows first lets a repeated call replace the list instead of adding to it.
    grid_->setRowCount(0);
    for (int c = 0; c < PullHeldAbstractsLogic::kColumns; ++c) {
        grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(columns[c].header));
        // The division drops any fraction: 1000 twips become 66 pixels.
        grid_->setColumnWidth(c, columns[c].widthTwips / 15);
    }
    for (const PullHeldAbstractsLogic::GridRow& values : logic_.ShowHeldAbs()) {
        const int r = grid_->rowCount();
        grid_->insertRow(r);
        for (int c = 0; c < PullHeldAbstractsLogic::kColumns; ++c)
            grid_->setItem(r, c, new HeldItem(q(values[c])));
    }
}

void frmPullHeldAbstracts::sortByColumn(int column) { grid_->sortItems(column, Qt::AscendingOrder); }

std::vector<int32_t> frmPullHeldAbstracts::selectedIds() const
{
    std::vector<int> rows;
    for (const QTableWidgetSelectionRange& range : grid_->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            rows.push_back(r);
    // With nothing selected, the current row stands in for the selection, and failing that the
    // first row. The result is therefore empty only when the grid is.
    if (rows.empty() && grid_->currentRow() >= 0)
        rows.push_back(grid_->currentRow());
    if (rows.empty() && grid_->rowCount() > 0)
        rows.push_back(0);
    // Ids go out in the order shown on screen, each row once: rows 5, 2, 2 become 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int32_t> ids;
    for (int r : rows)
        ids.push_back(grid_->item(r, 0)->text().toInt());
    return ids;
}

void frmPullHeldAbstracts::cmdOk_Click()
{
    // A false result leaves the window open with its selection, and editing does not start.
    if (!logic_.Pull(grid_->rowCount(), selectedIds()))
        return;
    // The window is off the screen while startEditing_ runs; accept follows once that call
    // returns.
    hide();
    if (startEditing_)
        startEditing_();
    accept();
}

} // namespace quarnel::intake
