#include "DispositionCommands.h"

#include "AtomicWrite.h"
#include "BundleAbort.h"
#include "ComError.h"
#include "DispositionRun.h"
#include "EndOfBundle.h"
#include "ErrorReporter.h"
#include "FileNameText.h"
#include "InProcessState.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "OpenFolder.h"
#include "PlainFile.h"
#include "Registrations.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "clsUser.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace quarnel::disposition {

namespace {

constexpr const char* kTitle = "Quarnel";

MsgResult ask(const std::string& text, MsgButtons buttons, MsgIcon icon = MsgIcon::None)
{
    return showMessageBox(text, std::string(kTitle), buttons, icon);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::optional<fs::path> findCaseBlind(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec))
        return folder / name;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && lower(e.path().filename().string()) == lower(name))
            return e.path();
    return std::nullopt;
}

namespace {

std::string sevenDigits(int32_t id)
{
    std::string digits = std::to_string(id);
    if (digits.size() < 7)
        digits.insert(0, 7 - digits.size(), '0');
    return digits;
}

fs::path userFolder(const std::string& own, const std::string& system)
{
    return fs::path(own.empty() ? system : own);
}

} // namespace

std::string removeFiledCopies(const shell::SessionFolders& folders, const shell::SessionObjects& objects,
                              int32_t bundleId)
{
    std::string left;
    const std::string digits = sevenDigits(bundleId);
    const fs::path accepted =
        userFolder(objects.gCurrentUser ? objects.gCurrentUser->AccBunDir() : "", folders.gAcceptedBundleDir);
    const fs::path archive =
        userFolder(objects.gCurrentUser ? objects.gCurrentUser->ArchBunDir() : "", folders.gArchiveBundleDir);
    for (const auto& [folder, name, kind] :
         {std::tuple(accepted, "A" + digits + ".BUN", &workingfolders::kAccepted),
          std::tuple(archive, "Z" + digits + ".BUN", &workingfolders::kArchive)})
        try {
            // Only in the installation's working folder (OpenFolder.h): a
            // folder refused is left as it is.
            const OpenFolder open = openWorkingFolder(folders.gAppPath, folder, *kind);
            const std::optional<fs::path> copy = findCaseBlind(open.through(), name);
            if (copy && ::unlinkat(open.fd(), copy->filename().c_str(), 0) != 0 && errno != ENOENT) {
                const std::string why = std::strerror(errno);
                left += (left.empty() ? "" : ", ") + (open.path() / copy->filename()).string() + " (" + why + ")";
            }
        } catch (const std::system_error&) {
        }
    return left;
}

std::string abortedCopiesLeftText(int32_t bundleId, const std::string& left)
{
    return "Bundle " + std::to_string(bundleId) + " was aborted, but a copy of it filed at its take-in could not be "
           "removed: " + left + ".\rHave it removed: it holds a bundle no longer registered.";
}

namespace {

// The accepted copy holds each record in a slot of the A length plus two,
// the two bytes (the line end the bundle came with) written as blanks;
// without line ends the records would not divide the file's length. The
// accepted copy `accepted`, open as `fd`, is handed to `emit` a piece at a
// time as the put-back writes it.
void readAsPutBack(int fd, const fs::path& accepted, int32_t lengthA, const std::function<void(std::string_view)>& emit)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + accepted.string());
    const auto size = static_cast<uintmax_t>(st.st_size);
    const auto slot = static_cast<size_t>(lengthA) + 2;
    bool slots = lengthA > 0 && size > 0 && size % slot == 0;
    if (slots) {
        std::string record(slot, '\0');
        while (slots && readUpTo(fd, record.data(), slot, accepted) == slot)
            slots = record[slot - 2] == ' ' && record[slot - 1] == ' ';
        if (::lseek(fd, 0, SEEK_SET) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot read " + accepted.string());
    }
    std::string buffer(slots ? slot : 1 << 20, '\0');
    for (size_t n; (n = readUpTo(fd, buffer.data(), buffer.size(), accepted)) > 0;) {
        if (slots && n == slot) {
            buffer[slot - 2] = '\r';
            buffer[slot - 1] = '\n';
        }
        emit(std::string_view(buffer.data(), n));
    }
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

} // namespace

// The copy read is the plain file the accepted-bundle folder holds under its
// name (a folder the group writes), never a link's target.
fs::path putBackBundle(const fs::path& installation, const fs::path& accepted, const fs::path& target, int32_t lengthA,
                       const std::optional<FileIdentity>& replacing, const PutBackNameTaken& nameTaken)
{
    const OpenFolder from = openWorkingFolder(installation, accepted.parent_path(), workingfolders::kAccepted);
    const OpenFolder to = openWorkingFolder(installation, target.parent_path(), workingfolders::kRaw);
    const int fd = openPlainFileForReading(from, accepted.filename().string(), SecondNames::OnlyWhereTheFolderGroupReads);
    const Closer closer{fd};
    try {
        AtomicFileWriter out(to.through(target.filename().string()));
        readAsPutBack(fd, accepted, lengthA, [&](std::string_view piece) { out.write(piece); });
        intakeCheckpoint("abort-put-back-written");
        // The raw folder is shared: whatever has come under the name since
        // it was chosen stays as it is (but the file chosen to be replaced).
        std::string name = target.filename().string();
        std::optional<FileIdentity> over = replacing;
        for (;;) {
            const bool placed = out.commitBy([&](const fs::path& temporary) {
                const std::string written = temporary.filename().string();
                const int result = over ? renameReplacingOnly(to, written, name, *over)
                                        : renameWithoutReplacing(to, written, to, name);
                if (result != 0 && result != EEXIST && result != EOPNOTSUPP)
                    throw std::system_error(result, std::generic_category(),
                                            "cannot write " + (to.path() / name).string() + ": putting it in place");
                return result == 0;
            });
            if (placed)
                return target.parent_path() / name;
            struct stat standing {};
            if (::fstatat(to.fd(), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone again meanwhile: the name is tried once more, replacing nothing.
                over.reset();
                continue;
            }
            if (!nameTaken)
                throw std::system_error(EEXIST, std::generic_category(),
                                        "cannot write " + (to.path() / name).string() +
                                            ": another file has come under that name");
            name = nameTaken(to, name, standing);
            over.reset();
        }
    } catch (...) {
        to.rethrowNamed();
    }
}

bool putBackStandsAt(const fs::path& installation, const fs::path& accepted, const fs::path& target, int32_t lengthA)
{
    // Nothing is back in a folder that is gone or refused now.
    std::optional<OpenFolder> to;
    try {
        to.emplace(openWorkingFolder(installation, target.parent_path(), workingfolders::kRaw));
    } catch (const WorkingFolderRefused&) {
        return false;
    }
    const int there = ::openat(to->fd(), target.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (there < 0)
        return false;
    const Closer thereCloser{there};
    const OpenFolder from = openWorkingFolder(installation, accepted.parent_path(), workingfolders::kAccepted);
    const int fd = openPlainFileForReading(from, accepted.filename().string(), SecondNames::OnlyWhereTheFolderGroupReads);
    const Closer closer{fd};
    struct stat copy {}, standing {};
    if (::fstat(fd, &copy) != 0 || ::fstat(there, &standing) != 0 || !S_ISREG(standing.st_mode) ||
        standing.st_size != copy.st_size)
        return false;
    // Line ends put back keep the length: the bytes tell.
    bool same = true;
    std::string read;
    readAsPutBack(fd, accepted, lengthA, [&](std::string_view piece) {
        if (!same)
            return;
        read.resize(piece.size());
        same = readUpTo(there, read.data(), read.size(), target) == piece.size() && read == piece;
    });
    char more = 0;
    return same && readUpTo(there, &more, 1, target) == 0;
}

DispositionCommands::DispositionCommands(shell::SessionStores& stores, shell::SessionFolders& folders,
                                         shell::InProcessState& inProcess, shell::SessionObjects& objects,
                                         DispositionRoutines& routines, DispositionView& view)
    : stores_(stores), folders_(folders), inProcess_(inProcess), objects_(objects), r_(routines), view_(view)
{
}

bool DispositionCommands::reopenTrackingDb(const std::string& notDone)
{
    if (!stores_.gTrackDB || stores_.gTrackDB->connectionString().empty())
        return true;
    try {
        // One that cannot be opened again stays as it was, for every other
        // command (a server's session a stop ended is made again by the
        // next statement, once the server is back).
        stores_.gTrackDB->reopen();
        return true;
    } catch (const std::exception& e) {
        int32_t number = 0;
        ask("The tracking database cannot be reached, so " + notDone +
                "; nothing was changed. Try again once it can be reached.\r\n(" + shell::describeFailure(e, number) +
                ")",
            MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
}

bool DispositionCommands::fillUserList(const std::string& notDone)
{
    try {
        view_.FillUserList();
        return true;
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        const std::string advice = adviceFor(e);
        ask("The list of users could not be read from the tracking database, so " + notDone +
                "; nothing was changed.\r\n(" + failureCause(e) + ")" + (advice.empty() ? "" : "\r\n" + advice),
            MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
}

void DispositionCommands::hold() { trapped([this] { holdCurrent(); }); }
void DispositionCommands::markForRelease() { trapped([this] { markCurrent(); }); }
void DispositionCommands::reject() { trapped([this] { rejectCurrent(); }); }

void DispositionCommands::trapped(const std::function<void()>& command)
{
    try {
        command();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(e, number);
        ask("Error occurred in cmdHeldAbsClick event.\r\n" + description + " (" + std::to_string(number) + ")",
            MsgButtons::OK, MsgIcon::Stop);
    }
}

void DispositionCommands::holdCurrent()
{
    if (r_.IsInProcessEmpty()) {
        if (ask("Do you want to release the bundle?", MsgButtons::OKCancel) != MsgResult::OK)
            return;
        holdAllRequested_ = true;
    } else {
        holdAllRequested_ = false;
    }
    if (!fillUserList(holdAllRequested_ ? "no abstract was held" : "the abstract was not held"))
        return;
    view_.showUserPanel(true);
    view_.RefreshTab();
}

void DispositionCommands::markCurrent()
{
    if (ask("Do you want to release this abstract inspite of " + std::to_string(view_.errorListCount()) +
                " error(s) in it.",
            MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return;
    if (!r_.ReleaseAbstract()) {
        // Refused or failed (its box said so): the counts as the stores now
        // stand, which a failure may have left out of step until the next
        // command.
        view_.RefreshTab();
        return;
    }
    // The counts follow the store at once: the next abstract may bring a box
    // of its own before it is shown.
    view_.RefreshTab();
    if (view_.ShowNextAbstract())
        view_.RefreshTab();
}

void DispositionCommands::rejectCurrent()
{
    if (!r_.IsInProcessEmpty()) {
        if (!r_.TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "")) {
            view_.RefreshTab();
            return;
        }
        view_.RefreshTab();
        if (view_.ShowNextAbstract())
            view_.RefreshTab();
        return;
    }
    if (ask("Do you want to release the bundle?", MsgButtons::OKCancel) != MsgResult::OK) {
        view_.RefreshTab();
        return;
    }
    view_.ShowNextAbstract();
}

void DispositionCommands::usersOk()
{
    try {
        if (!reopenTrackingDb("the hold was not made"))
            return;
        const std::string user = view_.selectedUser();
        if (user.empty()) {
            ask("Select the user for whom you want to hold the abstract.", MsgButtons::OK, MsgIcon::Information);
            return;
        }
        if (holdAllRequested_) {
            if (ask("All in-process abstracts will be held for " + user + " and the bundle released",
                    MsgButtons::OKCancel) != MsgResult::OK)
                return;
            if (!r_.HoldAllAbstracts(user)) {
                view_.showUserPanel(false);
                view_.RefreshTab();
                return;
            }
            r_.ReleaseBundle(ReleaseRequest::HoldAll);
            view_.showUserPanel(false);
            return;
        }
        if (!r_.TempHoldAbstract(inprocess::SetAsideStatus::Held, user)) {
            view_.RefreshTab();
            return;
        }
        view_.RefreshTab();
        if (view_.ShowNextAbstract()) {
            view_.showUserPanel(false);
            view_.RefreshTab();
        }
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception& e) {
        int32_t number = 0;
        const std::string description = shell::describeFailure(e, number);
        ask("Error occurred trying to hold abstract.\r\nError: " + description + " (" + std::to_string(number) + ")",
            MsgButtons::OK, MsgIcon::Stop);
    }
}

void DispositionCommands::usersCancel() { view_.showUserPanel(false); }

void DispositionCommands::holdAll()
{
    if (!r_.IsInProcessEmpty()) {
        if (!fillUserList("no abstract was held")) {
            view_.SetDisTabStatus();
            return;
        }
        holdAllRequested_ = true;
        view_.showUserPanel(true);
    } else {
        // The answer changes nothing: with no abstract left there is none to hold.
        ask("Are you ready for release", MsgButtons::OKCancel);
    }
    view_.SetDisTabStatus();
}

void DispositionCommands::markAll()
{
    r_.ReleaseAllAbstract();
    view_.SetDisTabStatus();
}

void DispositionCommands::rejectAll()
{
    if (ask("All in-process abstracts will be rejected and the bundle released.", MsgButtons::OKCancel) !=
        MsgResult::OK)
        return;
    if (r_.RejectAllAbstracts())
        r_.ReleaseBundle(ReleaseRequest::RejectAll);
    view_.SetDisTabStatus();
}

void DispositionCommands::takeBack(inprocess::SetAsideStatus status)
{
    // Refused (its box said why), the command does nothing more: what it
    // finished first may already have ended the bundle.
    if (!r_.UnHoldAllAbstracts(status)) {
        view_.RefreshTab();
        return;
    }
    // The abstracts taken back are in process again: with no current
    // position among them (every erring one had been set aside) the next
    // abstract is shown by the usual rule, never the end-of-bundle reports.
    if (view_.ShowAbstractAtCurrentPosition() || (!r_.IsInProcessEmpty() && view_.ShowNextAbstract())) {
        view_.SetMnuStatus();
        view_.showUserPanel(false);
        view_.RefreshTab();
        return;
    }
    view_.SetMnuStatus();
    if (!inProcess_.gHeldMode)
        r_.CheckForReportGen();
}

void DispositionCommands::takeBackHeld() { takeBack(inprocess::SetAsideStatus::Held); }
void DispositionCommands::takeBackRejected() { takeBack(inprocess::SetAsideStatus::Rejected); }

void DispositionCommands::unmarkAll()
{
    r_.UndoReleaseAllAbstract();
    view_.SetDisTabStatus();
}

namespace {

// What Release would have done now, as not done: the release under way
// finished, or the end of a bundle whose release is done (its summary, its
// reports, the accumulation of its edit results), else the release.
std::string releaseNotDone(const shell::SessionStores& stores)
{
    if (!stores.gInProcessDB)
        return "the bundle was not released";
    const NoteRead<BundleEnding> ending = readBundleEnding(inProcessFolder(stores));
    if (!ending.whole())
        return "the bundle was not released";
    const std::string released = "the end of the bundle was not finished: the bundle is released, and ";
    switch (ending->stage) {
    case EndStage::Release: return "the release under way was not finished";
    case EndStage::Released:
        return released + "its summary, its edit reports and the accumulation of its edit results wait";
    case EndStage::Reports: return released + "its edit reports and the accumulation of its edit results wait";
    case EndStage::Accumulate: return released + "the accumulation of its edit results waits";
    }
    return "the bundle was not released";
}

} // namespace

void DispositionCommands::release()
{
    if (ask("Are you sure you want to release the bundle?", MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
        return;
    if (reopenTrackingDb(releaseNotDone(stores_)))
        r_.ReleaseBundle(ReleaseRequest::Release);
}

void DispositionCommands::abort()
{
    if (!r_.allowsAbort()) {
        // Its gate may have finished first what a stopped command left:
        // the tab and the menus show the stores as they now stand.
        view_.RefreshTab();
        return;
    }
    if (!reopenTrackingDb("the bundle was not aborted"))
        return;
    const int32_t bundleId = r_.activeBundleId();
    std::string fileName;
    {
        const std::optional<Variant> registered = inprocess::Registrations(*stores_.gTrackDB).fileNameOf(bundleId);
        if (!registered) {
            showMessageBox("Can not find bundle registration information for BundleID = " + std::to_string(bundleId) +
                               "\r\nAbort can not proceed.",
                           std::string(" Quarnel"), MsgButtons::OK, MsgIcon::Stop);
            return;
        }
        fileName = registered->isNull() ? std::string() : fileNameFromText(registered->concatText());
    }
    const auto cut = fileName.find_last_of("\\/");
    if (cut != std::string::npos)
        fileName = fileName.substr(cut + 1);

    const fs::path acceptedFolder = objects_.gCurrentUser && !objects_.gCurrentUser->AccBunDir().empty()
                                        ? fs::path(objects_.gCurrentUser->AccBunDir())
                                        : fs::path(folders_.gAcceptedBundleDir);
    const std::string acceptedName = "A" + sevenDigits(bundleId) + ".Bun";
    // The accepted copy only in the installation's accepted bundle folder
    // (OpenFolder.h), refused by its name otherwise.
    std::optional<fs::path> accepted;
    try {
        const OpenFolder open = openWorkingFolder(folders_.gAppPath, acceptedFolder, workingfolders::kAccepted);
        if (const std::optional<fs::path> found = findCaseBlind(open.through(), acceptedName))
            accepted = acceptedFolder / found->filename();
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing()) {
            ask(e.what(), MsgButtons::OK, MsgIcon::Stop);
            return;
        }
    }
    if (!accepted) {
        ask("Can't find file " + (acceptedFolder / acceptedName).string() + " to copy. Abort can not proceed.",
            MsgButtons::OK, MsgIcon::Stop);
        return;
    }
    const fs::path rawFolder = objects_.gCurrentUser && !objects_.gCurrentUser->RawAbsDir().empty()
                                   ? fs::path(objects_.gCurrentUser->RawAbsDir())
                                   : fs::path(folders_.gRawAbstractsDir);
    // A name the file cannot be saved under (another account's file that
    // this account may not replace) is refused before anything is done,
    // and Save As asks again, until a name is given that it can be saved
    // under, or Cancel. A file that stands under the name is replaced only
    // when the registrar says so here (the dialog asks nothing of its own),
    // told whose it is: in a raw folder it may be a delivery not yet taken
    // in. The file replaced is that one, not whatever has its name by the
    // time the file is put back.
    std::optional<fs::path> target;
    std::optional<FileIdentity> replacing;
    for (fs::path folder = rawFolder;;) {
        try {
            target = view_.saveBundleAs(fileName, folder);
        } catch (const std::exception&) {
            return;
        }
        if (!target)
            return;
        folder = target->parent_path();
        const std::string why = putBackRefusal(notesInstallation(objects_), *target);
        if (!why.empty()) {
            ask("The bundle's file cannot be saved as " + target->string() + ". " + why +
                    "\r\nChoose another name for it.",
                MsgButtons::OK, MsgIcon::Exclamation);
            continue;
        }
        const std::optional<ReplacedByPutBack> replaced = fileReplacedByPutBack(notesInstallation(objects_), *target);
        if (!replaced)
            break;
        if (showMessageBox(replaced->question, std::string(kTitle), MsgButtons::YesNo, MsgIcon::Exclamation,
                           MsgResult::No) == MsgResult::Yes) {
            replacing = replaced->identity;
            break;
        }
    }
    try {
        view_.setBusy(true);
        // With the bundle back in the raw folder, its rows and its filed
        // copies go.
        r_.AbortBundle(bundleId, *accepted, *target, replacing);
        view_.setBusy(false);
        view_.setStatus("Ready.");
    } catch (const FatalReport&) {
        view_.setBusy(false);
        throw;
    } catch (const std::exception&) {
        view_.setBusy(false);
        shell::ReportError("frmMain", "cmdAbortClick", "Error in cmdAbort_Click", true);
    }
}

} // namespace quarnel::disposition
