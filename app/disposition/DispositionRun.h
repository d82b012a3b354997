#pragma once

#include "DamagedNotes.h"
#include "NoteFile.h"
#include "Variant.h"
#include "WhatMayRun.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::shell {
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}
namespace quarnel::inprocess {
class StoredFailures;
enum class Disposition;
}

namespace quarnel::disposition {

// What the disposition procedures ask of the editor and the main window.
class DispositionHost {
public:
    virtual ~DispositionHost() = default;
    // RecordErringAbstracts, then RecordAllAbstracts.
    virtual void rebuildLists() = 0;
    // Entries of the editor's error list (the abstract on screen).
    virtual int32_t errorListCount() = 0;
    virtual void ClearMainForm() = 0;
    virtual void SetMnuStatus() = 0;
    // The next erring (else next) abstract shown and re-run, the user list
    // hidden and the counters filled; the store's end offers the reports.
    virtual void showNextAbstract() = 0;
    // CheckForReportGen and AccumulateEditResults (edit runs).
    virtual void CheckForReportGen() = 0;
    virtual void AccumulateEditResults() = 0;
    // The reports an end of the bundle wrote before its accumulation had to
    // wait, offered for viewing once it is done.
    virtual void offerWrittenReports() {}
    virtual void setBusy(bool busy) = 0;
    // The disposition tab's counts and buttons as the stores now stand (a
    // box about to show must not stand over stale counts).
    virtual void refreshCounts() {}
    // Whether the editor shows an abstract, which the commands on the
    // abstract on screen start from. A host without a window stands for one
    // that shows the abstract in work.
    virtual bool abstractOnScreen() { return true; }
    // The edit results of the abstracts changed under the editor (a
    // disposition's put back by the next command's gate): its header shows
    // them again.
    virtual void editResultsChanged() {}
};

// A host that does nothing: the procedures' database work alone.
class NoDispositionHost : public DispositionHost {
public:
    void rebuildLists() override {}
    int32_t errorListCount() override { return 0; }
    void ClearMainForm() override {}
    void SetMnuStatus() override {}
    void showNextAbstract() override {}
    void CheckForReportGen() override {}
    void AccumulateEditResults() override {}
    void setBusy(bool) override {}
};

// How every disposition runs (setting aside, holding, marking, rejecting):
// the in-process store's change and the edits database's dispositions
// together or not at all, with the crash note that lets the next start put
// them in step; a failure told in a box, the member returning false.
//
// A disposition that fails, on a full disk or a database that refuses a
// write, keeps the program running: the stores are left as they were (the
// disposition of all abstracts, which works one abstract at a time, as far
// as it came, each abstract in one place), a box says what did not happen,
// why and what to do, and the member returns false. Other failures are
// reported fatal through the error reporter under the procedure's own name.
class DispositionRun {
public:
    DispositionRun(shell::SessionStores& stores, shell::InProcessState& inProcess, shell::SessionObjects& objects,
                   DispositionHost& host)
        : stores_(stores), inProcess_(inProcess), objects_(objects), host_(host)
    {
    }

    shell::SessionStores& stores() { return stores_; }
    shell::InProcessState& inProcess() { return inProcess_; }
    shell::SessionObjects& objects() { return objects_; }
    DispositionHost& host() { return host_; }

    // The user's stored failures (ImportEditResult).
    inprocess::StoredFailures failures();
    // The Disposition of ImportEditResult rows (by row id) before a change.
    using SavedDispositions = std::vector<std::pair<Variant, Variant>>;
    SavedDispositions dispositionsOf(const std::vector<int32_t>& abstracts);
    SavedDispositions markedDispositions();
    // A disposition's change of the in-process store and of the edits
    // database's dispositions, both or neither (`saved` puts the latter back).
    void inStoreAndEdits(const SavedDispositions& saved, const std::function<void()>& store,
                         const std::function<void()>& edits);
    // Runs a disposition; a failure is told in the error box under
    // `procedure` (`message`, else that `what` did not succeed; why, the
    // state `afterFailure` describes and what to do) and gives false.
    bool disposition(const std::string& procedure, const std::string& what, const std::function<void()>& work,
                     const std::function<std::string()>& afterFailure = {}, const std::string& message = {});
    // Puts the edit results' dispositions back in step with the store after
    // a process stopped between the two commits of a disposition; true when
    // one was noted.
    bool CompletePendingDispositions();

    // A command that disposes of every abstract and then releases the
    // bundle (Hold All, Reject All) is noted ("AllDisposed.pending", the
    // command's name) from its start until the release has noted itself, so
    // that the next start releases the bundle of a command stopped after its
    // last abstract had left the store.
    void noteWholeDisposition(const std::string& command);
    std::string pendingWholeDisposition() const;
    void forgetWholeDisposition();
    // Such a command that failed with the stores as they were: its note goes
    // (nothing is left for a later start to release); the state to tell.
    std::string changedNothing();

    // After a disposition of all abstracts that stopped part-way: the next
    // abstract shown when `someLeft` the store, the editor cleared while
    // abstracts are `onTheirWay` (in two places until settled).
    void leaveWhatIsLeftOnScreen(bool someLeft, bool onTheirWay);
    void setDisposition(int32_t absRefId, inprocess::Disposition disposition);
    void logEngineEvent(int32_t absRefId, const std::string& description);
    // The abstract's events `description` in the tracking database's log.
    int32_t loggedEvents(int32_t absRefId, const std::string& description);

    // The event of an abstract set aside one at a time ("Hold Abstract",
    // "Reject Abstract") is noted in the store's transaction that sets it
    // aside, with the number of such events the abstract had then (logged,
    // and noted before it), and written from the note: each once, in the
    // order noted, one the log holds already only forgotten. One the
    // tracking database refuses stays noted for the next command, or the
    // next start, to write. What moves abstracts out of the store (Hold
    // All, Reject All, the release) writes them first, so that an
    // abstract's events are written in order by the store it stands in.
    //
    // The events due to be noted for an abstract set aside as `description`:
    // how many it has, logged and noted (nullopt: no event is kept here,
    // with no bundle engine).
    std::optional<int32_t> eventsSoFar(int32_t absRefId, const std::string& description);
    // Writes the noted events; raises the failure of the first that cannot
    // be written (it and those after it stay noted).
    void writeDueEvents();
    // The gate before each command of the windows: whether `command` may
    // run now. What a command that stopped part-way left is finished first
    // (unless a damaged note stops the work), then the one answer the tab
    // and the menus show decides (WhatMayRun); a refusal is told in its box.
    bool allows(Command command);
    // The gate's answer without its box.
    CommandAnswer answerNow(Command command);
    // The same gate for work inside a command or a recovery (the release
    // that follows a Hold All, an abort begun): the damaged notes and what a
    // stopped command left, for `work`.
    bool allowsWork(NoteWork work);
    // Finishes what a stopped command left before `work`: the answer runs
    // when nothing is left, else says why `work` waits.
    // `onTheAbstractOnScreen`: the command acts on the abstract the editor
    // shows, which must still be in process once that is finished.
    void setLeftWork(std::function<CommandAnswer(NoteWork, bool onTheAbstractOnScreen)> leftWork)
    {
        leftWork_ = std::move(leftWork);
    }
    // What the gate before a command ends before it reads the notes: work
    // done but for its note (an abort's), whose note would otherwise stop
    // the command.
    void setDoneWork(std::function<void()> doneWork) { doneWork_ = std::move(doneWork); }
    // Where the notes of the crash safety stand: beside the in-process database.
    std::filesystem::path noteFolder() const;
    // The program folder whose working folders the notes may name files in
    // (notesInstallation).
    std::filesystem::path noteInstallation() const;

private:
    void forgetDispositionNote();

    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    DispositionHost& host_;
    std::function<CommandAnswer(NoteWork, bool)> leftWork_;
    std::function<void()> doneWork_;
};

// A part of the registrar's dispositions: the run it goes through, and the
// stores, in-process state, shared objects and host the run serves.
class DispositionPart {
protected:
    explicit DispositionPart(DispositionRun& run)
        : run_(run), stores_(run.stores()), inProcess_(run.inProcess()), objects_(run.objects()), host_(run.host())
    {
    }

    DispositionRun& run_;
    shell::SessionStores& stores_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    DispositionHost& host_;
};

// The note of a disposition ("Dispositions.pending"): the token the store's
// transaction writes, and the dispositions as they were before it.
struct DispositionNote {
    std::string token;
    DispositionRun::SavedDispositions saved;
};
NoteRead<DispositionNote> readDispositionNote(const std::filesystem::path& folder);

// The program folder whose working folders the notes of the session may name
// files in (a take-in's raw file and converted copy, an abort's accepted
// copy and the place of its put-back; notedFile): the installation the
// session's bundle engine files into, as start-up set it up. None before
// that: then a note that names a file is read as damaged.
std::filesystem::path notesInstallation(const shell::SessionObjects& objects);
// The note of a Hold All or Reject All ("AllDisposed.pending"): the command.
NoteRead<std::string> readWholeDispositionNote(const std::filesystem::path& folder);

// What happened, for a box that says itself where the work stands: of a
// lost server connection its cause alone, of any other failure its
// description.
std::string failureCause(const std::exception& e);
// Whether the failure is a server connection that is gone.
bool serverConnectionGone(const std::exception& e);
// What to do about a failure, by its cause; "" when its description says so
// itself (a shared file refused).
std::string adviceFor(const std::exception& e);
// The error reporter's box (its title and lines, OK, no icon) for a failure
// the program goes on after: `message` under the dispositions' module and
// `procedure`, the failure's cause, then `state` (where the abstracts stand)
// and one piece of advice: `next` when given, else adviceFor the failure.
void showFailureBox(const std::string& procedure, const std::string& message, const std::exception& failure,
                    const std::string& state, const std::string& next = {});

// Today as "mm/dd/yyyy" (the platform clock).
std::string todaySlashed();
// The reference number of the abstract on screen; 0 when it holds none.
int32_t shownAbsRefIdOrZero(const std::string& record);

} // namespace quarnel::disposition
