/*
 * Holds the state and decisions of the configuration window, moving values between the form f_ and
 * the active edit set in run_. Open sets up the engine and fills the form; user actions then
 * change the form, the edit set or the session and may set the unsaved mark. SaveConfig and Close
 * check the dates and call UpdateAll, which copies the form back, before anything is stored or
 * dropped. The dialogs for opening and saving answer through the edit set's ConfigName. mnuOpen
 * replaces run_.gEditSet, so a reference from editSet() should not be kept across it.
 */
#include "EdSetOptions.h"

#include "FolderSelect.h"

#include "ConfigDialogs.h"

#include "ComError.h"
#include "DisplayTypes.h"
#include "EditRuns.h"
#include "EditSettings.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "MessageBox.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "VbHelpers.h"
#include "clsUser.h"

namespace quarnel::editruns {

namespace {

constexpr const char* kFormName = "frmEdSetOptions";

// The built-in configuration of the edits objects.
constexpr const char* kNewDisplay = "ALL FIELDS";
// In the order of BoundDate, as MMDDYYYY: 01011973 is 1 January 1973 and 12312001 is 31 December
// 2001.
constexpr std::array<const char*, 3> kNewDates{"01011973", "12312001", "12312001"};

// The leading digits as a number, as the old numeric conversion read them.
int leadingNumber(const std::string& digits)
{
    // "1x" gives 1 and "x1" gives 0, which both the month and the day check refuse. Callers pass
    // two characters, so v cannot overflow.
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

EdSetOptionsLogic::EdSetOptionsLogic(shell::SessionStores& stores, shell::SessionFolders& folders,
                                     shell::InProcessState& inProcess, shell::EditSettings& settings,
                                     shell::SessionObjects& objects, EditRuns& runs, ConfigWindows& windows)
    : stores_(stores), folders_(folders), inProcess_(inProcess), settings_(settings), objects_(objects), runs_(runs),
      run_(runs.runSession()), windows_(windows)
{
}

void EdSetOptionsLogic::Open()
{
    // Comes before editSet(), whose reference is to whatever run_.gEditSet points at by then.
    runs_.InitEditsEngine();
    edits::EditSet& es = editSet();
    // The configuration just loaded from the table has nothing unsaved, also
    // when an earlier opening of the window left its changes unsaved.
    es.setUnsaved(false);

    editor::MemoryItemList display;
    if (objects_.gNAACCRLayout) {
        editor::DisplayTypes types(stores_.gEditDB, *objects_.gNAACCRLayout);
        types.LoadDisplay(display, true);
    } else {
        // Without a record layout there are no display types to load, so the list offers just the
        // all-fields entry.
        display.AddItem(editor::kAllFieldsName, editor::kAllFieldsId);
    }
    f_.displayTypes.clear();
    for (const auto& e : display.entries())
        f_.displayTypes.push_back(e.text);
    // Stands for no display type until FillForm finds the edit set's one; SaveConfig refuses to
    // store while it is negative.
    f_.display = -1;
    f_.editSets.clear();
    const auto sets = es.EditsetList();   // a new collection on every read
    for (const auto& name : *sets)
        f_.editSets.push_back(*name);

    FillForm();
    f_.store = folders_.gDirsSet;
    // A mode outside 1 to 3, such as 0, is shown as 1; the session's own value is left as it is.
    f_.textMode = inProcess_.gTextEditMode >= 1 && inProcess_.gTextEditMode <= 3 ? inProcess_.gTextEditMode : 1;
    f_.rawAbstracts = objects_.gCurrentUser ? objects_.gCurrentUser->RawAbsDir() : std::string();
    f_.reports = folders_.gReportsDir;
    f_.chkErrors = settings_.gErrorOption != 0;
}

void EdSetOptionsLogic::FillForm()
{
    edits::EditSet& es = editSet();
    // The name kUntitledConfig also makes mnuSave ask for a real name.
    if (es.ConfigName().empty())
        es.setConfigName(kUntitledConfig);
    showCaption();
    f_.dates = {es.LowerBDt(), es.UpperDXDt(), es.UpperFUDt()};
    const int32_t unsaved = es.Unsaved();
    for (size_t i = 0; i < f_.displayTypes.size(); ++i) {
        if (f_.displayTypes[i] == es.DisplayName()) {
            f_.display = static_cast<int32_t>(i);
            break;
        }
    }
    f_.editSet = es.CurEditSet();
    f_.runOnSave = es.RunOnSave();
    f_.runOnOpen = es.RunOnOpen();
    f_.runOnMove = es.RunOnMove();
    f_.runMulti = es.RunMulti();
    f_.runSingle = es.RunSingle();
    // ExeOption packs three boxes into one word: 3 is 1 + 2 and ticks skipEmpty and skipFail.
    const int32_t option = es.ExeOption();
    f_.skipEmpty = (option & kOptionSkipEmpty) != 0;
    f_.skipFail = (option & kOptionSkipFail) != 0;
    f_.suppressWarn = (option & kOptionSuppressWarn) != 0;
    f_.setDefaultChecked = es.Default();
    // Runs after both run boxes are loaded, since it clears runMulti when runSingle is off.
    runSingleChanged();
    // Puts back the mark read above, so showing a configuration does not count as changing it.
    es.setUnsaved(unsaved);
    f_.crYes = run_.gCRAtEnd;
}

// Hands the dates on unchecked, so callers run datesValid first. The edit set's name is not copied
// here, because chooseEditSet writes it at once.
void EdSetOptionsLogic::UpdateAll()
{
    edits::EditSet& es = editSet();
    // With no valid selection the edit set keeps the display name it has.
    if (f_.display >= 0 && f_.display < static_cast<int32_t>(f_.displayTypes.size()))
        es.setDisplayName(f_.displayTypes[static_cast<size_t>(f_.display)]);
    es.setLowerBDt(f_.dates[0]);
    es.setUpperDXDt(f_.dates[1]);
    es.setUpperFUDt(f_.dates[2]);
    es.setRunOnSave(f_.runOnSave);
    es.setRunOnOpen(f_.runOnOpen);
    es.setRunOnMove(f_.runOnMove);
    es.setRunMulti(f_.runMulti);
    es.setRunSingle(f_.runSingle);
    // The reverse of FillForm: skipEmpty and suppressWarn give 1 + 128 = 129, which StoreConfig
    // splits into columns again.
    es.setExeOption((f_.skipEmpty ? kOptionSkipEmpty : 0) | (f_.skipFail ? kOptionSkipFail : 0) |
                    (f_.suppressWarn ? kOptionSuppressWarn : 0));
    es.Update();
}

// The qualified name is needed, as this member hides the free function of the same name.
int16_t EdSetOptionsLogic::MkEditExcept() { return editruns::MkEditExcept(editSet()); }

// Returns true once the configuration is stored. A missing display type or a bad date stops it
// before the edit set is touched.
bool EdSetOptionsLogic::SaveConfig(const std::string& name)
{
    if (f_.display < 0) {
        showMessageBox("No Display Type Selected!", std::string(kTitle), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    // An invalid date bound must never reach the engine or the table.
    if (!datesValid())
        return false;
    UpdateAll();
    edits::EditSet& es = editSet();
    const int16_t errorOption = f_.chkErrors ? 1 : 0;
    // A database error has undone the whole transaction by the time it is caught here. The
    // session's error option and the unsaved mark are changed further down, so a failed save does
    // not reach them.
    try {
        StoreConfig(*stores_.gEditDB, es, name, {errorOption, run_.gCRAtEnd});
    } catch (const ComError&) {
        shell::ReportError(kFormName, "SaveConfig", "Error saving the configuration " + name + ".", false);
        return false;
    }
    settings_.gErrorOption = errorOption;
    showCaption();
    es.setUnsaved(false);
    shell::InProcessStore(stores_, inProcess_).SetTextEditingOption();
    return true;
}

// Close reads this mark to decide whether to ask about saving.
void EdSetOptionsLogic::markChanged() { editSet().setUnsaved(true); }

// For an unnamed configuration this gives "System Configuration: Untitled".
void EdSetOptionsLogic::showCaption() { f_.caption = std::string(kTitle) + ": " + editSet().ConfigName(); }

// Sets just the mark; the box's value reaches the edit set through UpdateAll.
void EdSetOptionsLogic::optionClicked() { markChanged(); }

void EdSetOptionsLogic::runSingleChanged()
{
    // Turning runSingle off also clears runMulti; turning it on enables runMulti but does not tick
    // it.
    f_.runMultiEnabled = f_.runSingle;
    if (!f_.runSingle)
        f_.runMulti = false;
}

// Typing is not checked, as a half-typed date would fail; the check waits for leaveDate.
void EdSetOptionsLogic::dateTyped() { markChanged(); }

std::optional<std::string> EdSetOptionsLogic::ValidateBoundDate(const std::string& text)
{
    // The length comes first, because substr throws when it starts beyond the end of a short text.
    // After that "13012001" fails on month 13, and "12x12001" on the day, as "x1" reads as 0.
    if (text.size() < 8)
        return std::string("All eight digits are required: MMDDYYYY.");
    const int month = leadingNumber(text.substr(0, 2));
    if (month < 1 || month > 12)
        return std::string("Month (MM) is out of range: MMDDYYYY.");
    const int day = leadingNumber(text.substr(2, 2));
    if (day < 1 || day > 31)
        return std::string("Day (DD) is out of range: MMDDYYYY.");
    return std::nullopt;
}

const char* EdSetOptionsLogic::dateTitle(BoundDate box)
{
    switch (box) {
    case BoundDate::Lower: return "Lower Bound Date";
    case BoundDate::UpperDX: return "Upper Bound Diagnosis Date";
    case BoundDate::UpperFU: return "Upper Bound Follow-Up Date";
    }
    // Reached for a value outside the enum.
    return "";
}

bool EdSetOptionsLogic::leaveDate(BoundDate box)
{
    // The enum value is also the index into dates and dateEnabled.
    const auto i = static_cast<size_t>(box);
    const std::optional<std::string> message = ValidateBoundDate(f_.dates[i]);
    if (!message) {
        f_.dateEnabled = {true, true, true};
        return true;
    }
    // Only the failing box stays enabled, so it must be put right before the others can be used. A
    // bad UpperDX gives {false, true, false}.
    for (size_t k = 0; k < f_.dateEnabled.size(); ++k)
        f_.dateEnabled[k] = k == i;
    showMessageBox(*message, std::string(dateTitle(box)), MsgButtons::OK, MsgIcon::None);
    return false;
}

bool EdSetOptionsLogic::datesValid()
{
    // Stops at the first bad box, so the user gets one message and that box is the one left
    // enabled.
    for (BoundDate box : {BoundDate::Lower, BoundDate::UpperDX, BoundDate::UpperFU})
        if (!leaveDate(box))
            return false;
    return true;
}

void EdSetOptionsLogic::chooseDisplay(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(f_.displayTypes.size()))
        return;
    f_.display = index;
    // Written to the edit set at once, ahead of UpdateAll.
    editSet().setDisplayName(f_.displayTypes[static_cast<size_t>(index)]);
    markChanged();
}

void EdSetOptionsLogic::chooseEditSet(int32_t index)
{
    edits::EditSet& es = editSet();
    // Choosing the current set again does nothing, so its edits and their options are not
    // reloaded.
    if (index < 0 || index >= static_cast<int32_t>(f_.editSets.size()) || index == es.CurEditSet())
        return;
    // The old set's options are copied out before LoadEditSet brings in the new edits.
    // MkEditExcept must run first, since it fills the EditExceptions the loop reads.
    const int16_t n = MkEditExcept();
    std::vector<std::pair<std::string, int16_t>> carried;
    for (const auto& e : *es.EditExceptions())
        carried.emplace_back(e->EditName(), e->EditOption());

    // The name is set before the load because LoadEditSet is given only the edit set to work from.
    es.setEditSetName(vb::Trim(f_.editSets[static_cast<size_t>(index)]));
    run_.gEditsEngine->LoadEditSet(run_.gEditSet);
    es.setCurEditSet(index);
    f_.editSet = index;

    // With n at 0 there is nothing to carry over and the question is not asked.
    if (n > 0 &&
        showMessageBox("The last edit set had options specified for " + std::to_string(n) +
                           " edit(s).\n\nDo you want to apply those options to the same edits (if present) in this "
                           "edit set?",
                       std::string(kTitle), MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes) {
        // Counts the edits changed, which can differ from n: with three options carried over and
        // two of those edits in the new set, the message says 2.
        int32_t k = 0;
        for (const auto& [name, option] : carried) {
            for (const auto& edit : *es.Edits()) {
                if (edit->EditName() == name) {
                    edit->setEditOption(option);
                    ++k;
                }
            }
        }
        showMessageBox("Options from previous edits applied to " + std::to_string(k) + " edit(s) in current edit set.",
                       std::string(kTitle), MsgButtons::OKCancel, MsgIcon::Information);
    }
    markChanged();
}

void EdSetOptionsLogic::setTextMode(int16_t mode)
{
    f_.textMode = mode;
    // Takes effect in the session at once, without waiting for a save.
    inProcess_.gTextEditMode = mode;
}

void EdSetOptionsLogic::setCR(bool yes)
{
    f_.crYes = yes;
    // SaveConfig stores this session value, not f_.crYes, so the two are set together.
    run_.gCRAtEnd = yes;
}

void EdSetOptionsLogic::selectFolder(const std::string& tag)
{
    windows_.showFolderSelect(tag);
    // The picker may have changed either folder, so both are read again; without a user the raw
    // folder shows as empty.
    f_.rawAbstracts = objects_.gCurrentUser ? objects_.gCurrentUser->RawAbsDir() : std::string();
    f_.reports = folders_.gReportsDir;
}

void EdSetOptionsLogic::individualEdits() { windows_.showIndividualEdits(); }

void EdSetOptionsLogic::reviewEditActivity() { windows_.showEditActivity(); }

void EdSetOptionsLogic::mnuNew()
{
    edits::EditSet& es = editSet();
    const auto sets = es.EditsetList();
    es.setConfigName(kUntitledConfig);
    es.setDisplayName(kNewDisplay);
    // The collection counts from 1 while CurEditSet counts from 0, so Item(1) and setCurEditSet(0)
    // below mean the same set.
    es.setEditSetName(sets->Count() > 0 ? vb::Trim(*sets->Item(1)) : std::string());
    es.setRunOnSave(true);
    es.setRunOnOpen(true);
    es.setRunOnMove(true);
    es.setRunMulti(true);
    es.setRunSingle(true);
    es.setExeOption(0);
    es.setDefault(false);
    es.setLowerBDt(kNewDates[0]);
    es.setUpperDXDt(kNewDates[1]);
    es.setUpperFUDt(kNewDates[2]);
    // Loads the edits of the set named above, so it must follow setEditSetName and come before
    // FillForm shows the result.
    run_.gEditsEngine->LoadEditSet(run_.gEditSet);
    es.setCurEditSet(0);
    FillForm();
}

void EdSetOptionsLogic::mnuOpen()
{
    edits::EditSet& es = editSet();
    const std::string noted = es.ConfigName();
    // ConfigName carries the request into the window and the answer out of it. An empty name on
    // return means nothing was chosen, and the noted name is put back.
    es.setConfigName(kOpenRequest);
    windows_.showSaveConfig();
    const std::string chosen = es.ConfigName();
    if (chosen.empty()) {
        es.setConfigName(noted);
        return;
    }
    // es may no longer be the active edit set after this; FillForm fetches it anew.
    run_.gEditSet = run_.gEditsEngine->LoadConfig(chosen, kDefaultFlagColumn);
    FillForm();
}

void EdSetOptionsLogic::mnuSave()
{
    const std::string name = editSet().ConfigName();
    // An untitled configuration has no name to store under yet.
    if (name == kUntitledConfig)
        mnuSaveAs();
    else
        SaveConfig(name);
}

void EdSetOptionsLogic::mnuSaveAs()
{
    edits::EditSet& es = editSet();
    const std::string noted = es.ConfigName();
    windows_.showSaveConfig();
    // As in mnuOpen, an empty name means the window was cancelled.
    if (es.ConfigName().empty())
        es.setConfigName(noted);
    else
        SaveConfig(es.ConfigName());
    showCaption();
}

void EdSetOptionsLogic::mnuSetDefault()
{
    // Changes the edit set in memory; the stored default moves when StoreConfig runs.
    editSet().setDefault(f_.setDefaultChecked);
    markChanged();
}

void EdSetOptionsLogic::mnuRemove()
{
    windows_.showDelConfig();
    // The window may have altered the default flag or the name, so the menu mark and caption are
    // refreshed from the edit set.
    f_.setDefaultChecked = editSet().Default();
    markChanged();
    showCaption();
}

void EdSetOptionsLogic::mnuHelp()
{
    showMessageBox("Help for this feature is under construction!", std::string(kTitle), MsgButtons::OK,
                   MsgIcon::Information);
}

bool EdSetOptionsLogic::Close()
{
    // Checked first: UpdateAll hands the bounds to the engine.
    if (!datesValid())
        return false;
    UpdateAll();
    edits::EditSet& es = editSet();
    // Without unsaved changes the window closes with no question. Otherwise Cancel keeps it open,
    // and No closes it without storing, though the edit set in memory keeps what UpdateAll copied.
    if (!es.Unsaved())
        return true;
    const MsgResult answer = showMessageBox(es.ConfigName() +
                                                "\n\nConfiguration has not been saved.\nDo you wish to save it now?",
                                            std::string("Save configuration?"), MsgButtons::YesNoCancel,
                                            MsgIcon::Exclamation);
    if (answer == MsgResult::Cancel)
        return false;
    if (answer == MsgResult::Yes) {
        // Compared before gReportsDir is overwritten on the next line; once true, the flag stays
        // true.
        folders_.gReportsDirChosen = folders_.gReportsDirChosen || f_.reports != folders_.gReportsDir;
        folders_.gReportsDir = f_.reports;
        // A raw folder typed in is checked as one chosen in the picker.
        const bool rawKept = objects_.gCurrentUser && objects_.gCurrentUser->RawAbsDir() == f_.rawAbstracts;
        // A changed raw folder must be accepted by chooseRawFolder before the session takes it
        // over.
        if (rawKept || chooseRawFolder(folders_, objects_, f_.rawAbstracts)) {
            folders_.gOptionsRawDir = f_.rawAbstracts;
            folders_.gRawAbstractsDir = folders_.gOptionsRawDir;
        }
        mnuSave();
    }
    return true;
}

void EdSetOptionsLogic::Unload()
{
    // There may be no current user.
    if (objects_.gCurrentUser)
        objects_.gCurrentUser->setStatus("Ready");
}

} // namespace quarnel::editruns
