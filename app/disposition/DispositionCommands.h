#pragma once

#include "InProcessTables.h"
#include "OpenFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// Puts the accepted copy of an aborted bundle back at `target` as a bundle
// the take-in accepts again: the two blanks that stand for each record's line
// end in the accepted copy become CR LF again (`lengthA` is the record length
// of type A). Any other file is copied as it is. Written under a temporary
// name and renamed into place by a rename that replaces nothing but the file
// `replacing` (the one the registrar chose to replace in Save As, while the
// name still leads to it: renameReplacingOnly). Should another file stand
// under the name by then (a delivery that came meanwhile into a folder
// others share), it stays as it is: `nameTaken` is given the folder, the
// name and what stands there, and gives the name to try next (the caller
// notes it first); none throws. Returns where the file went. Both are
// reached through their folders as the working folders of the installation
// whose program folder is `installation` (openWorkingFolder: the accepted
// copy's as an accepted bundle folder, the target's as a raw bundle folder),
// opened once: a folder refused is named (WorkingFolderRefused) and nothing
// is read or written there.
using PutBackNameTaken =
    std::function<std::string(const OpenFolder& folder, const std::string& taken, const struct stat& standing)>;
std::filesystem::path putBackBundle(const std::filesystem::path& installation, const std::filesystem::path& accepted,
                                    const std::filesystem::path& target, int32_t lengthA,
                                    const std::optional<FileIdentity>& replacing = std::nullopt,
                                    const PutBackNameTaken& nameTaken = {});
// Whether the file at `target` is, byte for byte, what putBackBundle writes
// there from `accepted`: the bundle's own file, put back by an abort that
// stopped since, whoever owns what stands there now.
bool putBackStandsAt(const std::filesystem::path& installation, const std::filesystem::path& accepted,
                     const std::filesystem::path& target, int32_t lengthA);

// The file `name` in `folder`, its name compared without regard to case.
std::optional<std::filesystem::path> findCaseBlind(const std::filesystem::path& folder, const std::string& name);

// Removes the two filed copies of an aborted bundle: the accepted copy and
// the zip archive of the file as taken in (taken in again, the bundle is
// filed anew under its new id). Where one is there and its removal fails,
// the box of the abort's end names it (abortedCopiesLeftText), so that it
// is removed by hand: a bundle no longer registered. Returns what was left
// and why, "" when nothing was.
std::string removeFiledCopies(const shell::SessionFolders& folders, const shell::SessionObjects& objects,
                              int32_t bundleId);
// The box of an aborted bundle whose filed copies `left` (removeFiledCopies)
// could not be removed.
std::string abortedCopiesLeftText(int32_t bundleId, const std::string& left);

// Where a release of the bundle comes from; what follows it depends on it
// (the end of a bundle decides).
enum class ReleaseRequest {
    Release,      // the Release button: the summary, then the report offer
    StoreEmpty,   // no abstract left to show: as Release
    RejectAll,    // every abstract rejected: as Release
    HoldAll,      // every abstract held for a user: the edit results accumulated, no offer
    Exit,         // Yes to the release at exit: as HoldAll
};

// The disposition routines the commands call, in the order the commands
// call them, on the stores (Dispositions, over the routines' parts and the
// end of a bundle, provides them).
// Those that return bool return false when they did not succeed (they have
// said so); the command then stops there.
class DispositionRoutines {
public:
    virtual ~DispositionRoutines() = default;
    virtual bool IsInProcessEmpty() = 0;
    virtual bool TempHoldAbstract(inprocess::SetAsideStatus status, const std::string& heldFor) = 0;
    virtual bool ReleaseAbstract() = 0;
    virtual void ReleaseAllAbstract() = 0;
    virtual void UndoReleaseAllAbstract() = 0;
    virtual bool UnHoldAllAbstracts(inprocess::SetAsideStatus status) = 0;
    virtual bool HoldAllAbstracts(const std::string& heldFor) = 0;
    virtual bool RejectAllAbstracts() = 0;
    // The release and what follows it: summary, report offer, accumulation.
    virtual void ReleaseBundle(ReleaseRequest request) = 0;
    // Puts the accepted copy back at `target` (putBackBundle), replacing
    // nothing there but `replacing`, the file the registrar chose to
    // replace; removes the bundle's rows from the three databases and its
    // filed copies (removeFiledCopies), and clears the editor.
    virtual void AbortBundle(int32_t bundleId, const std::filesystem::path& accepted,
                             const std::filesystem::path& target, const std::optional<FileIdentity>& replacing) = 0;
    // The edit reports offered when no abstract of the bundle is left.
    virtual void CheckForReportGen() = 0;
    virtual int32_t activeBundleId() = 0;
    // The gate of Abort Bundle, before its file dialog: false when the
    // bundle may not be aborted now (a box has said why).
    virtual bool allowsAbort() = 0;
};

// What the commands need of the window: the user panel, the error list,
// the next abstract and the tab's counts, the main window's menus, file
// dialog, status panel and pointer.
class DispositionView {
public:
    virtual ~DispositionView() = default;
    // The user list filled (once per run of the program).
    virtual void FillUserList() = 0;
    virtual void SetMnuStatus() = 0;
    // The next-abstract rule (the store's end offers the reports); true when
    // an abstract is shown.
    virtual bool ShowNextAbstract() = 0;
    // The abstract at the current erring (else all) position shown and re-run
    // without moving the positions; true when one is shown.
    virtual bool ShowAbstractAtCurrentPosition() = 0;
    // SetDisTabStatus, then the error pane's two counters.
    virtual void RefreshTab() = 0;
    virtual void SetDisTabStatus() = 0;
    virtual void showUserPanel(bool shown) = 0;
    // The selected user id of lstUsers; empty when none is selected.
    virtual std::string selectedUser() = 0;
    virtual int32_t errorListCount() = 0;
    // Save As with `proposedName` in `startFolder`; nothing when cancelled.
    virtual std::optional<std::filesystem::path> saveBundleAs(const std::string& proposedName,
                                                              const std::filesystem::path& startFolder) = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setBusy(bool busy) = 0;
};

// The disposition tab of the editing window: hold, mark for release and
// reject the abstract on screen or all in-process abstracts, undo them,
// release the bundle and abort it, with their questions. Boxes are titled
// "Quarnel".
//
// The abort puts the bundle's file back before anything is removed: the
// accepted copy is copied to the chosen place, the databases are cleaned,
// and the accepted copy is deleted last, so a failure part-way never leaves
// the bundle without a file; the routine notes all of it first, so the next
// start finishes an abort stopped anywhere.
class DispositionCommands {
public:
    DispositionCommands(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                        shell::SessionObjects& objects, DispositionRoutines& routines, DispositionView& view);

    // Current Record: Hold (the user list), Mark for Release, Reject.
    void hold();
    void markForRelease();
    void reject();
    // All Records: Hold All (the user list), Mark All, Reject All.
    void holdAll();
    void markAll();
    void rejectAll();
    // The user list's Ok and Cancel.
    void usersOk();
    void usersCancel();
    // Un-hold, Un-reject, Unmark.
    void takeBackHeld();
    void takeBackRejected();
    void unmarkAll();
    void release();
    // Abort Bundle.
    void abort();

    bool HoldAllRequested() const { return holdAllRequested_; }

private:
    // The three commands of the current record share one error trap.
    void trapped(const std::function<void()>& command);
    void holdCurrent();
    void markCurrent();
    void rejectCurrent();
    void takeBack(inprocess::SetAsideStatus status);
    // Opens the tracking database afresh before a command that writes to
    // it; when it cannot be reached, says that `notDone` and returns false.
    bool reopenTrackingDb(const std::string& notDone);
    // The user list filled for the user panel; a list that cannot be read
    // (the tracking database out of reach) is told in a box that says
    // `notDone`, and gives false.
    bool fillUserList(const std::string& notDone);
    // The zip archive the filing of the bundle wrote ("Z", the id in seven
    // digits, ".BUN" in the user's archive folder); none is no fault.

    shell::SessionStores& stores_;
    shell::SessionFolders& folders_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    DispositionRoutines& r_;
    DispositionView& view_;
    bool holdAllRequested_ = false;
};

} // namespace quarnel::disposition
