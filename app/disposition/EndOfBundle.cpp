#include "EndOfBundle.h"

#include "Connection.h"
#include "DamagedNotes.h"
#include "EditResultsAccumulation.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "LeftFiles.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "NAACCRLayout.h"
#include "Registrations.h"
#include "ReleasedAbstracts.h"
#include "ReleaseFile.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SharedFile.h"
#include "SqlStatement.h"
#include "StoreAgainstTracking.h"
#include "StoredFailures.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <algorithm>
#include <array>
#include <map>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {


constexpr std::array<const char*, 5> kRequestNames = {"Release", "StoreEmpty", "RejectAll", "HoldAll", "Exit"};
// The stages as the note spells them (EndStage's order).
constexpr std::array<const char*, 4> kStageNames = {"release", "released", "reports", "accumulate"};

std::optional<EndStage> stageNamed(const std::string& name)
{
    for (size_t i = 0; i < kStageNames.size(); ++i)
        if (name == kStageNames[i])
            return static_cast<EndStage>(i);
    return std::nullopt;
}

std::optional<ReleaseRequest> requestNamed(const std::string& name)
{
    for (size_t i = 0; i < kRequestNames.size(); ++i)
        if (name == kRequestNames[i])
            return static_cast<ReleaseRequest>(i);
    return std::nullopt;
}

// The release that follows a Hold All or Reject All, by the command its
// note names.
ReleaseRequest releaseAfter(const std::string& wholeDisposition)
{
    return wholeDisposition == "RejectAll" ? ReleaseRequest::RejectAll : ReleaseRequest::HoldAll;
}

std::string idText(const std::set<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// The ids of a scope ("1,2,3"); none when any is not a number.
std::optional<std::set<int32_t>> idsOf(const std::string& text)
{
    std::set<int32_t> ids;
    for (size_t from = 0; from < text.size();) {
        const size_t cut = std::min(text.find(',', from), text.size());
        const std::optional<int32_t> id = noteNumber(std::string_view(text).substr(from, cut - from));
        if (!id)
            return std::nullopt;
        ids.insert(*id);
        from = cut + 1;
    }
    return ids;
}

void removeNote(const fs::path& folder)
{
    removeDoneNote(folder, NoteKind::BundleEnding, "The bundle's end is done");
}

void setUserStatus(shell::SessionObjects& objects, const std::string& text)
{
    if (objects.gCurrentUser)
        objects.gCurrentUser->setStatus(text);
}

// The number released, " abstracts rebundled as " and the release files,
// each part on a line; a release that wrote no file (a Hold All, a Reject
// All) says so rather than leave the file's line empty.
std::string rebundledText(int32_t released, const std::string& names)
{
    return std::to_string(released) + " abstracts rebundled as " + "\r" +
           (names.empty() ? std::string("(no release file: no abstract was released)") : names) + "\r";
}

// The abstracts set aside that a release which did not finish let leave
// the store (they are not in process any more, nor released); "" for none.
std::string setAsideGoneText(const ReleaseOutcome& o)
{
    const int32_t gone = o.setAsideHeldGone + o.setAsideRejectedGone;
    if (gone == 0)
        return {};
    std::string where;
    if (o.setAsideHeldGone > 0)
        where = std::to_string(o.setAsideHeldGone) + " held for a user in the held store";
    if (o.setAsideRejectedGone > 0)
        where += (where.empty() ? "" : ", ") + std::to_string(o.setAsideRejectedGone) + " rejected into RejAbs.BUN";
    return "Of the abstracts set aside, " + std::to_string(gone) + (gone == 1 ? " has" : " have") +
           " left the in-process store already: " + where + ".";
}

std::string summaryText(const BundleEnding& e)
{
    return rebundledText(e.released, e.names) + std::to_string(e.remaining) + " abstracts remain in-process.";
}

// Whether stored failures of the user's wait for the end of the bundle (of
// abstracts no longer at work, none of them in an accumulation yet): the
// accumulation, which ends every end of a bundle, takes them.
bool anyEnded(shell::SessionStores& stores, shell::InProcessState& inProcess)
{
    if (!stores.gEditDB || !stores.gInProcessDB)
        return false;
    inprocess::StoredFailures failures(*stores.gEditDB, inProcess.gUserId);
    failures.noteAtWork(inprocess::InProcessTables(*stores.gInProcessDB).idsAtWork());
    return failures.anyEnded();
}

// The names of a summary's list ("a, b").
std::vector<std::string> splitNames(const std::string& names)
{
    std::vector<std::string> out;
    for (size_t from = 0; from < names.size();) {
        const size_t cut = names.find(", ", from);
        out.push_back(names.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
        from = cut == std::string::npos ? names.size() : cut + 2;
    }
    return out;
}

bool containsName(const std::string& names, const std::string& name)
{
    const std::vector<std::string> all = splitNames(names);
    return std::find(all.begin(), all.end(), name) != all.end();
}

// The release files of `bundles`, as the engine names them.
std::string releaseFilesOf(shell::SessionFolders& folders, shell::SessionObjects& objects,
                           const std::set<int32_t>& bundles)
{
    const fs::path folder(objects.gBundleEngine ? objects.gBundleEngine->QuarnedAbsDir()
                                                : folders.gQuarnedAbstractsDir);
    std::string names;
    for (int32_t b : bundles)
        if (b >= 0 && b <= 9999999)
            names += (names.empty() ? "" : ", ") + (folder / release::releaseFileName(b)).string();
    return names;
}

} // namespace

fs::path bundleEndingPath(const fs::path& inProcessFolder) { return notePath(inProcessFolder, NoteKind::BundleEnding); }

void writeBundleEnding(const fs::path& inProcessFolder, const BundleEnding& e)
{
    std::vector<std::string> lines = {std::string("stage=") + kStageNames[static_cast<size_t>(e.stage)],
                                      std::string("request=") + kRequestNames[static_cast<size_t>(e.request)],
                                      "bundleId=" + std::to_string(e.bundleId),
                                      std::string("heldMode=") + (e.heldMode ? "1" : "0"),
                                      "released=" + std::to_string(e.released),
                                      "remaining=" + std::to_string(e.remaining)};
    if (e.scope)
        lines.push_back("scope=" + idText(*e.scope));
    // The file names last: they are the rest of the note.
    lines.push_back("names=" + e.names);
    writeNote(inProcessFolder, NoteKind::BundleEnding, lines);
}

NoteRead<BundleEnding> readBundleEnding(const fs::path& inProcessFolder)
{
    // The previous version wrote the same fields, the file names last without
    // a line end, and read as well what a version before it wrote: "release"
    // alone (the release under way, with no scope: every releasable abstract
    // in process), or "released" with the summary's figures and file names.
    const auto parse = [](const NoteText& text, const auto& damaged) -> NoteRead<BundleEnding> {
        const bool previous = text.format == NoteFormat::Whole;
        BundleEnding e;
        size_t at = 0;
        int line = 0;
        // The next line, without its line end; none when no line end follows.
        const auto nextLine = [&]() -> std::optional<std::string> {
            ++line;
            const size_t end = text.find('\n', at);
            if (end == std::string::npos)
                return std::nullopt;
            std::string value = text.substr(at, end - at);
            at = end + 1;
            return value;
        };
        const auto field = [&](const std::string& key) -> std::optional<std::string> {
            if (text.compare(at, key.size() + 1, key + "=") != 0) {
                ++line;
                return std::nullopt;
            }
            std::optional<std::string> value = nextLine();
            if (value)
                value->erase(0, key.size() + 1);
            return value;
        };
        // The file names: the rest of the note, one line.
        const auto names = [&](size_t from) -> std::optional<std::string> {
            std::string rest = text.substr(from);
            if (!previous) {
                if (rest.empty() || rest.back() != '\n')
                    return std::nullopt;
                rest.pop_back();
            }
            if (rest.find('\n') != std::string::npos)
                return std::nullopt;
            return rest;
        };
        if (previous && text == "release\n")
            return e;
        if (previous && text.starts_with("released\n")) {
            nextLine();
            const std::optional<std::string> released = nextLine();
            const std::optional<int32_t> releasedCount = released ? noteNumber(*released) : std::nullopt;
            const std::optional<std::string> remaining = releasedCount ? nextLine() : std::nullopt;
            const std::optional<int32_t> remainingCount = remaining ? noteNumber(*remaining) : std::nullopt;
            const std::optional<std::string> files = remainingCount ? names(at) : std::nullopt;
            if (!releasedCount || !remainingCount || !files)
                return damaged("It does not give the figures and the file names of a release's summary after "
                               "\"released\"");
            e.stage = EndStage::Released;
            e.released = *releasedCount;
            e.remaining = *remainingCount;
            e.names = *files;
            return e;
        }
        // Every field in its place, the scope only where a release began with one.
        const std::optional<std::string> stage = field("stage");
        const std::optional<EndStage> stageName = stage ? stageNamed(*stage) : std::nullopt;
        if (!stageName)
            return damaged("Its line 1 names no stage of the end of a bundle");
        const std::optional<std::string> request = field("request");
        const std::optional<ReleaseRequest> requestName = request ? requestNamed(*request) : std::nullopt;
        if (!requestName)
            return damaged("Its line 2 names no kind of release");
        const std::optional<std::string> bundle = field("bundleId");
        const std::optional<int32_t> bundleId = bundle ? noteNumber(*bundle) : std::nullopt;
        if (!bundleId)
            return damaged("Its line 3 is not a bundle id");
        const std::optional<std::string> held = field("heldMode");
        if (!held || (*held != "0" && *held != "1"))
            return damaged("Its line 4 does not say whether the abstracts were pulled back from the held store");
        const std::optional<std::string> released = field("released");
        const std::optional<int32_t> releasedCount = released ? noteNumber(*released) : std::nullopt;
        const std::optional<std::string> remaining = releasedCount ? field("remaining") : std::nullopt;
        const std::optional<int32_t> remainingCount = remaining ? noteNumber(*remaining) : std::nullopt;
        if (!releasedCount || !remainingCount)
            return damaged("Its line " + std::to_string(line) + " is not a count of the release's summary");
        e.stage = *stageName;
        e.request = *requestName;
        e.bundleId = *bundleId;
        e.heldMode = *held == "1";
        e.released = *releasedCount;
        e.remaining = *remainingCount;
        if (text.compare(at, 6, "scope=") == 0) {
            const std::optional<std::string> scope = field("scope");
            e.scope = scope ? idsOf(*scope) : std::nullopt;
            if (!e.scope)
                return damaged("Its line " + std::to_string(line) +
                               " is not the list of the abstracts the release may take");
        }
        ++line;
        const std::optional<std::string> files = text.compare(at, 6, "names=") == 0 ? names(at + 6) : std::nullopt;
        if (!files)
            return damaged("Its line " + std::to_string(line) + " does not name the release files");
        e.names = *files;
        return e;
    };
    return parseNoteText<BundleEnding>(inProcessFolder, NoteKind::BundleEnding, parse);
}

std::string releaseBlockedBecause(shell::SessionStores& stores, const shell::SessionObjects& objects)
{
    const fs::path folder = inProcessFolder(stores);
    const fs::path installation = notesInstallation(objects);
    if (std::string refused = refusedForDamagedNotes(folder, NoteWork::Release, installation, stores.gTrackDB.get());
        !refused.empty())
        return refused;
    if (readIntakeNote(folder, installation).whole())
        return takeInNotFinishedText("its abstracts cannot be released yet",
                                     "the abstracts can be released after their edits have run");
    if (processingDue(folder))
        return "The edits have not yet run on the abstracts of the bundle taken in, so they cannot be released "
               "yet.\rChoose Resume In-Process: the edits run, and the abstracts can then be released.";
    return {};
}

std::string takeInNotFinishedText(const std::string& cannot, const std::string& then)
{
    // Its box named what stopped it; whichever store or file that was, the
    // take-in's note has the next Resume In-Process (or start) finish it.
    return "The take-in of the bundle is not finished (not all of its abstracts are registered), so " + cannot +
           ".\rOnce what stopped it is mended (its box said what), choose Resume In-Process, or start Quarnel "
           "again: either completes the take-in, and " + then + ".";
}

EndOfBundle::EndOfBundle(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                         shell::SessionObjects& objects, ModSystem& mod, DispositionHost& host)
    : stores_(stores), folders_(folders), inProcess_(inProcess), objects_(objects), mod_(mod), host_(host)
{
}

fs::path EndOfBundle::noteFolder() const { return inProcessFolder(stores_); }

bool EndOfBundle::release(ReleaseRequest request)
{
    // What a command that stopped part-way left is finished first: a batch
    // on its way into the held store must not go into a release file too.
    // The Release button asks what the tab showed it by; the release that
    // ends another command (Hold All, Reject All, the last abstract gone,
    // the exit) has passed that command's gate.
    if (request == ReleaseRequest::Release) {
        if (!mod_.dispositions().allows(Command::Release))
            return false;
    } else {
        if (const std::string blocked = releaseBlockedBecause(stores_, objects_); !blocked.empty()) {
            showMessageBox(blocked, std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Exclamation);
            return false;
        }
        if (!mod_.dispositions().allowsWork(NoteWork::Release))
            return false;
    }
    // Nothing the tracking database shows has left the store since (a store
    // older than it) is released, held or rejected again. Should that take
    // out all there was, with no release under way, nothing is released.
    const NoteRead<BundleEnding> noted = readBundleEnding(noteFolder());
    if (const int32_t taken = takeOutWhatLeftSince(mod_); taken != 0) {
        host_.rebuildLists();
        if (taken < 0 || (noted.absent() && !mod_.release().AbstractsLeftInProcess()))
            return false;
    }
    if (const NoteRead<BundleEnding> earlier = readBundleEnding(noteFolder());
        earlier.whole() && earlier->stage != EndStage::Release) {
        // What an earlier end of a bundle left to do is done first; a
        // release follows only when that is done and abstracts wait.
        const bool done = run(*earlier);
        if (!readBundleEnding(noteFolder()).absent() || !mod_.release().AbstractsLeftInProcess())
            return done;
    }
    // A release that did not finish and is asked for again takes what is in
    // process now as well.
    const NoteRead<BundleEnding> cut = readBundleEnding(noteFolder());
    BundleEnding ending = cut.whole() ? *cut : BundleEnding{};
    if (!cut.whole()) {
        ending.bundleId = shell::InProcessStore(stores_, inProcess_).GetActiveBundleID();
        ending.heldMode = inProcess_.gHeldMode;
    }
    ending.request = request;
    std::set<int32_t> scope = ending.scope.value_or(std::set<int32_t>{});
    for (int32_t id : inprocess::InProcessTables(*stores_.gInProcessDB).ids())
        scope.insert(id);
    ending.scope = std::move(scope);
    // From the note on the bundle is being released: once an abstract of it
    // has left the store it can no longer be aborted (WhatMayRun), since an
    // abort would take back abstracts the release files already hold. A note
    // that cannot be written (a full disk) stops the release before it
    // begins.
    if (!mod_.dispositions().disposition("ReleaseBundle", "Releasing the bundle",
                                         [&] { writeBundleEnding(noteFolder(), ending); }))
        return false;
    // The release's note takes over from a Hold All's or Reject All's. One
    // that cannot be removed stays for the next start, which finds this
    // release noted and goes on with it.
    try {
        mod_.dispositions().forgetWholeDisposition();
    } catch (const std::exception&) {
    }
    intakeCheckpoint("release-noted");
    return run(ending);
}

// The note of a later stage. Should it not be written (a full disk), the
// note keeps its earlier stage, whose work the next start finds done and
// goes on from: the release goes on now all the same.
void EndOfBundle::noteStage(const BundleEnding& e)
{
    try {
        writeBundleEnding(noteFolder(), e);
    } catch (const std::exception&) {
    }
}

// The figures of the summary count what the release files received. A
// release finished after a stop counts what its first run wrote as well:
// the abstracts of its scope that have left the store and stand in their
// bundle's release file. One that left otherwise (set aside since, then
// held or rejected) is not counted.
void EndOfBundle::countReleased(BundleEnding& e, const ReleaseOutcome& outcome)
{
    e.released = outcome.released;
    e.remaining = outcome.remaining;
    e.names = outcome.names;
    if (!e.scope)
        return;   // an earlier version's note: the engine's figures
    const std::vector<int32_t> left = inprocess::InProcessTables(*stores_.gInProcessDB).ids();
    const std::set<int32_t> stillIn(left.begin(), left.end());
    std::set<int32_t> gone;
    for (int32_t id : *e.scope)
        if (!stillIn.count(id))
            gone.insert(id);
    if (static_cast<int32_t>(gone.size()) == outcome.released || !stores_.gTrackDB || !objects_.gNAACCRLayout)
        return;
    std::map<int32_t, std::set<int32_t>> goneOf;   // bundle id -> its abstracts gone
    for (const auto& [id, bundle] : inprocess::Registrations(*stores_.gTrackDB).bundlesOf(gone))
        goneOf[bundle].insert(id);
    const int32_t lengthA = objects_.gNAACCRLayout->RecordLength(vexRecordTypeA);
    const bool crlf = objects_.gBundleEngine && objects_.gBundleEngine->crlf();
    const std::string installation = objects_.gBundleEngine ? objects_.gBundleEngine->InstallationFolder() : "";
    int32_t received = 0;
    std::set<int32_t> receiving;
    for (const auto& [bundle, ids] : goneOf) {
        if (bundle < 0 || bundle > 9999999)
            continue;
        const std::string file = releaseFilesOf(folders_, objects_, {bundle});
        std::set<int32_t> inFile;
        try {
            inFile = release::abstractsIn(file, lengthA, crlf, 0, installation);
        } catch (const std::exception&) {
            // A release file that cannot be read now (a link put in its
            // place) leaves the engine's figures: the release is done.
            return;
        }
        for (int32_t id : inFile)
            if (ids.count(id)) {
                ++received;
                receiving.insert(bundle);
            }
    }
    e.released = received;
    // The engine's files first, in its order, then those only the earlier
    // run wrote.
    std::string names = outcome.names;
    for (const std::string& name : splitNames(releaseFilesOf(folders_, objects_, receiving)))
        if (!containsName(names, name))
            names += (names.empty() ? "" : ", ") + name;
    e.names = names;
}

bool EndOfBundle::run(BundleEnding e)
{
    const bool resumed = e.stage != EndStage::Release;
    if (e.stage == EndStage::Release) {
        const ReleaseOutcome outcome = mod_.release().ReleaseBundle(e.scope);
        if (!outcome.finished) {
            // The engine's box said why, or the failure before its turn is
            // told here. The note stays, so the next start (or the next
            // Release) finishes the release; the program goes on.
            host_.ClearMainForm();
            host_.SetMnuStatus();
            host_.refreshCounts();
            host_.setBusy(false);
            setUserStatus(objects_, "The release did not finish.");
            if (outcome.failure) {
                tellReleaseFailed(outcome.failure);
                return false;
            }
            const bool again = mod_.release().AbstractsLeftInProcess();
            std::string left = releaseLeftText(outcome.remaining);
            if (left.empty())
                left = rebundledText(outcome.released, outcome.names) + std::to_string(outcome.remaining) +
                       " abstracts remain in-process.";
            if (const std::string gone = setAsideGoneText(outcome); !gone.empty())
                left += "\r" + gone;
            showMessageBox("The release did not finish.\r" + left + "\r" +
                               (again ? "Once the cause is mended, press Release again (choose Resume In-Process "
                                        "first) or start Quarnel again: either finishes the release."
                                      : "Once the cause is mended, press Release or start Quarnel again: either "
                                        "finishes the release (Open New Bundle and Select Held Abstracts finish "
                                        "it first too)."),
                           std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
        e.stage = EndStage::Released;
        countReleased(e, outcome);
        noteStage(e);
        intakeCheckpoint("release-engine-done");
    }
    if (e.stage == EndStage::Released) {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        shell::InProcessStore(stores_, inProcess_).SaveReleasedStatus(true);
        host_.refreshCounts();
        setUserStatus(objects_, "Ready");
        host_.setBusy(false);
        showMessageBox(summaryText(e), std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Information);
        if (mod_.release().AbstractsLeftInProcess()) {
            // The bundle goes on: its edit results stay for the abstracts in
            // process.
            removeNote(noteFolder());
            setUserStatus(objects_, "Abstracts released.");
            return true;
        }
        // Every end of a bundle offers the edit reports (the offer ends with
        // the accumulation), except the release of abstracts pulled back
        // from the held store, whose results are accumulated at once.
        e.stage = e.heldMode ? EndStage::Accumulate : EndStage::Reports;
        noteStage(e);
        intakeCheckpoint("release-summary-seen");
    }
    if (e.stage == EndStage::Reports) {
        // After a stop, the offer is made again unless the accumulation had
        // already taken the edit results (it ends every offer).
        if (!resumed || anyEnded(stores_, inProcess_))
            host_.CheckForReportGen();
        else
            accumulate();
    } else if (e.stage == EndStage::Accumulate) {
        // After a stop or a failure, the reports this end wrote before the
        // accumulation had to wait are offered once it is done.
        if (accumulate() && resumed && !e.heldMode)
            host_.offerWrittenReports();
    }
    finishedWhenAccumulated();
    setUserStatus(objects_, "Abstracts released.");
    return true;
}

// Where a release that did not finish leaves the abstracts: what its release
// files hold and what has left the in-process store, with the other
// abstracts of the `inProcess` still in it; "" with no release left
// unfinished.
std::string EndOfBundle::releaseLeftText(int32_t inProcess)
{
    const std::optional<ReleaseStanding> standing = unfinishedRelease(objects_);
    if (!standing)
        return {};
    const int64_t others = std::max<int64_t>(0, int64_t{inProcess} - standing->inStore);
    return releaseStandingText(*standing) +
           (others > 0 ? "\r" + std::to_string(others) + " other abstracts remain in-process." : std::string());
}

// A release stopped before the engine's turn (the held store or RejAbs.BUN
// refusing the set-aside abstracts): the error box, with where the
// abstracts stand and that Release or the next start finishes the release.
void EndOfBundle::tellReleaseFailed(const std::exception_ptr& failure)
{
    std::string state;
    try {
        inprocess::InProcessTables store(*stores_.gInProcessDB);
        int32_t held = 0, rejected = 0;
        for (const inprocess::SetAsideAbstract& r : store.setAsideInOrder())
            ++(r.status == inprocess::SetAsideStatus::Held ? held : rejected);
        const int32_t inProcess = store.count();
        const std::string left = releaseLeftText(inProcess);
        state = left.empty() ? "Nothing was released: " + std::to_string(inProcess) + " abstracts remain in-process"
                             : left;
        if (held + rejected > 0)
            state += (left.empty() ? ", and " : "\r") + std::to_string(held + rejected) + " abstracts set aside (" +
                     std::to_string(held) + " held, " + std::to_string(rejected) +
                     " rejected) go out at the next Release";
        if (state.back() != '.')
            state += ".";
        // One of them may already be in RejAbs.BUN, its rejection cut
        // before it left the set-aside table.
        if (const std::optional<int32_t> appended = mod_.rejected().appendedStillInItsTable())
            state += "\rOf those, the rejected abstract " + std::to_string(*appended) +
                     " is in RejAbs.BUN already but has not yet left the in-process store: Release, Resume "
                     "In-Process or the next start lets it leave, and does not write it into RejAbs.BUN again.";
    } catch (const std::exception& e) {
        state = "What is left in process could not be read (" + failureCause(e) + ").";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const std::string once = serverConnectionGone(e)                ? "Once the database server can be reached"
                                 : dynamic_cast<const SharedFileRefused*>(&e) ? "Once the file is mended"
                                                                              : "Once the cause is mended";
        showFailureBox("ReleaseBundle", "Error in releasing the bundle", e, state,
                       once + ", press Release again (choose Resume In-Process first) or start Quarnel again: "
                              "either finishes the release.");
    } catch (...) {
        const std::runtime_error unknown("Unknown error");
        showFailureBox("ReleaseBundle", "Error in releasing the bundle", unknown, state,
                       "Once the cause is mended, press Release again (choose Resume In-Process first) or start "
                       "Quarnel again: either finishes the release.");
    }
}

// The accumulation that ends an end of a bundle without a report offer. One
// that fails (the tracking database out of reach) leaves the note for the
// next command or start to finish, as the box says; the program goes on.
bool EndOfBundle::accumulate()
{
    try {
        host_.AccumulateEditResults();
        return true;
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        host_.setBusy(false);
        showFailureBox("AccumulateEditResults", "Error in accumulating the edit results", e,
                       "The end of the bundle stopped part-way: its edit results are not yet accumulated.",
                       std::string(serverConnectionGone(e) ? "Once the database server can be reached"
                                                           : "Once the cause is mended") +
                           ", Open New Bundle, Select Held Abstracts or the next start of Quarnel finishes it.");
        return false;
    }
}

// The note goes once the accumulation has taken the edit results; one that
// did not finish (a report that could not be written, the tracking database
// out of reach: its box said so) leaves it for the next start, or the next
// bundle, to finish.
void EndOfBundle::finishedWhenAccumulated()
{
    try {
        if (anyEnded(stores_, inProcess_) ||
            (stores_.gEditDB && inprocess::AccumulationPending(*stores_.gEditDB, inProcess_.gUserId)))
            return;
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        // The edits database cannot say now (its disk failing): the note
        // stays for the next command or start, which looks again. Until then
        // no new bundle comes in and no held abstract is pulled back, so the
        // box says why.
        host_.setBusy(false);
        showMessageBox("The end of the bundle stopped part-way: its edit results are accumulated, but whether any "
                       "is left to accumulate could not be read (" +
                           failureCause(e) +
                           ").\rOnce the cause is mended, Open New Bundle, Select Held Abstracts or the next start "
                           "of Quarnel finishes it.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    removeNote(noteFolder());
}

bool EndOfBundle::finishLeftOver()
{
    finishDueOnEmptyStore();
    return readBundleEnding(noteFolder()).absent() && readWholeDispositionNote(noteFolder()).absent();
}

void EndOfBundle::offerReportsIfDone()
{
    if (inProcess_.gHeldMode || mod_.release().AbstractsLeftInProcess())
        return;
    if (!damagedNotesAllow(noteFolder(), NoteWork::Release, notesInstallation(objects_)))
        return;
    BundleEnding e;
    e.stage = EndStage::Reports;
    e.bundleId = shell::InProcessStore(stores_, inProcess_).GetActiveBundleID();
    writeBundleEnding(noteFolder(), e);
    host_.CheckForReportGen();
    finishedWhenAccumulated();
}

void EndOfBundle::reportsOffered()
{
    const NoteRead<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending.whole() || ending->stage != EndStage::Reports)
        return;
    BundleEnding e = *ending;
    e.stage = EndStage::Accumulate;
    noteStage(e);
}

bool EndOfBundle::endTheStoresShowDue()
{
    if (!stores_.gInProcessDB || !stores_.gEditDB || !stores_.gTrackDB ||
        !readBundleEnding(noteFolder()).absent() || mod_.release().AbstractsLeftInProcess() ||
        !anyEnded(stores_, inProcess_))
        return false;
    BundleEnding e;
    e.stage = EndStage::Released;
    e.bundleId = shell::InProcessStore(stores_, inProcess_).GetActiveBundleID();
    e.heldMode = inProcess_.gHeldMode;
    const std::vector<int32_t> failing =
        inprocess::StoredFailures(*stores_.gEditDB, inProcess_.gUserId).abstractsWithRows();
    std::set<int32_t> scope(failing.begin(), failing.end());
    if (!e.heldMode)
        for (int32_t id : inprocess::Registrations(*stores_.gTrackDB).abstractsOf(e.bundleId))
            scope.insert(id);
    e.scope = std::move(scope);
    ReleaseOutcome none;
    none.finished = true;
    countReleased(e, none);
    run(e);
    return true;
}

bool EndOfBundle::finishDueOnEmptyStore()
{
    if (!stores_.gInProcessDB || !inprocess::InProcessTables(*stores_.gInProcessDB).isEmpty() ||
        !refusedForDamagedNotes(noteFolder(), NoteWork::Release, notesInstallation(objects_)).empty())
        return false;
    if (const std::string command = mod_.dispositions().pendingWholeDisposition(); !command.empty()) {
        release(releaseAfter(command));
        return true;
    }
    return completePending();
}

bool EndOfBundle::completePending()
{
    const NoteRead<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending.whole())
        return false;
    run(*ending);
    return true;
}

void RecoverAtStart(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                    shell::SessionObjects& objects, EndOfBundle& end, const TakeInRecovery& takeIn)
{
    const fs::path folder = inProcessFolder(stores);
    removeLeftTemporaryFiles(stores, folders, objects);
    removeFinishedNotes(folder);
    // An abort done but for its note, its file taken in again since, has
    // nothing left to finish: its note goes before the notes are read.
    end.modSystem().abort().endFinishedAbort();
    // A note that cannot be read whole is never acted on: the start names
    // it, and of the other notes finishes only what it does not stop.
    const std::vector<DamagedNote> damaged = damagedNotes(folder, notesInstallation(objects));
    tellDamagedNotesAtStart(damaged);
    // A release cut short after its moment is finished before anything
    // else: the abstracts its release file holds leave the store, so that
    // nothing below (or the registrar) takes them for work. Should that
    // fail again, every command says so until it is done.
    releasedAbstractsWaitBecause(stores, inProcess, objects, NoteWork::Resume);
    const auto allowed = [&](NoteWork work) {
        return std::none_of(damaged.begin(), damaged.end(),
                            [&](const DamagedNote& d) { return damagedNoteStops(d.kind, work); });
    };
    // An abort cut short is finished first: the bundle it removes has
    // nothing more to finish.
    if (allowed(NoteWork::Abort))
        end.modSystem().abort().CompletePendingAbort();
    // These put the stores in step, each abstract in one place, from their
    // own notes and what the stores confirm: never stopped.
    end.modSystem().dispositions().CompletePendingDispositions();
    // An abstract on its way between the held store and the store, or into
    // RejAbs.BUN, reaches one place.
    end.modSystem().held().CompletePendingMoves();
    end.modSystem().rejected().CompletePendingReject();
    // The events of abstracts set aside that the tracking database refused;
    // those it refuses still wait for the next command.
    try {
        end.modSystem().dispositions().writeDueEvents();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception&) {
    }
    // A Hold All or Reject All stopped once every abstract had left the
    // store is followed by its release, as the command would have been; one
    // stopped before leaves the abstracts still in process as they are.
    // The command's note goes only once the release has noted itself (as
    // the command has it), so a release stopped or refused before that is
    // still due at the next start.
    if (const std::string command = end.modSystem().dispositions().pendingWholeDisposition();
        !command.empty() && allowed(NoteWork::Release)) {
        const bool emptied = stores.gInProcessDB && inprocess::InProcessTables(*stores.gInProcessDB).isEmpty();
        if (emptied)
            end.release(releaseAfter(command));
        else
            try {
                end.modSystem().dispositions().forgetWholeDisposition();
            } catch (const std::exception&) {
                // Dropped at the next start.
            }
    }
    if (!readIntakeNote(folder, notesInstallation(objects)).absent()) {
        if (takeIn.completePending && allowed(NoteWork::TakeIn))
            takeIn.completePending();
        if (!readIntakeNote(folder, notesInstallation(objects)).absent())
            return;
    }
    if (takeIn.removeLeftFolders)
        takeIn.removeLeftFolders();
    if (takeIn.dropAbandonedRegistration)
        takeIn.dropAbandonedRegistration();
    if (processingDue(folder) && takeIn.processTakenIn && allowed(NoteWork::TakeIn))
        takeIn.processTakenIn();
    // With the stopped commands finished (this registrar's own release
    // among them), what the store still holds that the tracking database
    // shows has left it since (a store older than the tracking database)
    // is taken out before anything works on it.
    if (allowed(NoteWork::Release))
        takeOutWhatLeftSince(end.modSystem());
    if (allowed(NoteWork::Release))
        end.completePending();
    if (stores.gEditDB && stores.gTrackDB)
        inprocess::CompletePendingAccumulation(*stores.gEditDB, *stores.gTrackDB, inProcess.gUserId);
    // Last, with every note's work done: an end of a bundle whose note was
    // removed (once it could not be read), which the stores show is due.
    if (allowed(NoteWork::Release))
        end.endTheStoresShowDue();
}

} // namespace quarnel::disposition
