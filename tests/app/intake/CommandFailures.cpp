/*
 * Arms one chosen failure against a command of the running program, lets it strike at a counted
 * call, and afterwards puts everything back. Disk failures go through the fault layer, which does
 * its own counting; refused files and a lost server go through the crash point hook, which counts
 * database statements. The hook shares its counter, its struck flag and its links with the
 * CommandFailure through shared pointers, so `mend` can undo what the hook did. Boxes are told
 * apart as ordinary or not, and a tally adds up the outcomes by command name.
 */
#include "CommandFailures.h"

#include "AppSession.h"
#include "CrashPoints.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "Registrations.h"
#include "ReleaseFile.h"
#include "ServerDatabase.h"

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {

// The file it leads to lies outside the shared folder.
bool ordinaryBox(const MessageBoxRequest& b)
{
    // A box with any choice beyond a plain OK counts as a question; the report offer passes by its
    // text, whatever its buttons.
    if (b.buttons != MsgButtons::OK || b.text == kReportOffer)
        return true;
    for (const char* text : {"All the Abstracts have been disposed of.",
                             "There is no abstract in the Inprocess database to be processed.",
                             "There is no abstract in Held data base."})
        if (b.text == text)
            return true;
    // A box without a title never matches here. A release box that names the new bundle but opens
    // with "The release did not finish" is still not ordinary, so both text tests are needed.
    return b.title == std::optional<std::string>("Quarnel Release") &&
           b.text.find(" abstracts rebundled as ") != std::string::npos &&
           b.text.rfind("The release did not finish", 0) != 0;
}

// The file it leads to lies outside the shared folder.
LinkedSharedFile::LinkedSharedFile(const fs::path& f)
    : file(f), target(f.parent_path().parent_path() / (f.filename().string() + ".elsewhere"))
{
    // The status is that of the name itself, not of what a link leads to, so even a dangling link
    // is set aside. The rename must come first: create_symlink fails on a name already taken.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec)))
        fs::rename(file, file.string() + ".kept");
    // The temporary stream closes at the end of the statement, so the marker text is written out
    // before the link leads to it.
    std::ofstream(target, std::ios::binary) << "ELSEWHERE";
    fs::create_symlink(target, file);
}

// Nothing calls this on destruction: the struct has no destructor, so copies of it may come and go
// in a vector without disturbing the link.
void LinkedSharedFile::mend()
{
    std::error_code ec;
    const fs::path kept = file.string() + ".kept";
    if (!fs::is_symlink(fs::symlink_status(file, ec))) {
        // The program replaced the link whole (a file written under a
        // temporary name and renamed), from what it had read before the link
        // came: its file stands.
        fs::remove(kept, ec);
        return;
    }
    // Removing a link leaves its target alone, so `targetUntouched` can still be asked after
    // mending. Where no file was kept, the name simply becomes free again.
    fs::remove(file, ec);
    if (fs::exists(kept, ec))
        fs::rename(kept, file);
}

bool LinkedSharedFile::targetUntouched() const
{
    // A target that is missing or cannot be opened reads as empty and so counts as touched.
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) == "ELSEWHERE";
}

fs::path rejectedAbstractsFile(shell::AppSession& s) { return fs::path(s.gRejectedAbsDir) / "RejAbs.BUN"; }

const char* failureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::IoError: return "an I/O error";
    case FailureKind::DiskFull: return "a full disk";
    case FailureKind::RejectedFileRefused: return "RejAbs.BUN refused";
    case FailureKind::ReleaseFileRefused: return "the release file refused";
    case FailureKind::ServerLost: return "the server connection lost";
    }
    return "?";
}

namespace {

// The release files the abstracts at work would go into: those of their
// bundles, and of the bundle in work.
std::vector<fs::path> releaseFilesAtWork(shell::AppSession& s)
{
    // A set, so that a bundle that is both active and holds abstracts in process gives its file
    // once; two links on one name would set the first link aside as if it were the file.
    std::set<int32_t> bundles;
    if (const int32_t active = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID(); active > 0)
        bundles.insert(active);
    const std::vector<int32_t> ids = inprocess::InProcessTables(*s.gInProcessDB).ids();
    for (const auto& [id, bundle] : inprocess::Registrations(*s.gTrackDB).bundlesOf(std::set<int32_t>(ids.begin(), ids.end())))
        bundles.insert(bundle);
    std::vector<fs::path> files;
    for (int32_t b : bundles)
        files.push_back(fs::path(s.gQuarnedAbstractsDir) / release::releaseFileName(b));
    return files;
}

} // namespace

// An `at` below 1 is raised to 1, the first call, since the counters are compared after being
// raised from 0.
CommandFailure::CommandFailure(shell::AppSession& s, FailureKind kind, long at, bool lasting, unsigned files)
    : s_(s), kind_(kind), at_(at < 1 ? 1 : at), lasting_(lasting), files_(files)
{
    using namespace quarnel::test;
    switch (kind_) {
    case FailureKind::IoError:
        // Syncs count as calls here along with writes, whereas a full disk below strikes and
        // counts writes only.
        armFaults({files_, kWrite | kSync, at_, Fault::IoError, lasting_});
        break;
    case FailureKind::DiskFull:
        armFaults({files_, kWrite, at_, Fault::DiskFull, lasting_});
        break;
    case FailureKind::RejectedFileRefused:
    case FailureKind::ReleaseFileRefused: {
        // The paths are worked out while arming, so the hook itself needs no database query in the
        // middle of a statement. Bundles that come into work later are not covered.
        const std::vector<fs::path> refused = kind_ == FailureKind::RejectedFileRefused
                                                  ? std::vector<fs::path>{rejectedAbstractsFile(s_)}
                                                  : releaseFilesAtWork(s_);
        // The hook holds copies of the shared pointers, not `this`. With `at` 3, the first two
        // statements raise the counter to 1 and 2 and return; the third sets the flag and places
        // the links. After that the flag ends the test before the counter is touched.
        setCrashPointHook([n = at_, refused, statements = statements_, fired = fired_, links = links_](const CrashPoint& p) {
            if (!p.connection || *fired || ++*statements != n)
                return;
            *fired = true;
            for (const fs::path& f : refused)
                links->emplace_back(f);
        });
        break;
    }
    case FailureKind::ServerLost:
        // With any other provider nothing is armed, and `struck` stays false.
        if (s_.gTrackDB->provider() != DbProvider::PostgreSQL)
            break;
        away_ = std::make_shared<ServerAway>(*s_.gTrackDB);
        setCrashPointHook([n = at_, lasting = lasting_, statements = statements_, fired = fired_,
                           away = away_](const CrashPoint& p) {
            // Only statements on a PostgreSQL connection are counted, so work on the local
            // databases does not move the strike.
            if (!p.connection || p.connection->provider() != DbProvider::PostgreSQL || *fired || ++*statements != n)
                return;
            *fired = true;
            // The server goes away before the connection is cut, so it is already gone when the
            // program notices the loss.
            if (lasting)
                away->leave();
            cutServerConnection(*p.connection);
        });
        break;
    }
}

CommandFailure::~CommandFailure()
{
    // Restoring a file can throw, and an exception leaving a destructor would end the test
    // program. A caller who wants to see such an error calls `mend` itself.
    try {
        mend();
    } catch (...) {
    }
}

void CommandFailure::mend()
{
    if (mended_)
        return;
    // Set before the work, so a mend that throws half-way is not started again by the destructor.
    mended_ = true;
    // The fault layer keeps its own record of a strike, which is read before disarming. For the
    // disk kinds `struck` therefore turns true only once `mend` has run.
    if (kind_ == FailureKind::IoError || kind_ == FailureKind::DiskFull) {
        *fired_ = quarnel::test::faultsStruck() > 0;
        lastCall_ = quarnel::test::lastFaultCall();
        quarnel::test::disarmFaults();
    }
    // The hook goes first, so that no later statement can place links or cut the connection while
    // things are being restored.
    setCrashPointHook({});
    for (auto link = links_->rbegin(); link != links_->rend(); ++link)
        link->mend();
    if (away_)
        away_->back();
}

bool CommandFailure::struck() const { return *fired_; }

std::string CommandFailure::what() const
{
    std::ostringstream o;
    const bool disk = kind_ == FailureKind::IoError || kind_ == FailureKind::DiskFull;
    o << failureKindName(kind_) << (lasting_ ? " (lasting)" : "") << " at " << (disk ? "write " : "statement ") << at_;
    if (disk) {
        std::string names;
        for (const auto& [mask, name] : {std::pair{quarnel::test::kInProcessFile, "the store"},
                                         std::pair{quarnel::test::kEditsFile, "the edits database"},
                                         std::pair{quarnel::test::kTrackingFile, "the tracking file"}})
            if (files_ & mask)
                names += (names.empty() ? "" : ", ") + std::string(name);
        o << " of " << names;
        if (*fired_)
            o << ", the last one counted a " << lastCall_;
    }
    // Said only after mending, because until then the strike may still come.
    if (!*fired_ && mended_)
        o << ", which the command never reached";
    return o.str();
}

void FailureTally::add(const std::string& command, bool struck, bool told, bool ended)
{
    // The first failure of a command creates its counts at zero; each flag then adds 0 or 1.
    Counts& c = counts_[command];
    ++c.armed;
    c.struck += struck;
    c.told += told;
    c.ended += ended;
}

std::string FailureTally::text() const
{
    std::ostringstream o;
    o << "failures armed / struck / told in a box / ending the program, by command:\n";
    for (const auto& [command, c] : counts_)
        o << "  " << command << ": " << c.armed << " / " << c.struck << " / " << c.told << " / " << c.ended << "\n";
    return o.str();
}

} // namespace quarnel::intake::test
