/*
 * Builds the Qt controls of the text tab and joins them to the text fields in both directions.
 * Clicks, tab changes, keys, pastes and the loss of focus call into TextFields, which answers
 * through the TextFieldsView methods here. Text is converted between Qt's strings and Latin-1 at
 * this border. The view methods that move the selection or replace the text block the control's
 * signals, so an update made by the text fields does not come back to them as a user action.
 */
#include "TextTab.h"

#include "EditorControls.h"
#include "Latin1Text.h"

#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

namespace quarnel::editor {

namespace {

// The text box: every key, paste and drop goes through the text fields'
// rules before the box takes it; leaving the box writes back.
class AbstractTextBox : public QTextEdit {
public:
    AbstractTextBox(std::function<TextFields&()> fields, QWidget* parent)
        : QTextEdit(parent), fields_(std::move(fields))
    {
        setAcceptRichText(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // The paste shortcut skips the key rules; the text it brings is checked in
        // insertFromMimeData instead.
        if (e->matches(QKeySequence::Paste)) {
            QTextEdit::keyPressEvent(e);
            return;
        }
        // Qt numbers Return, Backspace and Delete differently from the codes TextFields compares
        // with, so they are translated first.
        int32_t code = e->key();
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            code = TextFields::kKeyEnter;
        else if (e->key() == Qt::Key_Backspace)
            code = TextFields::kKeyBackspace;
        else if (e->key() == Qt::Key_Delete)
            code = TextFields::kKeyDelete;
        fields_().txtAllText_KeyDown(code);
        if (code == 0)
            return;
        // Keys that produce no text, such as the arrows, have no character to check and go
        // straight to the box.
        if (!e->text().isEmpty()) {
            int32_t ascii = e->text().at(0).unicode();
            fields_().txtAllText_KeyPress(ascii);
            if (ascii == 0)
                return;
        }
        QTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source->hasText())
            return;
        // Latin-1 takes one byte per character, so the cut to the room left in the field cannot
        // split a character.
        const std::string taken = fields_().txtAllText_Paste(toLatin1(source->text()));
        // textCursor returns a copy, so it is fetched after txtAllText_Paste, which may have moved
        // the caret to the end; an earlier copy would insert at the old place.
        textCursor().insertText(fromLatin1(taken));
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QTextEdit::focusOutEvent(e);
        fields_().txtAllText_LostFocus();
    }

private:
    std::function<TextFields&()> fields_;
};

} // namespace

TextTab::TextTab(std::function<TextFields&()> fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields))
{
    auto* tg = new QGridLayout(this);
    tabMainText_ = named(new QTabWidget(this), "tabMainText");
    const char* listNames[3] = {"lstDx", "lstRx", "lstMisc"};
    // The "&" marks the letter of the tab's keyboard shortcut; a star put in front of the caption
    // leaves it working.
    const char* listCaptions[3] = {" Text  &Dx.", " Text  &Rx.", "&Misc."};
    for (int i = 0; i < 3; ++i) {
        textLists_[i] = named(new QListWidget(tabMainText_), listNames[i]);
        tabMainText_->addTab(textLists_[i], listCaptions[i]);
        connect(textLists_[i], &QListWidget::itemClicked, this, [this, i] { fields_().list_Click(i); });
    }
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged and would call for the text fields during construction.
    connect(tabMainText_, &QTabWidget::currentChanged, this, [this] { fields_().tabMainText_Change(); });
    tg->addWidget(tabMainText_, 0, 0, 2, 1);
    tg->addWidget(label(this, "ABSTRACT TEXT"), 0, 1);
    txtAllText_ = named(new AbstractTextBox(fields_, this), "txtAllText");
    tg->addWidget(txtAllText_, 1, 1);
    pnlTextStatus_ = named(new QProgressBar(this), "pnlTextStatus");
    tg->addWidget(pnlTextStatus_, 2, 1);
}

// Signals stay on here, unlike in setCurrentTextTab, so tabMainText_Change runs; a tab already in
// front emits nothing.
void TextTab::openList(int list) { tabMainText_->setCurrentIndex(list); }

void TextTab::addEntry(int list, const std::string& text, int32_t itemNo)
{
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(fromLatin1(text), textLists_[list]);
    // Kept apart from the text, so the number survives when a star is added or removed.
    item->setData(Qt::UserRole, itemNo);
}

int32_t TextTab::entryCount(int list) const { return textLists_[list]->count(); }

std::string TextTab::entryText(int list, int32_t position) const
{
    // A position outside the list gives a null item, answered with an empty text.
    const QListWidgetItem* item = textLists_[list]->item(position);
    return item ? toLatin1(item->text()) : std::string();
}

void TextTab::setEntryText(int list, int32_t position, const std::string& text)
{
    if (QListWidgetItem* item = textLists_[list]->item(position))
        item->setText(fromLatin1(text));
}

int32_t TextTab::entryItemNo(int list, int32_t position) const
{
    const QListWidgetItem* item = textLists_[list]->item(position);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

int32_t TextTab::selectedEntry(int list) const { return textLists_[list]->currentRow(); }

void TextTab::selectEntry(int list, int32_t position)
{
    const QSignalBlocker quiet(textLists_[list]);
    textLists_[list]->setCurrentRow(position);
}

std::string TextTab::tabCaption(int tab) const { return toLatin1(tabMainText_->tabText(tab)); }

void TextTab::setTabCaption(int tab, const std::string& caption) { tabMainText_->setTabText(tab, fromLatin1(caption)); }

int TextTab::currentTextTab() const { return tabMainText_->currentIndex(); }

void TextTab::setCurrentTextTab(int tab)
{
    // Without the blocker currentChanged would run tabMainText_Change in the middle of
    // textTabOpened.
    const QSignalBlocker quiet(tabMainText_);
    tabMainText_->setCurrentIndex(tab);
}

std::string TextTab::text() const { return toLatin1(txtAllText_->toPlainText()); }

void TextTab::setText(const std::string& text)
{
    const QSignalBlocker quiet(txtAllText_);
    txtAllText_->setPlainText(fromLatin1(text));
}

// Read-only stops typing, pasting and dropping, but the text can still be selected and copied, and
// setText still replaces it.
void TextTab::setLocked(bool locked) { txtAllText_->setReadOnly(locked); }

void TextTab::caretToEnd() { txtAllText_->moveCursor(QTextCursor::End); }

// The bar keeps Qt's default range of 0 to 100, which fits a whole percentage.
void TextTab::setPercentage(int32_t percent) { pnlTextStatus_->setValue(percent); }

} // namespace quarnel::editor
