/*
 * Drives the value look-ups of the editing window: the selected field's pick list, the windows
 * opened by F4 or the tables button, and the doctor search. LoadListRtn reads the current field
 * from the session and keeps the result in pick_, which typing and list clicks then refer to by
 * row. Chosen values travel through gCurrentValue and the panel's value box. Until attach has
 * supplied a window, steps that touch the panel are skipped.
 */
#include "EditorLookups.h"

#include "AppSession.h"
#include "CodeTables.h"
#include "ComError.h"
#include "ContextHelp.h"
#include "EditorLayout.h"
#include "EditorSession.h"
#include "Latin1Text.h"
#include "MessageBox.h"
#include "StagingWindows.h"
#include "WindowUtils.h"
#include "VbHelpers.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"
#include "frmDocSearch.h"
#include "frmLookup.h"
#include "modCollabStaging.h"

#include <QWidget>

#include <charconv>
#include <optional>

namespace quarnel::editor {

EditorLookups::EditorLookups(shell::AppSession& s, EditorSession& e) : s_(s), e_(e) {}

EditorLookups::~EditorLookups()
{
    // A search window with a parent is deleted by that parent, so only one made without an editor
    // window is deleted here.
    if (docSearch_ && !docSearch_->parent())
        delete docSearch_.data();
}

LookupWindows& EditorLookups::windows()
{
    // Built at first use, so both database pointers must be set by then, as they are dereferenced
    // here.
    if (!windows_) {
        windows_ = std::make_unique<LookupWindows>(*s_.gCatvalsDB, *s_.gControlDB,
                                                   qtLookupViewFactory(*this, windowsPtr_, nullptr));
        windowsPtr_ = windows_.get();
    }
    return *windows_;
}

void EditorLookups::attach(QWidget& editorWindow, ValuePanelView& panel)
{
    editor_ = &editorWindow;
    panel_ = &panel;
}

// Null without an editor window. Callers test editor_ first and then use the result directly.
ValuePanelView* EditorLookups::panel() const { return editor_ ? panel_ : nullptr; }

void EditorLookups::PreloadLookupForms()
{
    if (!s_.gNAACCRLayout)
        return;
    const NAACCRLayout& layout = *s_.gNAACCRLayout;
    std::vector<std::pair<int32_t, std::string>> fields;
    for (int16_t i = 1; i <= layout.FieldsCount(); ++i)
        fields.emplace_back(layout.FieldNumber(i), layout.FieldPromptingValue(i));
    widgets::BusyPointer busy;
    windows().PreloadLookupForms(fields);
}

int32_t EditorLookups::LoadPromptingTables()
{
    return cache_.LoadPromptingTables(*s_.gControlDB, GetControlTableName(s_.gControlDB, s_.gNAACCRVersion),
                                      *s_.gCatvalsDB);
}

int32_t EditorLookups::FindPromptList(int32_t itemNo)
{
    const int32_t count = cache_.FindPromptList(itemNo);
    // The cache holds the range it found; copying it keeps the session's pick range in step with
    // the cache.
    e_.gPickStart = cache_.pickStart();
    e_.gPickCount = cache_.pickCount();
    return count;
}

void EditorLookups::LoadListRtn()
{
    // Reset before anything can fail, so an error further down doesn't leave the range of the
    // previous field in the session.
    e_.gPickStart = e_.gPickCount = -1;
    if (editor_)
        panel()->setFieldHelpContext(e_.gCurrentItemNo);
    // Look-up windows still open belong to the field just left. Testing windows_ instead of
    // calling windows() avoids building them merely to hide them.
    if (windows_)
        windows_->hideAll();
    if (staging_ && staging_->lookupWindow())
        staging_->lookupWindow()->close();
    const NAACCRLayout& layout = *s_.gNAACCRLayout;
    const auto valueAt = [&](int32_t index) {
        // Index 0 means the layout lacks the field, and its value then counts as empty.
        return index > 0 ? layout.fieldvalue(static_cast<int16_t>(index)) : std::string();
    };
    const SelectedField field{e_.gCurrentItemNo,       e_.gCurrentFieldType,    e_.gCurrentPromptingValue,
                              e_.gCurrentFieldLength,  e_.gCurrentJustification, valueAt(e_.gCurrentField)};
    PickListSources sources{*s_.gControlDB, *s_.gCatvalsDB, cache_,
                            s_.gCSCalculation > 0 &&
                                staging::modCollabStaging::IsDerivedItem(static_cast<int16_t>(e_.gCurrentItemNo)),
                            valueAt(e_.gDxStateIndex), valueAt(e_.gCurrStateIndex)};
    // The namespace is needed: an unqualified name would find this member function instead of the
    // free one.
    pick_ = editor::LoadListRtn(field, sources);
    e_.gPickStart = cache_.pickStart();
    e_.gPickCount = cache_.pickCount();
    // The panel gets the value and its maximum length before the list, whose selected row was
    // worked out for the field's stored value.
    if (editor_)
        panel()->showFieldValue(e_.gCurrentValue, pick_.maxLength);
    showPickList();
}

void EditorLookups::showPickList()
{
    if (!editor_)
        return;
    std::vector<std::string> texts;
    texts.reserve(pick_.entries.size());
    for (const auto& entry : pick_.entries)
        texts.push_back(entry.text);
    panel()->showPickList(texts, pick_.selected);
}

void EditorLookups::ValueTyped(const std::string& text)
{
    if (!editor_)
        return;
    const auto selected = typeAheadSelection(pick_, e_.gCurrentFieldType, cache_, text);
    // No answer leaves the present selection alone, in pick_ as well as on the panel.
    if (!selected)
        return;
    pick_.selected = *selected;
    panel()->showPickSelection(*selected);
}

void EditorLookups::ValueEntered() { runOk(); }

void EditorLookups::ValidationList_Click()
{
    const int row = editor_ ? panel()->pickSelected() : -1;
    // Rows of the shown list match pick_.entries one to one. No selection gives -1 and ends here.
    if (row < 0 || row >= static_cast<int>(pick_.entries.size()))
        return;
    // An entry that yields no code leaves the value box unchanged.
    if (const auto code = pickedCode(pick_.entries[static_cast<size_t>(row)]))
        setValueBoxText(vb::Trim(*code));
}

void EditorLookups::ValidationList_DblClick()
{
    // The click handler must run first, so that OK takes the picked code and not the old text of
    // the box. OK is pressed even when the entry had no code.
    ValidationList_Click();
    runOk();
}

bool EditorLookups::F4Lookup()
{
    const LookupPrompt p = parseLookupPrompt(e_.gCurrentPromptingValue);
    // Upper-casing lets the prompting value spell its keyword in any case.
    const std::string keyword = vb::UCase(p.keyword);
    const bool refill = !p.preload;
    // Held in an optional so that the busy pointer can be dropped early, before a window or
    // message box waits for the user.
    std::optional<widgets::BusyPointer> busy(std::in_place);
    try {
        if (keyword == kKeyHistology2)
            windows().OpenHistologyICDO2Lookup(refill, true, "Histology2");
        else if (keyword == kKeyHistology3)
            windows().OpenHistologyICDO3Lookup(refill, true, "Histology3");
        else if (keyword == kKeyPrimarySite)
            windows().OpenPrimarySiteLookup(refill, true, "VexSites");
        else if (keyword == kKeySpecialGeneric)
            windows().OpenGenericLookup(p.table, refill, true, e_.gCurrentItemNo, e_.gCurrentFieldName);
        else if (keyword == kKeyDoctorQuery) {
            busy.reset();
            // The box's own text is what comes back when the search is
            // closed without a choice: a value typed or just stored stays.
            if (editor_)
                e_.gCurrentValue = panel()->valueText();
            OpenDoctorLookup();
            setValueBoxText(e_.gCurrentValue);
            // With no staging object this keyword falls through to false, like an unknown one,
            // which tells the caller that no look-up was run.
            runOk();
        } else if (keyword == kKeyCollabLookup && staging_) {
            busy.reset();
            CollabLookup(p.table);
        } else
            return false;
    } catch (const ComError& e) {
        busy.reset();
        setStatus("Unable to open");
        showMessageBox("Unable to open the look-up of " + e_.gCurrentFieldName + ": " + e.description(),
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
    // Also reached after an error: the user has already seen the message, so the key counts as
    // handled.
    return true;
}

void EditorLookups::CollabLookup(const std::string& table)
{
    int16_t number = 0;
    const std::string digits = vb::Trim(table);
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole trimmed text must be a number that fits 16 bits: "12" passes, while "", "12a" and
    // "40000" raise error 13. F4Lookup catches it and shows the message.
    if (digits.empty() || err != std::errc() || end != digits.data() + digits.size())
        throw ComError(13, "Quarnel", "Type mismatch");
    const NAACCRLayout& layout = *s_.gNAACCRLayout;
    staging_->CollabLookupKey(layout.fieldvalue(layout.IndexByFieldName("PSite")),
                              layout.fieldvalue(layout.IndexByFieldName("HistTypeICDO3")), number,
                              layout.FieldDescription(static_cast<int16_t>(e_.gCurrentField)));
}

void EditorLookups::cmdTables_Click()
{
    try {
        windows().TablesButton(e_.gCurrentItemNo);
    } catch (const ComError& e) {
        setStatus("Unable to open");
        showMessageBox("Unable to open the table of " + e_.gCurrentFieldName + ": " + e.description(),
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
    // Runs after a failure too, so the focus returns to OK either way.
    if (editor_)
        panel()->focusOkIfShown();
}

void EditorLookups::OpenDoctorLookup()
{
    // One search window is made and reused. gCurrentValue carries the value in and out, so callers
    // set it before this call and read it afterwards.
    if (!docSearch_)
        docSearch_ = new frmDocSearch(*s_.gCatvalsDB, *this, editor_);
    docSearch_->exec();
}

void EditorLookups::DoctorQueryCheck()
{
    if (editor_)
        e_.gCurrentValue = panel()->valueText();
    // The hint replaces the field's pick list with nothing selected, but the maximum length found
    // for the field is kept.
    pick_ = PickList{{PickEntry{"Press F4 to use the Doctor Query System (DQS)", 0}}, -1, pick_.maxLength};
    showPickList();
    OpenDoctorLookup();
    // Unlike the F4 path, this doesn't press OK: the value waits in the box for the user to
    // confirm.
    setValueBoxText(e_.gCurrentValue);
}

void EditorLookups::setValueBoxText(const std::string& text)
{
    if (editor_)
        panel()->setValueText(text);
}

void EditorLookups::runOk()
{
    if (editor_)
        panel()->clickOk();
}

std::string EditorLookups::currentValue() const { return e_.gCurrentValue; }
void EditorLookups::setCurrentValue(const std::string& value) { e_.gCurrentValue = value; }

void EditorLookups::setStatus(const std::string& text)
{
    // Calling an empty std::function would throw, so without a status handler the text is dropped.
    if (s_.showStatus)
        s_.showStatus(text);
}

bool EditorLookups::closing() const { return s_.gClosing; }

int32_t EditorLookups::editorTop() const
{
    // The window's top edge in screen coordinates, or 0 when no window is attached.
    return editor_ ? editor_->mapToGlobal(QPoint(0, 0)).y() : 0;
}

void EditorLookups::openHelp(int32_t topic)
{
    shell::ShowHelpTopic(topic);
}

} // namespace quarnel::editor
