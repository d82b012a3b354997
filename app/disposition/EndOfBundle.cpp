#include "EndOfBundle.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "Connection.h"
#include "EditResultsAccumulation.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "LeftFiles.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "Registrations.h"
#include "ReleaseFile.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "clsUser.h"
#include "QuarnEngine.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

using editor::ReleaseRequest;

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

std::string idText(const std::set<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

std::set<int32_t> idsOf(const std::string& text)
{
    std::set<int32_t> ids;
    std::istringstream in(text);
    std::string one;
    while (std::getline(in, one, ','))
        if (!one.empty())
            ids.insert(std::stoi(one));
    return ids;
}

// The note of an earlier version: "release", or "released" followed by the
// released and remaining counts and the file names.
std::optional<BundleEnding> readEarlierNote(const std::string& text)
{
    BundleEnding e;
    if (text.rfind("release\n", 0) == 0) {
        e.stage = EndStage::Release;
        return e;
    }
    if (text.rfind("released\n", 0) != 0)
        return std::nullopt;
    std::istringstream in(text.substr(9));
    std::string released, remaining;
    if (!std::getline(in, released) || !std::getline(in, remaining))
        return std::nullopt;
    e.stage = EndStage::Released;
    e.released = std::stoi(released);
    e.remaining = std::stoi(remaining);
    e.names.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return e;
}

void removeNote(const fs::path& folder)
{
    std::error_code ec;
    fs::remove(bundleEndingPath(folder), ec);
}

void setUserStatus(shell::AppSession& s, const std::string& text)
{
    if (s.gCurrentUser)
        s.gCurrentUser->setStatus(text);
}

std::string summaryText(const BundleEnding& e)
{
    return std::to_string(e.released) + " abstracts rebundled as " + "\r" + e.names + "\r" +
           std::to_string(e.remaining) + " abstracts remain in-process.";
}

// Whether stored failures of the user's wait for the end of the bundle (of
// abstracts no longer at work, none of them in an accumulation yet): the
// accumulation, which ends every end of a bundle, takes them.
bool anyEnded(shell::AppSession& s)
{
    if (!s.gEditDB || !s.gInProcessDB)
        return false;
    inprocess::StoredFailures failures(*s.gEditDB, s.gUserId);
    failures.noteAtWork(inprocess::InProcessTables(*s.gInProcessDB).idsAtWork());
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
std::string releaseFilesOf(shell::AppSession& s, const std::set<int32_t>& bundles)
{
    const fs::path folder(s.gBundleEngine ? s.gBundleEngine->QuarnedAbsDir() : s.gQuarnedAbstractsDir);
    std::string names;
    for (int32_t b : bundles)
        if (b >= 0 && b <= 9999999)
            names += (names.empty() ? "" : ", ") + (folder / release::releaseFileName(b)).string();
    return names;
}

} // namespace

fs::path bundleEndingPath(const fs::path& inProcessFolder) { return inProcessFolder / "Release.pending"; }

void writeBundleEnding(const fs::path& inProcessFolder, const BundleEnding& e)
{
    std::ostringstream out;
    out << "stage=" << kStageNames[static_cast<size_t>(e.stage)] << "\nrequest=" << kRequestNames[static_cast<size_t>(e.request)]
        << "\nbundleId=" << e.bundleId << "\nheldMode=" << (e.heldMode ? 1 : 0) << "\nreleased=" << e.released
        << "\nremaining=" << e.remaining << "\n";
    if (e.scope)
        out << "scope=" << idText(*e.scope) << "\n";
    // The file names last: they are the rest of the note.
    out << "names=" << e.names;
    writeFileAtomically(bundleEndingPath(inProcessFolder), out.str());
}

std::optional<BundleEnding> readBundleEnding(const fs::path& inProcessFolder)
{
    std::ifstream in(bundleEndingPath(inProcessFolder), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        if (text.rfind("stage=", 0) != 0)
            return readEarlierNote(text);
        BundleEnding e;
        std::optional<EndStage> stage;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "stage")
                stage = stageNamed(value);
            else if (key == "request")
                e.request = requestNamed(value).value_or(ReleaseRequest::Release);
            else if (key == "bundleId")
                e.bundleId = std::stoi(value);
            else if (key == "heldMode")
                e.heldMode = value == "1";
            else if (key == "released")
                e.released = std::stoi(value);
            else if (key == "remaining")
                e.remaining = std::stoi(value);
            else if (key == "scope")
                e.scope = idsOf(value);
            else if (key == "names") {
                e.names = text.substr(text.find("\nnames=") + 7);
                break;
            }
        }
        if (!stage)
            return std::nullopt;
        e.stage = *stage;
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string releaseBlockedBecause(shell::AppSession& s)
{
    const fs::path folder = inProcessFolder(s);
    if (readIntakeNote(folder))
        return "The take-in of the bundle is not finished, so its abstracts cannot be released yet.\r"
               "Start Quarnel again once the tracking database can be reached: the take-in is then completed, "
               "and the abstracts can be released after their edits have run.";
    if (processingDue(folder))
        return "The edits have not yet run on the abstracts of the bundle taken in, so they cannot be released "
               "yet.\rChoose Resume In-Process: the edits run, and the abstracts can then be released.";
    return {};
}

std::string abortRefusedBecause(shell::AppSession& s)
{
    if (const std::optional<BundleEnding> ending = readBundleEnding(inProcessFolder(s));
        ending && ending->stage == EndStage::Release)
        return "The release of this bundle has begun and is not finished, so the bundle can no longer be aborted: "
               "its release file may already hold some of its abstracts.\rPress Release to finish the release (or "
               "start Quarnel again, which finishes it).";
    if (readBundleEnding(inProcessFolder(s)) || (s.gInProcessDB && shell::InProcessStore(s).GetReleasedStatus()))
        return "This bundle has been released (in part or whole), so it can no longer be aborted: its release file "
               "holds abstracts of it.";
    return {};
}

EndOfBundle::EndOfBundle(shell::AppSession& s, ModSystem& mod, DispositionHost& host)
    : s_(s), mod_(mod), host_(host)
{
}

fs::path EndOfBundle::noteFolder() const { return inProcessFolder(s_); }

void EndOfBundle::release(ReleaseRequest request)
{
    if (const std::string blocked = releaseBlockedBecause(s_); !blocked.empty()) {
        showMessageBox(blocked, std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (const std::optional<BundleEnding> earlier = readBundleEnding(noteFolder());
        earlier && earlier->stage != EndStage::Release) {
        // What an earlier end of a bundle left to do is done first; a
        // release follows only when that is done and abstracts wait.
        run(*earlier);
        if (readBundleEnding(noteFolder()) || !mod_.release().AbstractsLeftInProcess())
            return;
    }
    // A release that did not finish and is asked for again takes what is in
    // process now as well.
    const std::optional<BundleEnding> cut = readBundleEnding(noteFolder());
    BundleEnding ending = cut.value_or(BundleEnding{});
    if (!cut) {
        ending.bundleId = shell::InProcessStore(s_).GetActiveBundleID();
        ending.heldMode = s_.gHeldMode;
    }
    ending.request = request;
    std::set<int32_t> scope = ending.scope.value_or(std::set<int32_t>{});
    for (int32_t id : inprocess::InProcessTables(*s_.gInProcessDB).ids())
        scope.insert(id);
    ending.scope = std::move(scope);
    // From the note on the bundle is being released: it can no longer be
    // aborted (abortRefusedBecause), since an abort would take back
    // abstracts the release files may already hold. A note that cannot be
    // written (a full disk) stops the release before it begins.
    if (!mod_.dispositions().disposition("ReleaseBundle", "Releasing the bundle",
                                         [&] { writeBundleEnding(noteFolder(), ending); }))
        return;
    // The release's note takes over from a Hold All's or Reject All's.
    mod_.dispositions().forgetWholeDisposition();
    intakeCheckpoint("release-noted");
    run(ending);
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

// The figures of the summary: every abstract of the release's scope that
// has left the store has gone into a release file (the set-aside ones were
// never in the scope), whichever run of the release wrote it; a release
// finished after a stop counts what its first run wrote as well.
void EndOfBundle::countReleased(BundleEnding& e, const ReleaseOutcome& outcome)
{
    e.released = outcome.released;
    e.remaining = outcome.remaining;
    e.names = outcome.names;
    if (!e.scope)
        return;   // an earlier version's note: the engine's figures
    const std::vector<int32_t> left = inprocess::InProcessTables(*s_.gInProcessDB).ids();
    const std::set<int32_t> stillIn(left.begin(), left.end());
    std::set<int32_t> gone;
    for (int32_t id : *e.scope)
        if (!stillIn.count(id))
            gone.insert(id);
    if (static_cast<int32_t>(gone.size()) == outcome.released || !s_.gTrackDB)
        return;
    e.released = static_cast<int32_t>(gone.size());
    std::set<int32_t> bundles;
    for (const auto& [id, bundle] : inprocess::registeredBundles(*s_.gTrackDB, gone))
        bundles.insert(bundle);
    // The engine's files first, in its order, then those only the earlier
    // run wrote.
    std::string names = outcome.names;
    for (const std::string& name : splitNames(releaseFilesOf(s_, bundles)))
        if (!containsName(names, name))
            names += (names.empty() ? "" : ", ") + name;
    e.names = names;
}

void EndOfBundle::run(BundleEnding e)
{
    const bool resumed = e.stage != EndStage::Release;
    if (e.stage == EndStage::Release) {
        const ReleaseOutcome outcome = mod_.release().ReleaseBundle(e.scope);
        if (!outcome.finished) {
            // The engine's box said why. The note stays, so the next start
            // (or the next Release) finishes the release.
            host_.ClearMainForm();
            host_.SetMnuStatus();
            host_.refreshCounts();
            host_.setBusy(false);
            setUserStatus(s_, "The release did not finish.");
            const bool again = mod_.release().AbstractsLeftInProcess();
            showMessageBox("The release did not finish.\r" + std::to_string(outcome.released) +
                               " abstracts rebundled as " + "\r" + outcome.names + "\r" +
                               std::to_string(outcome.remaining) + " abstracts remain in-process.\r" +
                               (again ? "Once the cause is mended, press Release again (choose Resume In-Process "
                                        "first) or start Quarnel again: either finishes the release."
                                      : "Once the cause is mended, start Quarnel again: the release is then "
                                        "finished."),
                           std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Stop);
            return;
        }
        e.stage = EndStage::Released;
        countReleased(e, outcome);
        noteStage(e);
        intakeCheckpoint("release-engine-done");
    }
    if (e.stage == EndStage::Released) {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        shell::InProcessStore(s_).SaveReleasedStatus(true);
        host_.refreshCounts();
        setUserStatus(s_, "Ready");
        host_.setBusy(false);
        showMessageBox(summaryText(e), std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Information);
        if (mod_.release().AbstractsLeftInProcess()) {
            // The bundle goes on: its edit results stay for the abstracts in
            // process.
            removeNote(noteFolder());
            setUserStatus(s_, "Abstracts released.");
            return;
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
        if (!resumed || anyEnded(s_))
            host_.CheckForReportGen();
        else
            host_.AccumulateEditResults();
    } else if (e.stage == EndStage::Accumulate) {
        host_.AccumulateEditResults();
    }
    finishedWhenAccumulated();
    setUserStatus(s_, "Abstracts released.");
}

// The note goes once the accumulation has taken the edit results; one that
// did not finish (a report that could not be written, the tracking database
// out of reach: its box said so) leaves it for the next start, or the next
// bundle, to finish.
void EndOfBundle::finishedWhenAccumulated()
{
    if (!anyEnded(s_) && !(s_.gEditDB && editruns::AccumulationPending(*s_.gEditDB, s_.gUserId)))
        removeNote(noteFolder());
}

void EndOfBundle::accumulateLeftOver()
{
    const std::optional<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending || (ending->stage != EndStage::Reports && ending->stage != EndStage::Accumulate))
        return;
    host_.AccumulateEditResults();
    finishedWhenAccumulated();
}

void EndOfBundle::offerReportsIfDone()
{
    if (s_.gHeldMode || mod_.release().AbstractsLeftInProcess())
        return;
    BundleEnding e;
    e.stage = EndStage::Reports;
    e.bundleId = shell::InProcessStore(s_).GetActiveBundleID();
    writeBundleEnding(noteFolder(), e);
    host_.CheckForReportGen();
    finishedWhenAccumulated();
}

bool EndOfBundle::completePending()
{
    const std::optional<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending)
        return false;
    run(*ending);
    return true;
}

void RecoverAtStart(shell::AppSession& s, EndOfBundle& end, const TakeInRecovery& takeIn)
{
    const fs::path folder = inProcessFolder(s);
    removeLeftTemporaryFiles(s);
    // An abort cut short is finished first: the bundle it removes has
    // nothing more to finish.
    end.modSystem().abort().CompletePendingAbort();
    end.modSystem().dispositions().CompletePendingDispositions();
    // An abstract on its way between the held store and the store, or into
    // RejAbs.BUN, reaches one place.
    end.modSystem().held().CompletePendingMoves();
    end.modSystem().rejected().CompletePendingReject();
    // A Hold All or Reject All stopped once every abstract had left the
    // store is followed by its release, as the command would have been; one
    // stopped before leaves the abstracts still in process as they are.
    if (const std::string command = end.modSystem().dispositions().pendingWholeDisposition(); !command.empty()) {
        const bool emptied = s.gInProcessDB && inprocess::InProcessTables(*s.gInProcessDB).isEmpty();
        end.modSystem().dispositions().forgetWholeDisposition();
        if (emptied)
            end.release(command == "RejectAll" ? ReleaseRequest::RejectAll : ReleaseRequest::HoldAll);
    }
    if (readIntakeNote(folder)) {
        if (takeIn.completePending)
            takeIn.completePending();
        if (readIntakeNote(folder))
            return;
    }
    if (takeIn.removeLeftFolders)
        takeIn.removeLeftFolders();
    if (processingDue(folder) && takeIn.processTakenIn)
        takeIn.processTakenIn();
    end.completePending();
    if (s.gEditDB && s.gTrackDB)
        editruns::CompletePendingAccumulation(*s.gEditDB, *s.gTrackDB, s.gUserId);
}

} // namespace quarnel::intake
