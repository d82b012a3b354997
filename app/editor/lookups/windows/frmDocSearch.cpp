/*
 * Runs the modal doctor query dialog: the user ticks and fills Name, Doctor ID or both, queries,
 * and picks a row. Each box and its tick follow each other through eventFilter and itemToggled,
 * and cmdRetrieve_Click turns the ticks and texts into a query whose rows fill the list.
 * cmdSelect_Click hands the id of the selected row to the host as its current value, without
 * closing the dialog. Closing runs done, which empties the results, and showEvent resets the
 * inputs at the next opening.
 */
#include "frmDocSearch.h"

#include "ContextHelp.h"
#include "DoctorSearch.h"
#include "Latin1Text.h"
#include "LookupHost.h"
#include "MessageBox.h"
#include "WindowUtils.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel::editor {

namespace {

constexpr int32_t kDoctorSearchHelpTopic = 10225;

} // namespace

frmDocSearch::frmDocSearch(Connection& codeValues, LookupHost& host, QWidget* owner)
    : QDialog(owner), codeValues_(codeValues), host_(host)
{
    setObjectName("frmDocSearch");
    setWindowTitle("DQS");
    setModal(true);
    auto* banner = new QLabel("Doctor Query System", this);
    QFont bannerFont = banner->font();
    bannerFont.setPointSize(bannerFont.pointSize() + 4);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);

    auto* fraOptions = new QGroupBox("Query Items  [Multiple item selection allowed]", this);
    fraOptions->setObjectName("fraOptions");
    chkNamex_ = new QCheckBox("Name", fraOptions);
    chkNamex_->setObjectName("chkNamex");
    chkCaseID_ = new QCheckBox("Doctor ID", fraOptions);
    chkCaseID_->setObjectName("chkCaseID");
    auto* optionsLayout = new QVBoxLayout(fraOptions);
    optionsLayout->addWidget(chkNamex_);
    optionsLayout->addWidget(chkCaseID_);

    auto* fraDetail = new QGroupBox("Item Value", this);
    fraDetail->setObjectName("fraDetail");
    txtNamex_ = new QLineEdit(fraDetail);
    txtNamex_->setObjectName("txtNamex");
    txtCaseId_ = new QLineEdit(fraDetail);
    txtCaseId_->setObjectName("txtCaseId");
    txtCaseId_->setMaxLength(8);
    auto* detail = new QGridLayout(fraDetail);
    detail->addWidget(new QLabel("Name", fraDetail), 0, 0);
    detail->addWidget(txtNamex_, 0, 1);
    detail->addWidget(new QLabel("Example: SMITH, JOHN  [Partial name search allowed]", fraDetail), 1, 1);
    detail->addWidget(new QLabel("Doctor ID", fraDetail), 2, 0);
    detail->addWidget(txtCaseId_, 2, 1);
    detail->addWidget(new QLabel("Ex: 12345678", fraDetail), 3, 1);

    cmdRetrieve_ = new QPushButton("&Query", this);
    cmdRetrieve_->setObjectName("cmdRetrieve");
    lblQueryStatus_ = new QLabel(this);
    lblQueryStatus_->setObjectName("lblQueryStatus");
    // The status is shown literally, so markup characters in it are not rendered as rich text.
    lblQueryStatus_->setTextFormat(Qt::PlainText);
    lstResults_ = new QTreeWidget(this);
    lstResults_->setObjectName("lstResults");
    lstResults_->setRootIsDecorated(false);
    lstResults_->setColumnCount(4);
    // No headers until the first query names the columns.
    lstResults_->setHeaderLabels({"", "", "", ""});
    lstResults_->header()->setSectionsClickable(true);
    lstResults_->setMinimumSize(720, 240);
    cmdSelect_ = new QPushButton("&Select", this);
    cmdSelect_->setObjectName("cmdSelect");
    cmdCancel_ = new QPushButton("&Close", this);
    cmdCancel_->setObjectName("cmdCancel");
    cmdHelp_ = new QPushButton("?", this);
    cmdHelp_->setObjectName("cmdHelp");

    auto* top = new QHBoxLayout;
    top->addWidget(fraOptions);
    top->addWidget(fraDetail, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(cmdRetrieve_);
    status->addWidget(new QLabel("Query Results:", this));
    status->addWidget(lblQueryStatus_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Select Follow-up Physician", this));
    bottom->addWidget(cmdSelect_);
    bottom->addStretch(1);
    bottom->addWidget(cmdHelp_);
    bottom->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(top);
    layout->addLayout(status);
    layout->addWidget(lstResults_, 1);
    layout->addLayout(bottom);

    widgets::UpperCaseTyping(*txtNamex_);
    widgets::UpperCaseTyping(*txtCaseId_);
    // The filter must see the focus changes of both boxes, since it ticks and unticks their items.
    txtNamex_->installEventFilter(this);
    txtCaseId_->installEventFilter(this);
    // toggled also fires when code changes the tick, so itemToggled runs for eventFilter and
    // showEvent as well as for a user's click. It does not fire when the state stays the same,
    // which ends the round of tick, focus and tick.
    connect(chkNamex_, &QCheckBox::toggled, this, [this](bool on) { itemToggled(chkNamex_, txtNamex_, on); });
    connect(chkCaseID_, &QCheckBox::toggled, this, [this](bool on) { itemToggled(chkCaseID_, txtCaseId_, on); });
    connect(cmdRetrieve_, &QPushButton::clicked, this, &frmDocSearch::cmdRetrieve_Click);
    connect(cmdSelect_, &QPushButton::clicked, this, &frmDocSearch::cmdSelect_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    shell::SetHelpContext(cmdHelp_, kDoctorSearchHelpTopic);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { host_.openHelp(kDoctorSearchHelpTopic); });
    // A single click already hands the id over, so the double-click below only has to close the
    // dialog. Qt reports the click before the double-click, so rowClicked_ is normally set by
    // then.
    connect(lstResults_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
        cmdSelect_Click();
        rowClicked_ = true;
    });
    connect(lstResults_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        if (rowClicked_)
            accept();
        else
            showMessageBox("Please click on DoctorID to select a doctor", std::string("Quarnel"), MsgButtons::OK,
                           MsgIcon::Information);
    });
    connect(lstResults_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // One flag serves all columns and flips before each sort. done leaves it true, so the
        // first heading click after reopening sorts ascending and the next one descending, even on
        // another column. Cells compare as text, so 10 comes before 9.
        descending_ = !descending_;
        lstResults_->sortItems(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
}

void frmDocSearch::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    txtNamex_->clear();
    txtCaseId_->clear();
    lblQueryStatus_->clear();
    // Unticking an item that was ticked runs itemToggled, which clears its box too.
    chkNamex_->setChecked(false);
    chkCaseID_->setChecked(false);
    txtNamex_->setFocus();
    chkNamex_->setChecked(true);   // the name box has the focus, so its item is ticked
}

void frmDocSearch::done(int result)
{
    // accept and reject both end here. The rows are cleared after the base call, so slots it
    // triggers still find them; a chosen id is already with the host.
    QDialog::done(result);
    lstResults_->clear();
    lstResults_->setHeaderLabels({"", "", "", ""});
    rowClicked_ = false;
    descending_ = true;
}

// Ticking moves the focus to the box, where eventFilter highlights it; unticking empties the box,
// so old text does not stay in it.
void frmDocSearch::itemToggled(QCheckBox*, QLineEdit* box, bool ticked)
{
    if (ticked)
        box->setFocus();
    else
        box->clear();
}

bool frmDocSearch::eventFilter(QObject* watched, QEvent* e)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::FocusIn) {
        widgets::HighlightControl(*box);
        (box == txtNamex_ ? chkNamex_ : chkCaseID_)->setChecked(true);
    } else if (box && e->type() == QEvent::FocusOut) {
        widgets::UnhighlightControl(*box);
        // Leaving the window is no leaving of the box.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // A box holding only blanks counts as empty: left by Tab, it is unticked and then cleared
        // by itemToggled, while one with text keeps its tick.
        if (box->text().trimmed().isEmpty() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            (box == txtNamex_ ? chkNamex_ : chkCaseID_)->setChecked(false);
    }
    return QDialog::eventFilter(watched, e);
}

void frmDocSearch::cmdRetrieve_Click()
{
    const auto query = buildDoctorQuery({chkNamex_->isChecked(), toLatin1(txtNamex_->text()), chkCaseID_->isChecked(),
                                         toLatin1(txtCaseId_->text())});
    // Without a query the rows, headings and status of the last one stay.
    if (!query)
        return;
    widgets::BusyPointer busy;
    lblQueryStatus_->setText("Searching ...");
    lstResults_->clear();
    lstResults_->setHeaderLabels({"Doctor ID", "Name", "Address", "Specialty"});
    const int width = lstResults_->viewport()->width();
    // A twelfth of the list, but never too narrow for the eight digits of an
    // id (or its heading) in the font the list shows them in.
    constexpr int kCellMargin = 16;
    const int idWidth = std::max(lstResults_->fontMetrics().horizontalAdvance("00000000"),
                                 lstResults_->header()->fontMetrics().horizontalAdvance("Doctor ID")) +
                        kCellMargin;
    // In a list 720 pixels wide the shares are 60, 144, 360 and 102; the first gives way to
    // idWidth when the font needs more.
    lstResults_->setColumnWidth(0, std::max(width / 12, idWidth));
    lstResults_->setColumnWidth(1, width / 5);
    lstResults_->setColumnWidth(2, width / 2);
    lstResults_->setColumnWidth(3, width / 7);
    const auto result = runDoctorSearch(codeValues_, *query, {widgets::SetDefaultPointer, widgets::SetBusyPointer});
    if (!result)
        return;   // its box was shown; the status stays "Searching ..."
    lblQueryStatus_->setText(fromLatin1(result->status));
    // Making an item with the list as parent adds it and gives the list ownership, so clear()
    // deletes it later.
    for (const auto& row : result->rows)
        new QTreeWidgetItem(lstResults_, {fromLatin1(row.docId), fromLatin1(row.name), fromLatin1(row.address),
                                          fromLatin1(row.specialty)});
}

void frmDocSearch::cmdSelect_Click()
{
    // With no rows to pick from, the button does nothing and shows no message.
    if (lstResults_->topLevelItemCount() == 0)
        return;
    // A row can be current without being selected, so both are checked before its id is taken.
    const auto* row = lstResults_->currentItem();
    if (!row || !row->isSelected()) {
        showMessageBox("Please highlight a doctor from the list below first.", std::string("Select Doctor"),
                       MsgButtons::OK, MsgIcon::Stop);
        return;
    }
    // Only the id is read back from the row; the other fields are passed empty.
    host_.setCurrentValue(selectedDoctorId(DoctorRow{toLatin1(row->text(0)), {}, {}, {}}));
}

} // namespace quarnel::editor
