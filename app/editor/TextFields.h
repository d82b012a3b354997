#pragma once

#include "EditorSeams.h"

#include <cstdint>
#include <string>

namespace quarnel {
class NAACCRLayout;
}
namespace quarnel::shell {
struct InProcessState;
struct SessionStores;
}

namespace quarnel::editor {

// The "Text" tab of the editing window as the text fields use it: the three
// lists lstDx, lstRx, lstMisc (list 0 to 2, one per tab of tabMainText), the
// text box txtAllText and the percentage panel pnlTextStatus.
class TextFieldsView {
public:
    virtual ~TextFieldsView() = default;
    virtual void addEntry(int list, const std::string& text, int32_t itemNo) = 0;
    virtual int32_t entryCount(int list) const = 0;
    virtual std::string entryText(int list, int32_t position) const = 0;
    virtual void setEntryText(int list, int32_t position, const std::string& text) = 0;
    virtual int32_t entryItemNo(int list, int32_t position) const = 0;
    // -1 when none.
    virtual int32_t selectedEntry(int list) const = 0;
    // Selects the entry without running the list's click handling.
    virtual void selectEntry(int list, int32_t position) = 0;
    virtual std::string tabCaption(int tab) const = 0;
    virtual void setTabCaption(int tab, const std::string& caption) = 0;
    virtual int currentTextTab() const = 0;
    // Sets the tab without running its change handling.
    virtual void setCurrentTextTab(int tab) = 0;
    virtual std::string text() const = 0;
    // Sets the text box's text without running the handlers of typing.
    virtual void setText(const std::string& text) = 0;
    virtual void setLocked(bool locked) = 0;
    virtual void caretToEnd() = 0;
    virtual void setPercentage(int32_t percent) = 0;
};

// The free-text fields: their lists and "*" marks, the text shown in the
// text box, the keyboard rules of the text-editing mode (append only keeps
// the stored text) and the write-back into the record and the in-process
// store when the box loses the focus. Text is not validated and no edits run.
//
// A text is written back only when the user changed it since it was shown,
// and the box is refilled from each record shown, so that a text shown for
// one abstract never reaches another. Entries whose item has no field in the
// layout leave the record alone.
class TextFields : public TextListSeam {
public:
    enum Mode : int16_t { Unrestricted = 1, NoModification = 2, AppendOnly = 3 };
    static constexpr int32_t kKeyEnter = 13, kKeyBackspace = 8, kKeyDelete = 46;

    TextFields(shell::SessionStores& stores, shell::InProcessState& inProcess, NAACCRLayout& layout,
               TextFieldsView& view);

    // The three lists' fixed entries, each with its item number.
    void FillTextLists();
    const std::string& CurrentTextItem() const { return currentTextItem_; }

    // TextListSeam
    void MarkTextLists() override;
    void ClearTextMarks() override;
    void RecordShown(const std::string& record) override;

    void list_Click(int list);
    // The "Text" tab brought to the front: the marks set, the first list's
    // first entry chosen and its text shown.
    void textTabOpened();
    void tabMainText_Change();
    void ShowTextField(int32_t itemNo);
    void ApplyTextEditMode();

    // Key handlers; setting the code to 0 swallows the key.
    void txtAllText_KeyDown(int32_t& keyCode);
    void txtAllText_KeyPress(int32_t& keyAscii);
    // Text about to be pasted or dropped: in append-only mode the caret goes
    // to the end first; the text is cut to the room left in the field.
    std::string txtAllText_Paste(const std::string& text);
    void txtAllText_LostFocus();

private:
    // The layout index of CurrentTextItem; -1 when it names no field.
    int16_t currentField() const;
    void showField(int16_t field, const std::string& text);
    void setPercentage(int16_t field, size_t length);
    int16_t mode() const;

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    NAACCRLayout& layout_;
    TextFieldsView& view_;
    std::string currentTextItem_;
    // The text as last shown or written back: what the user has changed.
    std::string shownText_;
};

} // namespace quarnel::editor
