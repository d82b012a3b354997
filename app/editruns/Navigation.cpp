/*
 * Steps or jumps through the in-process abstracts and keeps the navigation bar in line with them.
 * A step or jump sets a position in the shared lists, fetches the record through InProcessLists,
 * shows it, re-runs the edits and then rebuilds the lists, from which buttons and counters are
 * set. An empty record ends the move early. RunEdits instead starts from the record already
 * current, and ShowNextAbstract picks a record without rebuilding the lists first.
 */
#include "Navigation.h"

#include "ComError.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "SessionStores.h"
#include "MessageBox.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::editruns {

namespace {

constexpr const char* kFormModule = "frmMain";

} // namespace

Navigation::Navigation(EditRuns& runs, EditRunHost& host, editor::NavigationBarView& bar, NavigationView& view)
    : runs_(runs), host_(host), bar_(bar), view_(view), l_(runs.runSession().lists)
{
}

void Navigation::rebuildLists()
{
    // The order matters: this call looks for the next erring abstract in the all-list that the
    // following call replaces.
    runs_.lists().RecordErringAbstracts();
    runs_.lists().RecordAllAbstracts();
}

void Navigation::showCounters()
{
    bar_.setFailureRecRemaining(std::to_string(l_.erringEntries()));
    // The record counter reads the list as last rebuilt, while the message count is asked for
    // afresh, so callers rebuild first to make the two agree.
    bar_.setFailureMsgRemaining(std::to_string(runs_.lists().ErringMsgRemaining()));
}

int32_t Navigation::showAndRerun(std::string& record)
{
    host_.PopulateRecord(record, true);
    // The false marks a re-run; RunEditsScr passes true for its first run over the store.
    return runs_.RunEdits_Batch(record, false);
}

int32_t Navigation::showFetched(std::string& record)
{
    const int32_t count = showAndRerun(record);
    rebuildLists();
    // Buttons compare positions with list lengths, so they are set after the rebuild has changed
    // both.
    UpdateErringNavButtons();
    UpdateAllNavButtons();
    showCounters();
    return count;
}

void Navigation::absoluteMove(int32_t step, const char* procedure)
{
    // With 3 entries, Next at 3 stays at 3 and Back at 1 stays at 1, and the record is fetched and
    // re-run all the same. The inner max keeps the upper bound from dropping below 1, which clamp
    // does not allow; with an empty list, getNormalAbstract then finishes the bundle.
    try {
        // Neither end wraps around, and position 0 never names an abstract.
        l_.gAllIndex = std::clamp(l_.gAllIndex + step, 1, std::max(1, l_.allEntries()));
        std::string record = runs_.lists().getNormalAbstract(l_.gAllIndex);
        if (record.empty())
            return;
        const int32_t count = showAndRerun(record);
        const int32_t erring = runs_.lists().RecordErringAbstracts();
        runs_.lists().RecordAllAbstracts();
        UpdateErringNavButtons();
        UpdateAllNavButtons();
        // This must follow UpdateErringNavButtons, which turns Next off at position 1 of 1.
        // Lowering the position to the parked 0 lets cmdErrRecFwd_Click step up to 1 and fetch the
        // abstract.
        if (step < 0 && count > 0 && l_.erringEntries() == 1) {
            // The only erring abstract is on screen: erring Next shows it.
            l_.gErringIndex -= 1;
            bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdErrRecFwd, true);
            bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdErrRecBwd, false);
        }
        bar_.setFailureRecRemaining(step < 0 && erring < 1 ? std::string("0") : std::to_string(l_.erringEntries()));
        bar_.setFailureMsgRemaining(std::to_string(runs_.lists().ErringMsgRemaining()));
        bar_.showErrorTabs();
        view_.setDefaultPointer();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception&) {
        shell::ReportError(kFormModule, procedure, describeCurrentException(), false);
    }
}

void Navigation::cmdFwd_Click() { absoluteMove(+1, "cmdFwd_Click"); }

void Navigation::cmdBkd_Click() { absoluteMove(-1, "cmdBkd_Click"); }

void Navigation::cmdErrRecFwd_Click()
{
    // At the last entry the position stays and the same abstract is fetched and re-run again; from
    // the parked 0 it moves to entry 1.
    if (l_.gErringIndex < l_.erringEntries())
        ++l_.gErringIndex;
    std::string record = runs_.lists().getErringAbstract(l_.gErringIndex);
    if (record.empty()) {
        UpdateErringNavButtons();
        return;
    }
    showFetched(record);
}

void Navigation::cmdErrRecBwd_Click()
{
    if (l_.gErringIndex > 0)
        --l_.gErringIndex;
    // Back from entry 1 only parks the position: nothing is fetched, and the abstract on screen
    // stays.
    if (l_.gErringIndex == 0) {
        bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdErrRecBwd, false);
        return;
    }
    std::string record = runs_.lists().getErringAbstract(l_.gErringIndex);
    if (record.empty()) {
        UpdateErringNavButtons();
        return;
    }
    showFetched(record);
}

void Navigation::txtRecordNum_KeyPress(int32_t& keyAscii)
{
    if (keyAscii == 13) {
        const std::string typed = vb::Trim(bar_.recordNumber());
        if (typed.empty()) {
            showMessageBox("Absrefid can not be blank", std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
            // The box is put back to the abstract on screen because the list rebuilds find their
            // positions from its text.
            bar_.setRecordNumber(std::to_string(view_.currentAbsRefId()));
            return;
        }
        // Digits only reach the box; a number too large for an AbsRefID is
        // one that is not in process.
        int32_t id = 0;
        try {
            id = vb::CLng(Variant(typed));
        } catch (const ComError&) {
            id = 0;
        }
        GoToAbstract(id);
        // GoToAbstract rebuilds the lists but leaves the buttons to its caller.
        UpdateErringNavButtons();
        UpdateAllNavButtons();
    }
    // Enter also comes through here after a jump and is set to 0.
    if (keyAscii != 8 && !(keyAscii >= '0' && keyAscii <= '9'))
        keyAscii = 0;
}

void Navigation::GoToAbstract(int32_t absRefId)
{
    // Looks in the all-list as last rebuilt; zero and negative ids are refused without a search.
    const int32_t at = absRefId > 0 ? positionOf(l_.gAllIds, absRefId) : 0;
    if (at == 0) {
        showMessageBox("The abstract with entered Absrefid does not exist in database", std::string("Quarnel"),
                       MsgButtons::OK, MsgIcon::Information);
        bar_.setRecordNumber(std::to_string(view_.currentAbsRefId()));
        return;
    }
    l_.gAllIndex = at;
    std::string record = runs_.lists().getNormalAbstract(l_.gAllIndex);
    if (record.empty())
        return;
    showAndRerun(record);
    rebuildLists();
    showCounters();
    view_.showEditingPanel();
    view_.showUserStatus("System set for visual editing.");
    view_.refreshMenus();
}

void Navigation::RunEdits()
{
    shell::SessionStores& stores = runs_.stores();
    shell::InProcessState& inProcess = runs_.inProcess();
    const int32_t absRefId = vb::CLng(Variant(vb::Trim(bar_.recordNumber())));
    std::string record = inProcess.gCurrentRecord;
    const int32_t count = runs_.RunEdits_Batch(record, false);
    // The count is capped before narrowing: 40000 is stored as 32767, where a bare cast would give
    // a negative number.
    const auto stored = static_cast<int16_t>(std::min<int32_t>(count, INT16_MAX));
    // A correction does not take back a mark for release: the abstract stays
    // releasable, as the header and the marked counter go on saying. The
    // store says whether it is marked where it can (what a release takes):
    // after a disposition that failed part-way the edit results may disagree
    // until the next command puts them back, and a re-run never changes the
    // store's mark on their word.
    using Mark = inprocess::InProcessTables::StoreMark;
    const Mark mark = inprocess::InProcessTables(*stores.gInProcessDB).storeMark(absRefId);
    if (mark == Mark::CannotTell ? runs_.lists().IsAbstractReleased(absRefId) : mark == Mark::Marked)
        shell::InProcessStore(stores, inProcess).UpdateMarkedEditResult(absRefId, stored);
    else
        shell::InProcessStore(stores, inProcess).UpdateEditResult(absRefId, stored);
    // The question appears only at a count of 0. Answering No takes the same path as a failing
    // abstract and stays on it.
    if (count != 0 || showMessageBox("This abstract passes all edit checks.\rDo you want to move to the next abstract?",
                                     std::string("Quarnel"), MsgButtons::YesNo) != MsgResult::Yes) {
        rebuildLists();
        UpdateErringNavButtons();
        UpdateAllNavButtons();
        showCounters();
        return;
    }
    // Rebuilt before the choice, so that the next abstract is picked by the results just stored.
    rebuildLists();
    std::string next = runs_.lists().erringOrNormalAbstract();
    if (next.empty())
        return;
    showAndRerun(next);
    UpdateErringNavButtons();
    UpdateAllNavButtons();
    view_.selectGridRow();
    showCounters();
}

void Navigation::ShowNextAbstract()
{
    shell::InProcessState& inProcess = runs_.inProcess();
    // When the last of 5 abstracts has left, position 5 becomes 4, since getNormalAbstract fails
    // beyond the end. An emptied store gives 0, which is harmless there because the empty list is
    // handled before the range check.
    if (l_.gAllIndex > l_.allEntries())
        l_.gAllIndex = l_.allEntries();
    std::string record = runs_.lists().erringOrNormalAbstract();
    if (record.empty()) {
        view_.refreshMenus();
        if (!inProcess.gHeldMode)
            view_.offerReports();
        return;
    }
    // The all position follows the erring one: with erring ids {0, 20, 40}, position 2 and all ids
    // {0, 10, 20, 30, 40}, id 40 gives 4. An erring position off the list gives id 0, which is not
    // found and becomes 1.
    if (l_.erringEntries() > 0) {
        const bool onList = l_.gErringIndex >= 1 && l_.gErringIndex <= l_.erringEntries();
        const int32_t id = onList ? l_.gErringIds[static_cast<size_t>(l_.gErringIndex)] : 0;
        l_.gAllIndex = std::max(1, positionOf(l_.gAllIds, id));
    } else {
        l_.gAllIndex = 1;
    }
    showAndRerun(record);
    view_.refreshMenus();
    if (!inProcess.gHeldMode)
        view_.offerReports();
}

void Navigation::UpdateAllNavButtons()
{
    bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdBkd, l_.gAllIndex > 1);
    bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdFwd, l_.gAllIndex < l_.allEntries());
}

void Navigation::UpdateErringNavButtons()
{
    // Without erring entries both buttons go off, whatever position is left over.
    const bool any = l_.erringEntries() > 0;
    bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdErrRecBwd, any && l_.gErringIndex != 1);
    bar_.setNavigationButtonEnabled(editor::NavigationButton::cmdErrRecFwd, any && l_.gErringIndex < l_.erringEntries());
}

} // namespace quarnel::editruns
