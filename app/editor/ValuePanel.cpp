/*
 * Shows the selected field's value and pick list and turns what the user does there into calls.
 * Typing, Enter, F4, list clicks and Tables go to prompt_, which may be null and is tested in each
 * handler; OK, Erase and Cancel go to the value entry, fetched through entry_ at the moment of the
 * click. In the other direction the prompter, the value entry and the keyboard commands work the
 * same widgets through three view interfaces. Text is Latin-1 in std::string outside the panel and
 * QString inside it.
 */
#include "ValuePanel.h"

#include "ContextHelp.h"
#include "EditorControls.h"
#include "EditorSeams.h"
#include "FieldHelp.h"
#include "Latin1Text.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel::editor {

// The session and the grid are kept as references and must outlive the panel. entry is only stored
// here, so it need not give a live ValueEntry until a button is clicked.
ValuePanel::ValuePanel(const EditorSession& editor, const QWidget& fieldGrid, std::function<ValueEntry&()> entry,
                       QWidget* parent)
    : QFrame(parent), e_(editor), fieldGrid_(fieldGrid), entry_(std::move(entry))
{
    setObjectName("pannelMain");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlFldUpdate_ = named(new QGroupBox(this), "pnlFldUpdate");
    outer->addWidget(pnlFldUpdate_);
    auto* v = new QVBoxLayout(pnlFldUpdate_);
    v->addWidget(label(pnlFldUpdate_, "Current Value"));
    picitems_ = named(new QFrame(pnlFldUpdate_), "picitems");
    auto* pv = new QHBoxLayout(picitems_);
    pv->setContentsMargins(0, 0, 0, 0);
    txtValidationVal_ = named(new QLineEdit(picitems_), "txtValidationVal");
    // Only the person's typing moves the pick list, not text set by the program.
    connect(txtValidationVal_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (prompt_)
            prompt_->ValueTyped(toLatin1(text));
    });
    // Enter in the value box is the editor's OK.
    connect(txtValidationVal_, &QLineEdit::returnPressed, this, [this] {
        if (prompt_)
            prompt_->ValueEntered();
    });
    new KeyPressFilter(txtValidationVal_, [this](const QKeyEvent& key) {
        // Answers true only when the look-up was called; every other key, and F4 without a
        // prompter or with the grid hidden, answers false.
        if (key.key() != Qt::Key_F4 || !prompt_ || !fieldGrid_.isVisible())
            return false;
        prompt_->F4Lookup();
        return true;
    });
    pv->addWidget(txtValidationVal_);
    v->addWidget(picitems_);
    v->addWidget(label(pnlFldUpdate_, "Select New Value"));
    ValidationList_ = named(new QListWidget(pnlFldUpdate_), "ValidationList");
    // itemClicked comes from the mouse, not from setCurrentRow, so rows chosen by showPickList,
    // showPickSelection or selectPick do not run this.
    connect(ValidationList_, &QListWidget::itemClicked, this, [this] {
        if (prompt_)
            prompt_->ValidationList_Click();
    });
    // The first click of the pair has already come through itemClicked, so ValidationList_Click
    // runs before this handler.
    connect(ValidationList_, &QListWidget::itemDoubleClicked, this, [this] {
        if (prompt_)
            prompt_->ValidationList_DblClick();
    });
    v->addWidget(ValidationList_, 1);
    // OK and Tables come first, at the panel's left: a look-up window along
    // the right edge of the screen leaves them in view while a code is picked.
    auto* buttons = new QHBoxLayout;
    // Qt's default Tab order follows creation, not layout: Tab meets Erase and Cancel before OK
    // although OK stands leftmost.
    QPushButton* erase = button(pnlFldUpdate_, "cmdFldErase", "&Erase Value");
    cmdFldCancel_ = button(pnlFldUpdate_, "cmdFldCancel", "&Cancel");
    cmdOk_ = button(pnlFldUpdate_, "cmdOk", "&Ok");
    // Enter in the value box and the pick list's double click reach OK
    // through the look-ups, which own the box's typing.
    connect(cmdOk_, &QPushButton::clicked, this, [this] { entry_().cmdOK_Click(); });
    connect(erase, &QPushButton::clicked, this, [this] { entry_().cmdFldErase_Click(); });
    connect(cmdFldCancel_, &QPushButton::clicked, this, [this] { entry_().cmdFldCancel_Click(); });
    buttons->addWidget(cmdOk_);
    QPushButton* tables = button(pnlFldUpdate_, "cmdTables", "&Tables");
    connect(tables, &QPushButton::clicked, this, [this] {
        if (prompt_)
            prompt_->cmdTables_Click();
    });
    buttons->addWidget(tables);
    buttons->addWidget(erase);
    buttons->addWidget(cmdFldCancel_);
    QPushButton* help = button(pnlFldUpdate_, "cmdFldHelp", "?");
    help->setToolTip("Field help");
    // The item number is read at the click, so the help follows the field selected then.
    connect(help, &QPushButton::clicked, this, [this] { cmdFldHelp_Click(e_.gCurrentItemNo); });
    buttons->addWidget(help);
    buttons->addStretch(1);
    v->addLayout(buttons);
}

void ValuePanel::setCaption(const std::string& caption) { pnlFldUpdate_->setTitle(fromLatin1(caption)); }

void ValuePanel::clear()
{
    txtValidationVal_->clear();
    ValidationList_->clear();
}

// Disabling the frame disables the box inside it, so valueBoxEnabled answers true only when both
// the frame and the box are enabled.
void ValuePanel::setValueAreaEnabled(bool enabled) { picitems_->setEnabled(enabled); }

bool ValuePanel::valueBoxVisible() const { return txtValidationVal_->isVisible(); }

void ValuePanel::enableValueBox() { txtValidationVal_->setEnabled(true); }

std::string ValuePanel::valueText() const { return toLatin1(txtValidationVal_->text()); }

void ValuePanel::setValueText(const std::string& text)
{
    const QSignalBlocker quiet(txtValidationVal_);
    txtValidationVal_->setText(fromLatin1(text));
}

void ValuePanel::showFieldValue(const std::string& value, int32_t maxLength)
{
    // The limit must change before the text. After a field of length 1, setting "20240115" first
    // would cut it to "2". A length of 0 or less becomes 1.
    txtValidationVal_->setMaxLength(std::max(1, maxLength));
    txtValidationVal_->setText(fromLatin1(value));
    txtValidationVal_->end(false);
}

void ValuePanel::showPickList(const std::vector<std::string>& entries, int32_t selected)
{
    const QSignalBlocker quiet(ValidationList_);
    ValidationList_->clear();
    for (const std::string& entry : entries)
        ValidationList_->addItem(fromLatin1(entry));
    // selected is a zero-based position in entries; -1 leaves no current row and skips the
    // scrolling.
    ValidationList_->setCurrentRow(selected);
    if (selected >= 0)
        ValidationList_->scrollToItem(ValidationList_->item(selected));
}

void ValuePanel::showPickSelection(int32_t selected)
{
    const QSignalBlocker quiet(ValidationList_);
    ValidationList_->setCurrentRow(selected);
    // Qt keeps the current row and the highlighting apart, so both are cleared; pickSelected then
    // gives -1.
    if (selected < 0)
        ValidationList_->clearSelection();
    else
        ValidationList_->scrollToItem(ValidationList_->item(selected));
}

int32_t ValuePanel::pickSelected() const { return ValidationList_->currentRow(); }

// Takes the same path as a mouse click, and does nothing while OK is disabled.
void ValuePanel::clickOk() { cmdOk_->click(); }

void ValuePanel::focusOkIfShown()
{
    if (cmdOk_->isEnabled() && cmdOk_->isVisible())
        cmdOk_->setFocus();
}

void ValuePanel::setFieldHelpContext(int32_t itemNo)
{
    // The value panel's own controls: other panels of the window have an OK
    // and a Cancel too.
    for (QWidget* control : std::initializer_list<QWidget*>{txtValidationVal_, ValidationList_, cmdOk_, cmdFldCancel_})
        shell::SetHelpContext(control, itemNo);
}

int32_t ValuePanel::pickEntryCount() const { return ValidationList_->count(); }

std::string ValuePanel::pickEntryText(int32_t position) const
{
    // A position outside the list gives a null item and so an empty string, which callers cannot
    // tell from an empty entry.
    const QListWidgetItem* item = ValidationList_->item(position);
    return item ? toLatin1(item->text()) : std::string();
}

bool ValuePanel::valueBoxEnabled() const { return txtValidationVal_->isEnabled(); }

void ValuePanel::focusValueBox() { txtValidationVal_->setFocus(); }

void ValuePanel::focusOk() { cmdOk_->setFocus(); }

void ValuePanel::clearPickList() { ValidationList_->clear(); }

// Waiting clicks and keys are handled inside this call, so the panel's own handlers may run before
// it returns.
void ValuePanel::processEvents() { QApplication::processEvents(); }

void ValuePanel::selectPick(int32_t position) { ValidationList_->setCurrentRow(position); }

} // namespace quarnel::editor
