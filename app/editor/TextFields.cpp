/*
 * Keeps one free-text field at a time in step between the text box, the layout's field values and
 * the in-process store. A list click or a change of tab sets currentTextItem_, currentField turns
 * it into a layout index, and text, percentage and lock follow from that index. A typed key passes
 * KeyDown and then KeyPress, while pasted text is filtered on its own. shownText_ remembers what
 * the box was given, and the loss of focus compares the box with it to decide whether to write.
 */
#include "TextFields.h"

#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "NAACCRLayout.h"
#include "SessionStores.h"
#include "VbHelpers.h"

#include <array>

namespace quarnel::editor {

namespace {

struct TextEntry {
    const char* text;
    int32_t itemNo;
};

const std::string kTabs11(11, '\t');

const std::array<std::vector<TextEntry>, 3>& textLists()
{
    static const std::array<std::vector<TextEntry>, 3> lists{{
        {{"Dx Proc--PE", 2520},
         {"Dx Proc -- X ray/scan", 2530},
         {"Dx Proc -- Scopes", 2540},
         {"Dx Proc -- Lab Tests ", 2550},
         {"Dx Proc --Op", 2560},
         {"Dx Proc --Path", 2570},
         {"Primary Site Title", 2580},
         {"HistologyTitle", 2590},
         {"Staging", 2600}},
        {{"Surgery ", 2610},
         {"Radiation (Beam)", 2620},
         {"Radiation Other", 2630},
         {"Chemo", 2640},
         {"Hormone", 2650},
         {"BRM", 2660},
         {"Other", 2670}},
        {{"Remarks", 2680}, {"Place of Diagnosis", 2690}, {"Local-use Text", 9999}},
    }};
    return lists;
}

bool marked(const std::string& s)
{
    return !s.empty() && s[0] == '*';
}

const char* const kClickProcedures[3] = {"lstDx_Click", "lstRx_Click", "lstMisc_Click"};

} // namespace

TextFields::TextFields(shell::SessionStores& stores, shell::InProcessState& inProcess, NAACCRLayout& layout,
                       TextFieldsView& view)
    : stores_(stores), inProcess_(inProcess), layout_(layout), view_(view)
{
}

void TextFields::FillTextLists()
{
    for (int list = 0; list < 3; ++list)
        for (const TextEntry& e : textLists()[static_cast<size_t>(list)]) {
            std::string text = e.text;
            // The tabs become part of the entry's text, so code that compares entry texts has to
            // expect them; the item number is the key that identifies an entry.
            if (e.itemNo == 2540 || e.itemNo == 2570 || e.itemNo == 2590)
                text += kTabs11;
            view_.addEntry(list, text, e.itemNo);
        }
}

// Read afresh on each call: a changed mode reaches the key and paste rules at once, but the box's
// lock only when ApplyTextEditMode next runs.
int16_t TextFields::mode() const
{
    return inProcess_.gTextEditMode;
}

int16_t TextFields::currentField() const
{
    const auto item = vb::parseNumber(currentTextItem_);
    if (!item)
        return -1;
    // The item numbers of the lists go up to 9999, so the cast to 16 bits loses nothing.
    const int16_t f = layout_.IndexByNAACCRItemNo(static_cast<int16_t>(*item));
    return f >= 1 ? f : -1;
}

void TextFields::MarkTextLists()
{
    for (int list = 0; list < 3; ++list) {
        for (int32_t i = 0; i < view_.entryCount(list); ++i) {
            const int16_t f = layout_.IndexByNAACCRItemNo(static_cast<int16_t>(view_.entryItemNo(list, i)));
            // An entry without a usable field is passed over, and its text stays as it is.
            if (f < 1 || layout_.FieldLength(f) == 0)
                continue;
            const bool hasText = !vb::Trim(layout_.fieldvalue(f)).empty();
            const std::string entry = view_.entryText(list, i);
            if (hasText && !marked(entry)) {
                view_.setEntryText(list, i, "*" + entry);
                // A tab gets its star with the first newly marked entry, and the check keeps
                // further entries from adding a second one. ClearTextMarks is what takes it off
                // again.
                if (!marked(view_.tabCaption(list)))
                    view_.setTabCaption(list, "*" + view_.tabCaption(list));
            } else if (marked(entry) && !hasText) {
                view_.setEntryText(list, i, entry.substr(1));
            }
        }
    }
}

// Removes the stars without looking at the field values; MarkTextLists sets them again from the
// layout.
void TextFields::ClearTextMarks()
{
    for (int list = 0; list < 3; ++list)
        for (int32_t i = 0; i < view_.entryCount(list); ++i)
            if (const std::string entry = view_.entryText(list, i); marked(entry))
                view_.setEntryText(list, i, entry.substr(1));
    for (int tab = 0; tab < 3; ++tab)
        if (const std::string caption = view_.tabCaption(tab); marked(caption))
            view_.setTabCaption(tab, caption.substr(1));
}

// Cuts the text out of the record passed in, not out of the layout's values, and keeps the chosen
// item, so the same field is shown for the next abstract.
void TextFields::RecordShown(const std::string& record)
{
    const int16_t f = currentField();
    std::string text;
    if (f >= 1 && layout_.FieldLength(f) > 0)
        text = vb::Trim(vb::Mid(record, layout_.FieldStart(f), layout_.FieldLength(f)));
    view_.setText(text);
    // Read back from the box rather than copied from text: should the control alter what it is
    // given, the comparison on leaving the box would otherwise see a change the user never made.
    shownText_ = view_.text();
    if (f >= 1)
        setPercentage(f, vb::Trim(text).size());
}

void TextFields::setPercentage(int16_t field, size_t length)
{
    const int32_t width = layout_.FieldLength(field);
    // Widened to 64 bits so that the product cannot overflow, then cut to a whole percent: 50
    // characters in a field of 200 give 25, and 1 in 200 gives 0. A field of no width gives 0
    // instead of a division by zero.
    view_.setPercentage(width > 0 ? static_cast<int32_t>(static_cast<int64_t>(length) * 100 / width) : 0);
}

void TextFields::showField(int16_t field, const std::string& text)
{
    view_.setText(text);
    shownText_ = view_.text();
    setPercentage(field, view_.text().size());
}

void TextFields::list_Click(int list)
{
    const int32_t selected = view_.selectedEntry(list);
    if (selected < 0)
        return;
    // Has to come before currentField, which derives the field from this item number.
    currentTextItem_ = std::to_string(view_.entryItemNo(list, selected));
    const int16_t f = currentField();
    if (f < 1) {
        view_.setText("");
        shownText_.clear();
        shell::ReportError("frmMain", kClickProcedures[list], "Subscript out of range", false);
        return;
    }
    showField(f, vb::Trim(layout_.fieldvalue(f)));
    MarkTextLists();
    ApplyTextEditMode();
}

void TextFields::ApplyTextEditMode()
{
    // A field the display type protects is shown, never changed.
    if (const int16_t f = currentField(); f >= 1 && layout_.FieldProtected(f)) {
        view_.setLocked(true);
        return;
    }
    switch (mode()) {
    case Unrestricted:
        view_.setLocked(false);
        break;
    case NoModification:
        view_.setLocked(true);
        break;
    case AppendOnly:
        view_.setLocked(false);
        view_.caretToEnd();
        break;
    // An unknown mode leaves the lock as it was last set.
    default:
        break;
    }
}

// Shows the item's text from the current record without changing currentTextItem_. The lock
// applied at the end follows currentTextItem_, not itemNo, so the caller chooses the item first,
// as textTabOpened does through list_Click.
void TextFields::ShowTextField(int32_t itemNo)
{
    view_.setText("");
    const int16_t f = layout_.IndexByNAACCRItemNo(static_cast<int16_t>(itemNo));
    if (f >= 1 && layout_.FieldLength(f) > 0)
        view_.setText(vb::Trim(vb::Mid(inProcess_.gCurrentRecord, layout_.FieldStart(f), layout_.FieldLength(f))));
    shownText_ = view_.text();
    ApplyTextEditMode();
}

void TextFields::textTabOpened()
{
    MarkTextLists();
    // Tab and entry are set without their handlers running, so list_Click is called by hand to
    // choose the item and show its text.
    view_.setCurrentTextTab(0);
    view_.selectEntry(0, 0);
    list_Click(0);
    if (view_.selectedEntry(0) >= 0)
        ShowTextField(view_.entryItemNo(0, view_.selectedEntry(0)));
}

void TextFields::tabMainText_Change()
{
    if (!vb::parseNumber(currentTextItem_))
        return;
    view_.setText("");
    const int list = view_.currentTextTab();
    if (list < 0 || list > 2 || view_.entryCount(list) == 0)
        return;
    view_.selectEntry(list, 0);
    currentTextItem_ = std::to_string(view_.entryItemNo(list, 0));
    // From here on the field is that of the new tab's first entry, since currentTextItem_ has just
    // been replaced.
    const int16_t f = currentField();
    if (f < 1) {
        shownText_.clear();
        return;
    }
    showField(f, layout_.fieldvalue(f));
    if (!layout_.fieldvalue(f).empty())
        MarkTextLists();
    ApplyTextEditMode();
}

void TextFields::txtAllText_KeyDown(int32_t& keyCode)
{
    if (keyCode == kKeyEnter) {
        keyCode = 0;
        return;
    }
    const int16_t f = currentField();
    if (f < 1) {
        keyCode = 0;
        return;
    }
    const std::string text = view_.text();
    if (static_cast<int32_t>(vb::Trim(text).size()) > layout_.FieldLength(f)) {
        keyCode = 0;
        return;
    }
    if (mode() == AppendOnly) {
        view_.caretToEnd();
        // Stored text cannot be erased: with "ABC" stored, "ABCD" in the box may lose its last
        // character, but at three characters the key is swallowed.
        if ((keyCode == kKeyDelete || keyCode == kKeyBackspace) &&
            text.size() <= vb::Trim(layout_.fieldvalue(f)).size()) {
            keyCode = 0;
            return;
        }
    }
    const int list = view_.currentTextTab();
    if (list >= 0 && list <= 2)
        if (const int32_t at = view_.selectedEntry(list); at >= 0)
            currentTextItem_ = std::to_string(view_.entryItemNo(list, at));
    // Counts the text as it stands before this key takes effect.
    setPercentage(f, vb::Trim(text).size());
}

void TextFields::txtAllText_KeyPress(int32_t& keyAscii)
{
    if (keyAscii == kKeyEnter) {
        keyAscii = 0;
        return;
    }
    const int16_t f = currentField();
    if (f < 1) {
        keyAscii = 0;
        return;
    }
    const std::string text = view_.text();
    // The box takes no more than the field holds.
    if (keyAscii >= 32 && static_cast<int32_t>(text.size()) >= layout_.FieldLength(f)) {
        keyAscii = 0;
        return;
    }
    if (mode() == AppendOnly) {
        view_.caretToEnd();
        if (keyAscii == kKeyBackspace && text.size() <= vb::Trim(layout_.fieldvalue(f)).size())
            keyAscii = 0;
    }
}

std::string TextFields::txtAllText_Paste(const std::string& text)
{
    const int16_t f = currentField();
    if (f < 1 || mode() == NoModification)
        return {};
    if (mode() == AppendOnly)
        view_.caretToEnd();
    std::string pasted;
    // Line breaks are dropped without a space in their place: "a\r\nb" becomes "ab".
    for (char c : text)
        if (c != '\r' && c != '\n')
            pasted += c;
    // The max keeps an overfull box from giving a negative number, which would turn into a huge
    // size_t. With a field of 40 and 38 characters in the box, "ABCDE" is cut to "AB".
    const size_t room =
        static_cast<size_t>(std::max<int32_t>(0, layout_.FieldLength(f) - static_cast<int32_t>(view_.text().size())));
    return pasted.substr(0, room);
}

void TextFields::txtAllText_LostFocus()
{
    const int16_t f = currentField();
    if (f < 1)
        return;
    std::string text = view_.text();
    if (text == shownText_)
        return;
    if (layout_.FieldProtected(f)) {
        view_.setText(shownText_);
        return;
    }
    // Taken over as the new reference, so that leaving the box again without typing writes
    // nothing.
    shownText_ = text;
    layout_.setfieldvalue(f, text);
    shell::InProcessStore(stores_, inProcess_).UpdateDataRecord(layout_, f, text);
    if (!view_.text().empty())
        MarkTextLists();
}

} // namespace quarnel::editor
