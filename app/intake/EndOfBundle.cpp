/*
 * Carries the end of a bundle through the stages "release", "released" and then "reports" or
 * "accumulate", keeping the current stage in a small note file in the in-process folder. Each
 * stage is written to the note before its work starts, so a stop part-way is picked up from the
 * note instead of being started over. A user's request enters through release, a restart through
 * RecoverAtStart and completePending, and both reach run, which does the remaining stages in
 * order. The note goes once abstracts are found still in process after the release, or once the
 * edit results are empty.
 */
#include "EndOfBundle.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "BundleIntake.h"
#include "Connection.h"
#include "EditResultsAccumulation.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "SqlStatement.h"

#include <array>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

using editor::ReleaseRequest;

// Indexed by the numeric value of ReleaseRequest, both when the note is written and when it is
// read. The order must match the enumerators, and a renamed entry is no longer recognised in notes
// already on disk.
constexpr std::array<const char*, 5> kRequestNames = {"Release", "StoreEmpty", "RejectAll", "HoldAll", "Exit"};

// Gives none for an unknown name; readBundleEnding then falls back to Release.
std::optional<ReleaseRequest> requestNamed(const std::string& name)
{
    for (size_t i = 0; i < kRequestNames.size(); ++i)
        if (name == kRequestNames[i])
            return static_cast<ReleaseRequest>(i);
    return std::nullopt;
}

// The set iterates in ascending order, so {8, 3, 5} becomes "3,5,8"; an empty set gives "".
std::string idText(const std::set<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// The reverse of idText. Empty pieces are skipped, so "" gives an empty set; a piece that does not
// start with a number makes std::stoi throw, which readBundleEnding catches.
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
    // Only the fields this form carries are set; request, bundleId, heldMode and scope keep their
    // defaults.
    BundleEnding e;
    if (text.rfind("release\n", 0) == 0) {
        e.stage = "release";
        return e;
    }
    if (text.rfind("released\n", 0) != 0)
        return std::nullopt;
    // 9 is the length of "released" plus its newline, so reading starts at the released count.
    // After the two count lines the rest of the stream, newlines included, is the file names.
    std::istringstream in(text.substr(9));
    std::string released, remaining;
    if (!std::getline(in, released) || !std::getline(in, remaining))
        return std::nullopt;
    e.stage = "released";
    e.released = std::stoi(released);
    e.remaining = std::stoi(remaining);
    e.names.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return e;
}

void removeNote(const fs::path& folder)
{
    // The error_code overload does not throw, and a note that is already gone is no error, so this
    // can be called whether or not a note stands.
    std::error_code ec;
    fs::remove(bundleEndingPath(folder), ec);
}

// These two requests go to the "accumulate" stage after the release, without the offer of reports.
bool requestAccumulatesOnly(ReleaseRequest r) { return r == ReleaseRequest::HoldAll || r == ReleaseRequest::Exit; }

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

// Tells whether an accumulation still has something to do. A session with no edit database counts
// as having no results.
bool anyEditResults(shell::AppSession& s)
{
    return s.gEditDB && s.gEditDB->scalar("SELECT COUNT(*) FROM ImportEditResult").toInt32() > 0;
}

} // namespace

fs::path bundleEndingPath(const fs::path& inProcessFolder) { return inProcessFolder / "Release.pending"; }

// Replaces the whole note at each stage. The scope line is left out when no scope is set, while an
// empty scope is written as "scope=", so the two cases read back differently.
void writeBundleEnding(const fs::path& inProcessFolder, const BundleEnding& e)
{
    std::ostringstream out;
    out << "stage=" << e.stage << "\nrequest=" << kRequestNames[static_cast<size_t>(e.request)]
        << "\nbundleId=" << e.bundleId << "\nheldMode=" << (e.heldMode ? 1 : 0) << "\nreleased=" << e.released
        << "\nremaining=" << e.remaining << "\n";
    if (e.scope)
        out << "scope=" << idText(*e.scope) << "\n";
    // The file names last: they are the rest of the note.
    out << "names=" << e.names;
    writeFileAtomically(bundleEndingPath(inProcessFolder), out.str());
}

// Gives none when there is no note, when no stage is named, or when a number cannot be parsed;
// callers treat these alike, as nothing pending. A text that does not begin with "stage=" is tried
// as the earlier form.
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
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Splits at the first "=", so a value may itself contain one. Lines without "=" and
            // unknown keys are passed over.
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "stage")
                e.stage = value;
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
                // Taken from the raw text and not from the line, because the names can span
                // several lines; 7 is the length of "\nnames=". The loop must stop here, or a
                // later line of the names could be read as a key.
                e.names = text.substr(text.find("\nnames=") + 7);
                break;
            }
        }
        if (e.stage.empty())
            return std::nullopt;
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An empty text means the release may go ahead. The unfinished take-in is tested before the
// outstanding edits, since it has to be completed first.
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
        earlier && earlier->stage != "release") {
        // What an earlier end of a bundle left to do is done first; a
        // release follows only when that is done and abstracts wait.
        run(*earlier);
        // A note still standing means the earlier ending is not finished, and starting a new
        // release would overwrite it.
        if (readBundleEnding(noteFolder()) || !mod_.release().AbstractsLeftInProcess())
            return;
    }
    // A release that did not finish and is asked for again takes what is in
    // process now as well.
    BundleEnding ending = readBundleEnding(noteFolder()).value_or(BundleEnding{});
    // An unfinished release keeps the bundle id and held mode it was noted with; these are read
    // from the session for a fresh one only.
    if (ending.stage.empty()) {
        ending.stage = "release";
        ending.bundleId = shell::InProcessStore(s_).GetActiveBundleID();
        ending.heldMode = s_.gHeldMode;
    }
    ending.request = request;
    // The noted scope is joined with the ids in process now: a note with 3,5 and a store holding
    // 5,8 give 3,5,8. Ids noted earlier stay in even when they have already left the store.
    std::set<int32_t> scope = ending.scope.value_or(std::set<int32_t>{});
    for (int32_t id : inprocess::InProcessTables(*s_.gInProcessDB).ids())
        scope.insert(id);
    ending.scope = std::move(scope);
    // The note has to be on disk before run starts the release, as it is what a restart resumes
    // from.
    writeBundleEnding(noteFolder(), ending);
    intakeCheckpoint("release-noted");
    run(ending);
}

// The stage tests follow one another without else, because each stage sets e.stage to the next and
// falls through to it. Entered at "released", for example, it skips ReleaseBundle and shows the
// summary from the noted counts.
void EndOfBundle::run(BundleEnding e)
{
    // Fixed before e.stage changes: it tells whether this call started after the release itself,
    // which decides below whether the report offer may already have been made.
    const bool resumed = e.stage != "release";
    if (e.stage == "release") {
        const ReleaseOutcome outcome = mod_.release().ReleaseBundle(e.scope);
        if (!outcome.finished) {
            // The engine's box said why. The note stays, so the next start
            // (or the next Release) finishes the release.
            host_.ClearMainForm();
            host_.SetMnuStatus();
            host_.setBusy(false);
            setUserStatus(s_, "The release did not finish.");
            showMessageBox("The release did not finish.\r" + std::to_string(outcome.released) +
                               " abstracts rebundled as " + "\r" + outcome.names + "\r" +
                               std::to_string(outcome.remaining) +
                               " abstracts remain in-process.\rRelease again once the cause is mended; the next start "
                               "of Quarnel also finishes the release.",
                           std::string("Quarnel Release"), MsgButtons::OK, MsgIcon::Stop);
            return;
        }
        e.stage = "released";
        e.released = outcome.released;
        e.remaining = outcome.remaining;
        e.names = outcome.names;
        // From here a restart no longer calls ReleaseBundle for this ending; the counts and names
        // are saved with the stage so that the summary can still be shown.
        writeBundleEnding(noteFolder(), e);
        intakeCheckpoint("release-engine-done");
    }
    if (e.stage == "released") {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        shell::InProcessStore(s_).SaveReleasedStatus(true);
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
        // Held mode outweighs the request. With heldMode false, Release leads to "reports" and
        // Exit to "accumulate"; with heldMode true, both lead to "accumulate".
        e.stage = e.heldMode || requestAccumulatesOnly(e.request) ? "accumulate" : "reports";
        writeBundleEnding(noteFolder(), e);
        intakeCheckpoint("release-summary-seen");
    }
    if (e.stage == "reports") {
        // After a stop, the offer is made again unless the accumulation had
        // already emptied the edit results (it ends every offer).
        if (!resumed || anyEditResults(s_))
            host_.CheckForReportGen();
        else
            host_.AccumulateEditResults();
    } else if (e.stage == "accumulate") {
        host_.AccumulateEditResults();
    }
    finishedWhenAccumulated();
    setUserStatus(s_, "Abstracts released.");
}

// The note goes once the accumulation has emptied the edit results; one that
// did not finish (a report that could not be written, the tracking database
// out of reach: its box said so) leaves it for the next start, or the next
// bundle, to finish.
void EndOfBundle::finishedWhenAccumulated()
{
    if (!anyEditResults(s_))
        removeNote(noteFolder());
}

// Finishes an ending whose release is already over, without offering the reports again. Notes at
// "release" or "released" are left untouched, since those stages belong to run.
void EndOfBundle::accumulateLeftOver()
{
    const std::optional<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending || (ending->stage != "reports" && ending->stage != "accumulate"))
        return;
    host_.AccumulateEditResults();
    finishedWhenAccumulated();
}

// Ends a bundle that has nothing left in process without passing through a release. The note
// starts directly at "reports", so a stop during the offer is resumed there by run.
void EndOfBundle::offerReportsIfDone()
{
    if (s_.gHeldMode || mod_.release().AbstractsLeftInProcess())
        return;
    BundleEnding e;
    e.stage = "reports";
    e.bundleId = shell::InProcessStore(s_).GetActiveBundleID();
    writeBundleEnding(noteFolder(), e);
    host_.CheckForReportGen();
    finishedWhenAccumulated();
}

// True means that a note was found and acted on, not that the ending is finished; the note may
// still stand afterwards.
bool EndOfBundle::completePending()
{
    const std::optional<BundleEnding> ending = readBundleEnding(noteFolder());
    if (!ending)
        return false;
    run(*ending);
    return true;
}

// The order matters: aborts and dispositions cut short come first, then the take-in, its edits,
// the end of the bundle, and last any accumulation left over. If the take-in still cannot be
// completed, the later steps wait for another start.
void RecoverAtStart(shell::AppSession& s, EndOfBundle& end, const std::function<void()>& processTakenIn)
{
    const fs::path folder = inProcessFolder(s);
    // An abort cut short is finished first: the bundle it removes has
    // nothing more to finish.
    end.modSystem().abort().CompletePendingAbort();
    end.modSystem().dispositions().CompletePendingDispositions();
    if (readIntakeNote(folder)) {
        CompletePendingIntake(s);
        if (readIntakeNote(folder))
            return;
    }
    if (processingDue(folder) && processTakenIn)
        processTakenIn();
    end.completePending();
    // The accumulation works across both databases, so it is skipped unless both are open.
    if (s.gEditDB && s.gTrackDB)
        editruns::CompletePendingAccumulation(*s.gEditDB, *s.gTrackDB);
}

} // namespace quarnel::intake
