/*
 * Builds the tab that lists messages, the fields they involve and the buttons for moving among
 * erring records, and reports choices to the joined seams. Choosing a message runs errorList_;
 * clicking a field asks involved_ for an item number and hands it to fieldChosen_. List rows are
 * passed on as positions, so messages and fields must be added in the order the seams count them.
 * Message choices and navigation buttons do nothing while their seam is missing, but a field click
 * throws MissingSeam.
 */
#include "ErrorListTab.h"

#include "EditorControls.h"
#include "EditorSeams.h"
#include "Latin1Text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quarnel::editor {

ErrorListTab::ErrorListTab(std::function<void(int32_t itemNo)> fieldChosen, QWidget* parent)
    : QWidget(parent), fieldChosen_(std::move(fieldChosen))
{
    auto* kg = new QGridLayout(this);
    SSEdRsltHdr_ = label(this, "Edit Results", "SSEdRsltHdr");
    QFont bold = SSEdRsltHdr_->font();
    bold.setBold(true);
    SSEdRsltHdr_->setFont(bold);
    kg->addWidget(SSEdRsltHdr_, 0, 0, 1, 2);
    cmbErrors_ = named(new QComboBox(this), "cmbErrors");
    // The person's choice of a message, also of the one chosen already (it
    // moves to its field again); and the choice the error list makes itself.
    connect(cmbErrors_, &QComboBox::activated, this, [this](int index) {
        if (errorList_)
            errorList_->cmbErrors_Click(index);
    });
    // A user's move from message 0 to 2 emits both signals; the flag is false then, so only
    // activated runs the handler and it runs once. selectError(2) emits this signal alone, with
    // the flag set.
    connect(cmbErrors_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (selectingError_ && errorList_)
            errorList_->cmbErrors_Click(index);
    });
    kg->addWidget(cmbErrors_, 1, 0, 1, 2);
    lbErrMsg_ = label(this, "", "lbErrMsg");
    lbErrMsg_->setWordWrap(true);
    lbErrMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbErrMsg_->setMinimumWidth(240);
    kg->addWidget(lbErrMsg_, 2, 0);
    auto* involved = new QVBoxLayout;
    involved->addWidget(label(this, "Fields Involved"));
    lstFields_ = named(new QListWidget(this), "lstFields");
    connect(lstFields_, &QListWidget::itemClicked, this, [this] { lstFields_Click(); });
    involved->addWidget(lstFields_);
    kg->addLayout(involved, 2, 1);
    kg->addWidget(buildErrorsNavigation(), 3, 0, 1, 2);
    kg->setColumnStretch(1, 1);
    kg->setRowStretch(2, 1);
}

QWidget* ErrorListTab::buildErrorsNavigation()
{
    auto* errNav = new QGroupBox("Errors Navigation", this);
    auto* en = new QGridLayout(errNav);
    en->addWidget(label(errNav, "Records"), 0, 0);
    lblFailureRecRemaining_ = label(errNav, "", "lblFailureRecRemaining");
    en->addWidget(lblFailureRecRemaining_, 1, 0);
    en->addWidget(label(errNav, "Error Msgs"), 0, 1);
    lblFailureMsgRemaining_ = label(errNav, "", "lblFailureMsgRemaining");
    en->addWidget(lblFailureMsgRemaining_, 1, 1);
    cmdErrRecBwd_ = button(errNav, "cmdErrRecBwd", "Prev", false);
    cmdErrRecBwd_->setToolTip("Prev Erring Record");
    cmdErrRecFwd_ = button(errNav, "cmdErrRecFwd", "Next", false);
    cmdErrRecFwd_->setToolTip("Next Erring Record");
    en->addWidget(cmdErrRecBwd_, 0, 2, 2, 1);
    en->addWidget(cmdErrRecFwd_, 0, 3, 2, 1);
    // The navigation joins once the edit runs begin; the buttons run nothing before.
    connect(cmdErrRecBwd_, &QPushButton::clicked, this, [this] {
        if (nav_)
            nav_->cmdErrRecBwd_Click();
    });
    connect(cmdErrRecFwd_, &QPushButton::clicked, this, [this] {
        if (nav_)
            nav_->cmdErrRecFwd_Click();
    });
    return errNav;
}

// Throws MissingSeam for the first seam found missing. The navigation is not checked, since its
// buttons tolerate a null nav_.
void ErrorListTab::requireSeams() const
{
    joinedSeam(involved_, "involved-field list");
    joinedSeam(errorList_, "error list");
}

void ErrorListTab::lstFields_Click()
{
    InvolvedFieldSeam& involved = joinedSeam(involved_, "involved-field list");
    // Both positions count from 0: the second field of the third message asks for
    // InvolvedItemNo(2, 1). With no message chosen the first argument is -1. The result goes on
    // unfiltered, so fieldChosen_ must cope with -1.
    fieldChosen_(involved.InvolvedItemNo(cmbErrors_->currentIndex(), lstFields_->currentRow()));
}

// Takes the two erring buttons only; any value other than cmdErrRecBwd acts on cmdErrRecFwd_.
void ErrorListTab::setErringButtonEnabled(NavigationButton button, bool enabled)
{
    (button == NavigationButton::cmdErrRecBwd ? cmdErrRecBwd_ : cmdErrRecFwd_)->setEnabled(enabled);
}

void ErrorListTab::setFailureRecRemaining(const std::string& t) { lblFailureRecRemaining_->setText(fromLatin1(t)); }

void ErrorListTab::setFailureMsgRemaining(const std::string& t) { lblFailureMsgRemaining_->setText(fromLatin1(t)); }

void ErrorListTab::clear()
{
    cmbErrors_->clear();
    lstFields_->clear();
    lbErrMsg_->clear();
}

void ErrorListTab::clearErrors() { cmbErrors_->clear(); }

void ErrorListTab::addError(const std::string& message)
{
    // Qt makes the first item added to an empty combo box current. Resetting to -1 keeps nothing
    // chosen, so a later selectError(0) is a real change and emits its signal. The reset also
    // drops an earlier choice, so add all messages before selecting one.
    const QSignalBlocker quiet(cmbErrors_);
    cmbErrors_->addItem(engineText(message));
    cmbErrors_->setCurrentIndex(-1);
}

int32_t ErrorListTab::errorCount() const { return cmbErrors_->count(); }

void ErrorListTab::selectError(int32_t index)
{
    // The signal is delivered during setCurrentIndex, so the handler has finished before the flag
    // is restored, which happens even if an exception leaves this method.
    const QScopedValueRollback<bool> selecting(selectingError_, true);
    cmbErrors_->setCurrentIndex(index);
}

void ErrorListTab::clearFields() { lstFields_->clear(); }

void ErrorListTab::addField(const std::string& field) { lstFields_->addItem(fromLatin1(field)); }

int32_t ErrorListTab::fieldCount() const { return lstFields_->count(); }

// Moves the current row without a click, so lstFields_Click does not run and fieldChosen_ is not
// called.
void ErrorListTab::selectField(int32_t index) { lstFields_->setCurrentRow(index); }

void ErrorListTab::setResultHeader(const std::string& caption) { SSEdRsltHdr_->setText(fromLatin1(caption)); }

void ErrorListTab::setMessageCaption(const std::string& caption) { lbErrMsg_->setText(labelText(caption)); }

} // namespace quarnel::editor
