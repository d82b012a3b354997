#include "BundleIntake.h"

#include "Accounts.h"
#include "Clock.h"
#include "ComError.h"
#include "DamagedNotes.h"
#include "DispositionRun.h"
#include "FileNameText.h"
#include "HeldRawFile.h"
#include "InProcessState.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "Connection.h"
#include "OpenFolder.h"
#include "Morvet.h"
#include "PlainFile.h"
#include "QuarnEngine.h"
#include "RawFolder.h"
#include "Registrations.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "ShellText.h"
#include "ShellUtilities.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

// The take-in writes and reads the dispositions' notes and runs their parts.
using namespace quarnel::disposition;

namespace {

class MorvetConversion : public BundleConversion {
public:
    int32_t get_record_type(const std::string& path) override { return ::get_record_type(path.c_str()); }
    int32_t get_file_version(const std::string& path) override { return ::get_file_version(path.c_str()); }
    int32_t set_output_size(int32_t length, int32_t kind, int32_t version) override
    {
        return ::set_output_size(length, kind, version);
    }
    int32_t convert_file_to_10(const std::string& in, const std::string& out) override
    {
        return ::convert_file_to_10(in.c_str(), out.c_str());
    }
};

void critical(const std::string& text) { showMessageBox(text, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop); }

// "mm/dd/yyyy" with a real calendar day; the typed text is checked as the
// masked box gives it.
bool parseDate(const std::string& text, std::chrono::year_month_day& out)
{
    const std::string t = vb::Trim(text);
    if (t.size() != 10 || t[2] != '/' || t[5] != '/')
        return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (t[i] < '0' || t[i] > '9')
            return false;
    const int m = std::stoi(t.substr(0, 2)), d = std::stoi(t.substr(3, 2)), y = std::stoi(t.substr(6, 4));
    out = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                      std::chrono::day{static_cast<unsigned>(d)}};
    return y >= 100 && out.ok();
}

// Whether the folder holds the name (anything but a folder: a link or a
// pipe under it is named and refused when it is opened).
bool existsWithName(const OpenFolder& folder, const std::string& name)
{
    for (const std::string& entry : folder.names())
        if (vb::UCase(entry) == vb::UCase(name)) {
            struct stat st {};
            return ::fstatat(folder.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
        }
    return false;
}

constexpr const char* kImportedByOtherUser =
    "#1-File has either been imported by other user or has been moved to the other folder. Click on refresh button "
    "and choose the other file #1";

void cmdOkErrorReport(const std::string& description, int32_t number, const std::string& after = {})
{
    critical("Error occurred in cmdOk_Click() event.\r\nError: " + description + "(" + std::to_string(number) + ")" +
             (after.empty() ? std::string() : "\r\n\r\n" + after));
}

// What a take-in whose bundle is filed kept when it stopped before all its
// abstracts were registered, and what completes it: Resume In-Process while
// abstracts of it are in the store (the main window offers it then), else
// Open New Bundle, which completes a take-in left unfinished before
// anything else.
std::string filedTakeInText(const std::string& raw, const std::string& registered, const std::string& stoppedBy,
                            const std::string& once, bool inStore)
{
    return "The take-in of " + raw + " did not finish: " + registered +
           ", and none of them is shown for editing until all are; " + raw +
           " is kept out of the raw folder until then, so that no one takes it in a second time.\r" + stoppedBy +
           once +
           (inStore ? ", choose Resume In-Process: it completes the take-in and runs the edits (so does the next "
                      "start of Quarnel)."
                    : ", choose Open New Bundle and press OK: the take-in is completed first (so it is by the next "
                      "start of Quarnel), and Resume In-Process then runs the edits.");
}

// Whether the store holds an abstract; false when it cannot be read.
bool anyInStore(shell::SessionStores& stores)
{
    try {
        return stores.gInProcessDB && inprocess::InProcessTables(*stores.gInProcessDB).count() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The bundle registered for the take-in a note describes: its id when the
// note has it, else one a registration committed without the program
// learning of it (a stop, or a server whose reply was lost), found by the
// file's name among the ids taken since the note was written; 0 for none.
int32_t registeredBundleOf(Connection& track, const IntakeNote& note, const std::string& user)
{
    if (note.bundleId > 0)
        return note.bundleId;
    // The name as registrations keep it, or as they kept it before; only the
    // registrar's own (a colleague may take in a file of that name meanwhile).
    const std::string name = fs::path(note.convertedPath).filename().string();
    return inprocess::Registrations(track).highestBundleIdNamed(note.lastBundleIdBefore, Variant(fileNameAsText(name)),
                                                                Variant(name), Variant(user));
}

std::string userOf(const shell::SessionObjects& objects)
{
    return objects.gCurrentUser ? objects.gCurrentUser->User() : std::string();
}

// Removes a registration that was never filed: no abstract of it exists.
void unregisterBundle(Connection& track, int32_t bundleId)
{
    retryWhileLocked([&] {
        Transaction tx(track);
        inprocess::Registrations registrations(track);
        if (registrations.abstractCount(bundleId) == 0)
            registrations.dropBundle(bundleId);
        tx.commit();
    });
}

void removeQuietly(const fs::path& p)
{
    std::error_code ec;
    if (!p.empty())
        fs::remove(p, ec);
}

// The archive of a bundle whose take-in stopped: its partial copies (the
// archive's own ".Z<id>.BUN.part", and the zip library's temporary files
// beside it), this account's own, and when the take-in is undone the
// archive itself. Only the take-in of that bundle writes them, and it is
// this registrar's, finished or undone now.
void removeArchiveOf(const OpenFolder& archiveFolder, int32_t bundleId, bool whole)
{
    const std::string name = "Z" + acceptedCopyName(bundleId).substr(1);
    const std::string partial = "." + name + ".part";
    for (const std::string& file : archiveFolder.names()) {
        const bool ofBundle = file == partial || file.rfind(partial + ".", 0) == 0 || (whole && file == name);
        struct stat st {};
        if (ofBundle && ::fstatat(archiveFolder.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(archiveFolder.fd(), file.c_str(), 0);
    }
}

// A filing folder of the engine's, as the installation's working folder
// (OpenFolder.h); nothing when it is refused or missing: nothing is looked
// at or removed where another account may have led it.
std::optional<OpenFolder> filingFolder(const std::string& installation, const std::string& folder,
                                       const WorkingFolderKind& kind)
{
    try {
        return openWorkingFolder(installation, folder, kind);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

constexpr std::string_view kConversionFolderPrefix = "temp.";

// The names of a take-in's own folders: "temp." (a conversion) or "temp1."
// (an extraction) and six random characters (makeFolderIn).
bool isTakeInFolderName(const std::string& name)
{
    for (std::string_view prefix : {std::string_view("temp1."), kConversionFolderPrefix})
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The raw folder an intake note names its files in (IntakeJournal.h: the
// raw file there, the converted copy in a take-in folder of it), opened as
// the take-in opens it (the raw folder's check), or why it is not used now:
// gone, another group's, a link in its place. The files are removed through
// it only, so that a link another account put in place of the raw folder,
// or of a part on its way, since the take-in leads no removal to a file of
// its choice; where it is refused nothing is done, and the start says so.
struct NotedRawFolder {
    std::optional<OpenFolder> open;
    std::string refused;   // what the refusal says of the folder
};

NotedRawFolder notedRawFolder(const std::string& installation, const IntakeNote& note)
{
    try {
        return {openWorkingFolder(installation, fs::path(note.rawPath).parent_path(), workingfolders::kRaw), {}};
    } catch (const WorkingFolderRefused& e) {
        // What it says of the folder, without what it says to do to use it
        // again: a folder given back as it says would hold the raw file.
        const std::string text = e.what();
        return {std::nullopt, text.substr(0, text.find(" " + std::string(workingfolders::kRaw.nothingDone)))};
    } catch (const std::system_error& e) {
        return {std::nullopt, e.what()};
    }
}

// The take-in's own folder of the converted copy `converted` (a note's),
// when it is one (an older take-in's copy sat in a shared "temp", which
// stays).
std::optional<std::string> takeInFolderOf(const fs::path& converted)
{
    const std::string folder = converted.parent_path().filename().string();
    if (folder.rfind(kConversionFolderPrefix, 0) != 0)
        return std::nullopt;
    return folder;
}

// The name of the folder of the converted copy `converted` (a note's).
std::string takeInFolderName(const fs::path& converted) { return converted.parent_path().filename().string(); }

// The take-in folder of the converted copy `converted`, opened through the
// raw folder `raw` without following a link in its place; none when it is
// not there.
std::optional<OpenFolder> openTakeInFolder(const OpenFolder& raw, const fs::path& converted)
{
    const std::string folder = takeInFolderName(converted);
    const int fd = ::openat(raw.fd(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return OpenFolder(fd, raw.path() / folder);
}

// Whether the converted copy a note names is in its folder, looked at
// through the raw folder; one that cannot be reached is not.
bool convertedCopyThere(const NotedRawFolder& raw, const IntakeNote& note)
{
    const fs::path converted(note.convertedPath);
    const std::optional<OpenFolder> takeIn = raw.open ? openTakeInFolder(*raw.open, converted) : std::nullopt;
    struct stat st {};
    return takeIn && ::fstatat(takeIn->fd(), converted.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The converted copy a note names, removed through the raw folder `raw`,
// and its folder when it is one a take-in made (takeInFolderOf).
void removeConverted(const OpenFolder& raw, const fs::path& converted)
{
    const std::optional<OpenFolder> takeIn = openTakeInFolder(raw, converted);
    if (!takeIn)
        return;
    ::unlinkat(takeIn->fd(), converted.filename().c_str(), 0);
    if (const std::optional<std::string> folder = takeInFolderOf(converted))
        ::unlinkat(raw.fd(), folder->c_str(), AT_REMOVEDIR);   // only when empty
}

// What a box says of a raw file left in the raw folder after its take-in:
// that it must not be taken in again, and why.
std::string notToBeTakenInAgain(const std::string& file, int32_t bundleId, const std::string& wherever)
{
    return file + " must not be taken in again" + wherever + ": its abstracts are registered as bundle " +
           std::to_string(bundleId) + " already, and would be registered twice. Have it removed";
}

// The box of a take-in finished at the start whose raw folder is not used
// now (`refused`): what was done of the take-in, and what is left there.
// Its raw file, held in the take-in's folder (or, for a take-in of an
// earlier version, in the raw folder itself), was not removed.
std::string completedTakeInLeftText(const IntakeNote& note, const fs::path& accepted, const std::string& refused)
{
    const fs::path raw(note.rawPath);
    const std::string file = raw.filename().string();
    const std::optional<std::string> takeIn = takeInFolderOf(note.convertedPath);
    const std::string takeInFolder = takeIn ? (raw.parent_path() / *takeIn).string() : std::string();
    const std::string done = "The take-in of " + file + ", which a stopped run left, has been completed: it was taken "
                             "in as bundle " + std::to_string(note.bundleId) + ", whose accepted copy is " +
                             accepted.string() + ".\r";
    if (note.rawHeld)
        return done + "The take-in's folder " + takeInFolder + ", which holds " + file + " as it was received, was " +
               "not removed. " + refused + " Nothing in it was read or removed.\r\r" +
               notToBeTakenInAgain(file + " in it", note.bundleId, "") + " with that folder, wherever it is now.";
    return done + "Its raw file " + raw.string() + " was not removed" +
           (takeIn ? ", nor the take-in's folder " + takeInFolder + " beside it" : "") + ". " + refused +
           " Nothing in it was read or removed.\r\r" + notToBeTakenInAgain(file, note.bundleId, ", wherever it is now") +
           (takeIn ? ", and the take-in's folder " + *takeIn + " that was beside it" : "") + ".";
}

// The box of a take-in an earlier version left, completed at the start: that
// version took in the file under its name in the raw folder without setting
// it apart, so what has that name now may be another delivery. It is left as
// it is, and the take-in says so should it be chosen again
// (BundlesRegisteredFrom).
std::string earlierTakeInLeftText(const IntakeNote& note, const fs::path& accepted)
{
    const fs::path raw(note.rawPath);
    const std::string file = raw.filename().string();
    return "The take-in of " + file + ", which a stopped run of an earlier version of Quarnel left, has been "
           "completed: it was taken in as bundle " + std::to_string(note.bundleId) + ", whose accepted copy is " +
           accepted.string() + ".\r" + raw.string() + " was left as it is: that version did not set the file it "
           "took in apart, so what has its name now may be a file that came since.\r\rIf it is the file taken in, " +
           notToBeTakenInAgain(file, note.bundleId, "") + " (should it be chosen, the take-in says so).";
}

// The box of a take-in that could not remove the raw file it held (`held`,
// in its take-in folder) once its bundle was filed and its abstracts
// registered (a failing disk): the file is out of the raw folder, so no one
// is offered it again, and the start removes it.
std::string heldFileLeftText(const fs::path& held, int32_t bundleId, const fs::path& accepted, const HeldRemoval& removal)
{
    const std::string file = held.filename().string();
    return file + " was taken in as bundle " + std::to_string(bundleId) + ", whose accepted copy is " +
           accepted.string() + ", but it could not be removed from " + held.parent_path().string() +
           ", where the take-in set it apart from the raw folder (" + std::strerror(removal.error) + ").\r\r" +
           (removal.marking == 0
                ? "It is no longer in the raw folder, so it is not offered again, and the next start of Quarnel "
                  "removes it."
                : "It is no longer in the raw folder, so it is not offered again; the take-in's note stays until "
                  "the next start of Quarnel removes both.");
}

// Another name the raw folder holds the file `name` under (a hard link):
// once `name` is taken in and removed, that name would still list it, to be
// taken in again. "" when there is none.
std::string secondNameIn(const OpenFolder& folder, const std::string& name)
{
    struct stat file {};
    if (::fstatat(folder.fd(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || file.st_nlink < 2)
        return {};
    for (const std::string& entry : folder.names()) {
        struct stat st {};
        if (entry != name && ::fstatat(folder.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return entry;
    }
    return {};
}

std::string secondNameText(const std::string& name, const std::string& other)
{
    const bool zip = isZipName(name);
    const std::string done = zip ? "unpacked" : "taken in";
    return name + " was not " + done + ": the raw folder holds the same file under a second name, " + other +
           ", which would still list it once " + name + " is " + done + ", and it would be " + done +
           " again.\r\nNothing was " + done + ". Have one of the two names removed, then choose the other.";
}

// The box of a raw file that is not taken in because it could not be taken
// out of the raw folder afterwards, and would be taken in again: `why`
// (whyNotRemovable) says what stands in the way.
std::string rawFileKeptText(const std::string& file, const std::string& why)
{
    return file + " was not taken in: once taken in, it must leave the raw folder, and you may not remove it "
                  "from there.\r\n" +
           why + "\r\nNothing was taken in, and " + file + " stays where it is. " + kOnceGivenToYou +
           ", take it in again.";
}

// The box of a raw file that could not be moved out of the raw folder into
// the take-in's own folder (HoldRefused): what failed, on which file, and
// what lets it be taken in. Nothing moved, and the take-in's folder is gone.
std::string holdRefusedText(const std::string& name, const HoldRefused& refused)
{
    const int error = refused.code().value();
    const fs::path raw = refused.file().parent_path();
    const std::string fix =
        error == EPERM || error == EACCES || error == EROFS
            ? "Ask your system administrator to let your account move files out of " + raw.string() +
                  " (the folder's rights for the installation's group, and on a network file system the server's "
                  "export of it), then take " + name + " in again."
            : "Once the cause is mended (a failing disk, a network file system out of reach), take " + name +
                  " in again.";
    return name + " was not taken in: it could not be moved out of the raw folder into the take-in's own folder " +
           refused.received().string() + ", where a take-in keeps the file it takes in from other registrars.\r\n"
           "What failed: the move of " + refused.file().string() + " (" + std::strerror(error) + ").\r\n"
           "Nothing was taken in, " + name + " stays where it is in the raw folder, and the take-in's folder was "
           "removed. " + fix;
}

// A take-in folder (`name`, in the raw folder `raw`) that is there but that
// this account cannot open: another account's, closed to every other (a
// registrar's who left, whose user this account took over); none when it
// is not there or opens.
struct ClosedTakeInFolder {
    fs::path path;
    std::string owner;
    int error = 0;
};
std::optional<ClosedTakeInFolder> closedTakeInFolder(const OpenFolder& raw, const std::string& name)
{
    const int fd = ::openat(raw.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    struct stat st {};
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (::fstatat(raw.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return ClosedTakeInFolder{raw.path() / name, accountName(st.st_uid), error};
}

// The administrator's command that gives the folder `folder` to this
// account, on a line of its own.
std::string givenToThisAccount(const fs::path& folder)
{
    return ", as root:\r\n    " + shellCommand({"chown", "-R", accountName(::geteuid()), folder.string()});
}

// The box of a take-in the start cannot finish because its folder, which
// holds the raw file out of the raw folder, is closed to this account
// (`closed`). Not filed: nothing of it was taken in, and its note stays
// until the folder is given to this account (the next start then gives the
// file back). Filed: its records are registered, and the file must not be
// taken in again; the note goes, and the box says what to remove.
std::string closedTakeInFolderText(const IntakeNote& note, const ClosedTakeInFolder& closed, bool filed,
                                   const fs::path& accepted)
{
    const std::string file = fs::path(note.rawPath).filename().string();
    const std::string where = "The take-in of " + file + ", which a stopped run left, could not be finished: its "
                              "folder " + closed.path.string() + ", which holds " + file + " as it was received (in "
                              "its folder " + kReceivedFolder + "), out of the raw folder " +
                              fs::path(note.rawPath).parent_path().string() + ", belongs to the account " +
                              closed.owner + " and is closed to your account " + accountName(::geteuid()) + " (" +
                              std::strerror(closed.error) + ").\r\r";
    if (filed)
        return where + file + " was taken in as bundle " + std::to_string(note.bundleId) + ", whose accepted copy "
               "is " + accepted.string() + "; its take-in is complete. " +
               notToBeTakenInAgain(file + " in that folder", note.bundleId, "") + " with the folder, as root:\r\n    " +
               shellCommand({"rm", "-r", closed.path.string()});
    return where + "Nothing of " + file + " was taken in. Ask your system administrator to give the folder to your "
           "account" + givenToThisAccount(closed.path) + "\r\nThe next start of Quarnel then puts " + file +
           " back into the raw folder. Until then the take-in's note stays in your in-process folder, and Open New "
           "Bundle finishes this take-in before any other.";
}

// The box of a take-in undone at the start whose take-in folder (with the
// converted copy, and the raw file it held) is in a raw folder not used now
// (`refused`).
std::string undoneTakeInLeftText(const IntakeNote& note, const std::string& refused)
{
    const fs::path raw(note.rawPath);
    const std::string file = raw.filename().string();
    const std::optional<std::string> takeIn = takeInFolderOf(note.convertedPath);
    const std::string folder = takeIn ? (raw.parent_path() / *takeIn).string() : std::string();
    const std::string done = "The take-in of " + file + ", which a stopped run left, has been undone: nothing of it "
                             "was taken in.\r";
    if (note.rawHeld && takeIn)
        return done + "The take-in's folder " + folder + ", which holds " + file + " as it was received (in its folder " +
               kReceivedFolder + ") and a converted copy of it, was not removed. " + refused +
               " Nothing in it was read or removed.\r\rHave " + file + " moved from there back into the raw folder, "
               "and that folder removed, wherever it is now: " + file + " was not taken in, and may be taken in as any "
               "other file.";
    return done +
           (takeIn ? "The take-in's folder " + folder + ", which holds a converted copy of " + file + ", was not removed"
                   : "Its converted copy " + note.convertedPath + " was not removed") +
           ". " + refused + " Nothing in it was read or removed.\r\r" +
           (takeIn ? "Have that folder removed" : "Have that copy removed") + " wherever it is now. " + file +
           " itself was not taken in: it may be taken in as any other file.";
}

// The raw file of a rejected bundle (`name`, held in the take-in folder
// `work`), kept as received beside the rejected copy, in the rejected
// bundle folder as the installation's working folder (OpenFolder.h).
void keepRejectedRaw(const OpenFolder& work, const std::string& name, const std::string& installation,
                     const std::string& rejectedFolder)
{
    const std::optional<OpenFolder> received = heldFolderOf(work);
    if (!received)
        throw std::system_error(ENOENT, std::generic_category(), "cannot find " + heldPath(work, name).string());
    const OpenFolder rejected = openWorkingFolder(installation, rejectedFolder, workingfolders::kRejected);
    try {
        shell::RawFile(*received, name).moveTo(rejected.through(freeNameIn(rejected.through(), name + ".received")));
        ::unlinkat(work.fd(), kReceivedFolder, AT_REMOVEDIR);
    } catch (...) {
        rejected.rethrowNamed();
    }
}

// The folders the bundle engine files into, checked before anything is taken
// in, so that one refused stops the take-in by its name before the bundle is
// converted or registered (the engine checks them again as it files). A
// missing one is left for the filing to report, as it always was.
void checkFilingFolders(const std::string& installation, const QuarnEngine& engine)
{
    for (const auto& [folder, kind] : {std::pair(&engine.AccBunDir(), &workingfolders::kAccepted),
                                       std::pair(&engine.ArchBunDir(), &workingfolders::kArchive),
                                       std::pair(&engine.RejBunDir(), &workingfolders::kRejected)})
        try {
            openWorkingFolder(installation, *folder, *kind);
        } catch (const WorkingFolderRefused& e) {
            if (!e.missing())
                throw;
        }
}

// The first `length` bytes of the raw file (fewer when it is shorter, none
// when it cannot be read as the raw folder's own plain file: the take-in has
// said why then).
std::string rawFileHead(const fs::path& file, size_t length)
{
    std::string head(length, '\0');
    try {
        const int fd = openPlainFileForReading(file);
        const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
        ::close(fd);
        head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } catch (const PlainFileRefused&) {
        head.clear();
    }
    return head;
}

// The length without line end of a record of `type` ('A', 'C', 'I') and
// layout `version` ('6' to '9', 'A'); 0 for anything else.
int32_t recordLengthOf(char type, char version)
{
    const bool ten = version == 'A';
    if (!ten && (version < '6' || version > '9'))
        return 0;
    switch (type) {
    case 'A': return ten ? 6694 : 5966;
    case 'C': return ten ? 2644 : 1916;
    case 'I': return ten ? 1946 : 1525;
    default: return 0;
    }
}

uintmax_t fileSizeOrZero(const fs::path& p)
{
    std::error_code ec;
    const uintmax_t n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// About how many records a raw bundle holds, by the length its first
// record's type and layout give (line ends left out, so never fewer).
uintmax_t recordsIn(const fs::path& file)
{
    std::string head = rawFileHead(file, 19);
    if (head.size() < 19)
        return 0;
    const auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const int32_t length = recordLengthOf(up(head[0]), up(head[18]));
    return length > 0 ? fileSizeOrZero(file) / static_cast<uintmax_t>(length) : 0;
}

// Gives the raw file `name` held in the take-in folder `work` back to the
// raw folder `raw` (putBackAndSay: `sameAs` names the registered bundles
// that have its records, `asked` when the registrar was asked of them); a
// box says where it went when that is not its own name, or that it could
// not go back (the next start puts it back then).
void showPutBack(const OpenFolder& work, const OpenFolder& raw, const std::string& name,
                 const std::string& sameAs = {}, bool asked = false)
{
    if (const PutBack said = putBackAndSay(work, raw, name, sameAs, asked); !said.text.empty())
        showMessageBox(said.text, std::string("Quarnel"), MsgButtons::OK,
                       said.failed || !sameAs.empty() ? MsgIcon::Exclamation : MsgIcon::Information);
}

// A date and time as the tracking database keeps them ("yyyy-mm-dd
// hh:mm:ss"), shown as the program shows dates ("mm/dd/yyyy hh:mm"); any
// other text as it stands.
std::string registeredWhen(const Variant& stamp)
{
    const std::string t = stamp.isNull() ? std::string() : stamp.concatText();
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return t;
    return t.substr(5, 2) + "/" + t.substr(8, 2) + "/" + t.substr(0, 4) + (t.size() >= 16 ? t.substr(10, 6) : "");
}

// The bundles `before` named as the boxes name a registered bundle: its id,
// the file it was taken in from, when and by whom.
std::string registeredBundlesText(const std::vector<inprocess::Registrations::Registered>& before)
{
    const auto text = [](const Variant& v) { return v.isNull() ? std::string() : v.concatText(); };
    std::string bundles;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string user = text(before[i].abstractor), file = text(before[i].fileName);
        bundles += std::string(i == 0 ? "" : i + 1 == before.size() ? " and " : ", ") + "bundle " +
                   std::to_string(before[i].bundleId) + (file.empty() ? std::string() : " (" + file + ")") +
                   ", taken in on " + registeredWhen(before[i].timeStamp) + " by " +
                   (user.empty() ? std::string("an unknown user") : user);
    }
    return bundles;
}

// The question before a take-in of records registered already, from a file
// of whatever name: which bundles, when and by whom.
std::string takenInBeforeText(const std::string& name, const std::vector<inprocess::Registrations::Registered>& before)
{
    return name + " holds the same abstracts as " + registeredBundlesText(before) + ": it was taken in before. "
           "Taken in again, its abstracts would be registered, edited and released twice.\r\n\r\n"
           "Do you want to take it in again all the same? No leaves it in the raw folder as it is.";
}

// The registered bundles whose records the file `file` of `folder` holds:
// converted as a take-in converts it, into a folder of its own made in the
// raw folder `raw` (held while it is used), and compared with the
// registrations (BundlesRegisteredFrom). None when it cannot be told.
std::vector<inprocess::Registrations::Registered> bundlesWithRecordsOf(const OpenFolder& raw, const OpenFolder& folder,
                                                                       const std::string& file, QuarnEngine& engine,
                                                                       const NAACCRLayout& layout)
{
    try {
        const OpenFolder work = makeFolderIn(raw, std::string(kConversionFolderPrefix));
        ::flock(work.fd(), LOCK_EX | LOCK_NB);
        const struct RemoveAfter {
            const OpenFolder& raw;
            const OpenFolder& work;
            std::string name;
            ~RemoveAfter()
            {
                ::unlinkat(work.fd(), name.c_str(), 0);
                ::unlinkat(raw.fd(), work.path().filename().c_str(), AT_REMOVEDIR);
            }
        } removeAfter{raw, work, file};
        const std::unique_ptr<BundleConversion> conversion = morvetConversion();
        conversion->set_output_size(layout.RecordLength(vexRecordTypeA) + 2, 3, 'A');
        if (conversion->convert_file_to_10(folder.through(file).string(), work.through(file).string()) <= 0)
            return {};
        return engine.BundlesRegisteredFrom(work.through(file).string());
    } catch (const std::exception&) {
    }
    return {};
}

// Whether the file `name` of the raw folder `raw` (opened as `file`) holds
// the records of bundle `bundleId` (bundlesWithRecordsOf).
bool holdsBundle(const OpenFolder& raw, const shell::RawFile& file, int32_t bundleId, QuarnEngine& engine,
                 const NAACCRLayout& layout)
{
    const std::vector<inprocess::Registrations::Registered> same =
        bundlesWithRecordsOf(raw, raw, file.name(), engine, layout);
    return std::any_of(same.begin(), same.end(), [&](const auto& bundle) { return bundle.bundleId == bundleId; });
}

// The check of a file's records against the registered bundles that the
// start makes before it gives back what a stopped take-in or unpacking held;
// none where the session has no bundle engine.
SameRecords sameRecordsCheck(const shell::SessionObjects& objects)
{
    if (!objects.gBundleEngine || !objects.gNAACCRLayout)
        return {};
    QuarnEngine* engine = objects.gBundleEngine.get();
    const std::shared_ptr<NAACCRLayout> layout = objects.gNAACCRLayout;
    return [engine, layout](const OpenFolder& raw, const OpenFolder& folder, const std::string& file) {
        const std::vector<inprocess::Registrations::Registered> same =
            bundlesWithRecordsOf(raw, folder, file, *engine, *layout);
        return same.empty() ? std::string() : registeredBundlesText(same);
    };
}

// What a stopped take-in or unpacking held in its folder `left` (the file
// `file` of its folder "received") has of registered bundles, named as
// SameRecords names them: a raw file's records; an archive's, when every
// member it was inflated into in `left` holds registered records (a member
// cut short holds none). "" for none.
std::string heldSameAs(const OpenFolder& raw, const OpenFolder& left, const std::string& file, const SameRecords& sameAs)
{
    if (!sameAs)
        return {};
    if (!isZipName(file)) {
        const std::optional<OpenFolder> received = heldFolderOf(left);
        return received ? sameAs(raw, *received, file) : std::string();
    }
    std::string named;
    for (const std::string& member : left.names()) {
        struct stat st {};
        if (::fstatat(left.fd(), member.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string same = sameAs(raw, left, member);
        if (same.empty())
            return {};
        if (named.find(same) == std::string::npos)
            named += (named.empty() ? "" : "; and as ") + same;
    }
    return named;
}

} // namespace

std::string outputProblem(const fs::path& folder, const std::error_code& makingFolder, uintmax_t inputRecords)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "The folder " + folder.string() + " could not be made: " +
               (makingFolder ? makingFolder.message() : std::string("it is missing")) + ".";
    if (::access(folder.c_str(), W_OK) != 0)
        return "The folder " + folder.string() + " cannot be written: " + std::generic_category().message(errno) + ".";
    // Every converted record takes an A-length slot with its line end.
    const uintmax_t needed = inputRecords * (6694 + 2);
    const fs::space_info space = fs::space(folder, ec);
    if (!ec && space.available < needed)
        return "The disk of " + folder.string() + " is full (" + std::generic_category().message(ENOSPC) + "): " +
               std::to_string(space.available / 1024) + " KB free, about " + std::to_string(needed / 1024) +
               " KB needed.";
    return "The converted copy could not be written in " + folder.string() + ".";
}

std::string recordLengthProblem(const fs::path& file)
{
    const std::string head = rawFileHead(file, 8192);
    if (head.size() < 19)
        return {};
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    const char version = static_cast<char>(std::toupper(static_cast<unsigned char>(head[18])));
    const bool ten = version == 'A';
    const int32_t expected = recordLengthOf(type, version);
    if (expected == 0)
        return {};
    const size_t end = head.find_first_of("\r\n");
    if (end == std::string::npos)
        return {};   // without line ends the file length decides
    if (static_cast<int32_t>(end) == expected)
        return {};
    return "Problem with the input file:\r\nIts first record is " + std::to_string(end) +
           " characters long; a record of type " + std::string(1, type) + " of layout version " +
           (ten ? std::string("10") : std::string(1, version)) + " has " + std::to_string(expected) + ".";
}

TakeInFolderHold::TakeInFolderHold(const fs::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Held elsewhere already: nothing of ours to keep.
    }
}

TakeInFolderHold::~TakeInFolderHold()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void nameDepartedHeldDeliveries(const fs::path& installation, const std::vector<fs::path>& rawFolders,
                                const fs::path& inProcessFolder)
{
    struct stat inst {};
    if (::stat(installation.c_str(), &inst) != 0)
        return;
    // The one the take-in note names is the note's to name (CompletePendingIntake).
    const NoteRead<IntakeNote> note = readIntakeNote(inProcessFolder, installation);
    const fs::path noted = note.whole() ? fs::path(note->convertedPath).parent_path() : fs::path();
    const auto departed = [&inst](uid_t owner) {
        return owner != ::geteuid() && (!::getpwuid(owner) || !accountInGroup(owner, inst.st_gid));
    };
    std::string list, commands;
    for (const fs::path& raw : rawFolders)
        for (const HeldDelivery& held : heldDeliveriesIn(raw, departed)) {
            if (held.folder.lexically_normal() == noted.lexically_normal())
                continue;
            std::string files;
            for (const std::string& file : held.files)
                files += (files.empty() ? "" : ", ") + file;
            list += "\r\n" + held.folder.string() + " (the account " + accountName(held.owner) + "'s: " +
                    (held.closed == 0 ? "it holds " + files
                                      : "closed to your account (" + std::string(std::strerror(held.closed)) +
                                            "), it may hold one") +
                    ")";
            commands += "\r\n    " + shellCommand({"chown", "-R", accountName(::geteuid()), held.folder.string()});
        }
    if (list.empty())
        return;
    showMessageBox("The raw folder holds take-in folders of accounts that have left the installation (no longer of "
                   "its group " + groupName(inst.st_gid) + ", or gone), each with a delivery a stopped take-in of "
                   "theirs took out of the raw folder, where no registrar is offered it:" + list +
                       "\r\n\r\nNothing of them was read or changed. Ask your system administrator to give them to "
                       "your account, as root:" + commands +
                       "\r\nThe next start of Quarnel then puts each delivery back into its raw folder, to be taken "
                       "in as any other.",
                   std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
}

TakeInRecovery takeInRecovery(shell::SessionStores& stores, const shell::SessionFolders& folders,
                              shell::InProcessState& inProcess, shell::SessionObjects& objects,
                              std::function<void()> processTakenIn)
{
    TakeInRecovery steps;
    steps.completePending = [&stores, &inProcess, &objects] { CompletePendingIntake(stores, inProcess, objects); };
    // What a take-in stopped around its conversion or an extraction left in
    // the raw folder (health data, in a folder other accounts may share)
    // goes once no note names it.
    // Both the user's raw folder and the one Configure > Options keeps
    // for the installation (Quarnel.ini) are looked through: a take-in may
    // have worked from either.
    steps.removeLeftFolders = [&stores, &folders, &objects] {
        if (!objects.gCurrentUser)
            return;
        std::vector<fs::path> rawFolders;
        for (const std::string& raw : {objects.gCurrentUser->RawAbsDir(), folders.gRawAbstractsDir})
            if (!raw.empty() && std::find_if(rawFolders.begin(), rawFolders.end(), [&](const fs::path& seen) {
                                    return seen.lexically_normal() == fs::path(raw).lexically_normal();
                                }) == rawFolders.end())
                rawFolders.emplace_back(raw);
        for (const fs::path& raw : rawFolders)
            removeLeftTakeInFolders(folders.gAppPath, raw, inProcessFolder(stores), sameRecordsCheck(objects));
        nameDepartedHeldDeliveries(folders.gAppPath, rawFolders, inProcessFolder(stores));
    };
    steps.dropAbandonedRegistration = [&stores, &inProcess, &objects] {
        dropAbandonedRegistration(stores, inProcess, objects);
    };
    steps.processTakenIn = std::move(processTakenIn);
    return steps;
}

bool finishUnfinishedTakeIn(shell::SessionStores& stores, shell::InProcessState& inProcess,
                            shell::SessionObjects& objects, const std::function<void()>& setMnuStatus)
{
    const NoteRead<IntakeNote> before = readIntakeNote(inProcessFolder(stores), notesInstallation(objects));
    if (!before.whole())
        return false;
    CompletePendingIntake(stores, inProcess, objects);
    // Completed, its abstracts are in process: the menus offer them.
    if (setMnuStatus)
        setMnuStatus();
    // Completed, its abstracts are in process; not filed, it was undone.
    // Still standing, the engine's box said why.
    const std::string raw = fs::path(before->rawPath).filename().string();
    if (readIntakeNote(inProcessFolder(stores), notesInstallation(objects)).absent())
        showMessageBox(inprocess::InProcessTables(*stores.gInProcessDB).count() > 0
                           ? "The bundle taken in before (" + raw + ") was not finished; it has been finished now: "
                             "choose Resume In-Process to run its edits. Take in the next bundle once its abstracts "
                             "are done."
                           : "The bundle taken in before (" + raw + ") was not finished; what was begun of it has "
                             "been undone, so nothing of it was taken in, and its raw file is in the raw folder. "
                             "Choose the command again.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
    return true;
}

bool dropAbandonedRegistration(shell::SessionStores& stores, shell::InProcessState& inProcess,
                               shell::SessionObjects& objects)
{
    if (!stores.gTrackDB || !stores.gInProcessDB || !objects.gBundleEngine ||
        !readIntakeNote(inProcessFolder(stores), notesInstallation(objects)).absent())
        return false;
    // A batch of its left between the store and the tracking database is
    // settled first: one not registered leaves the store.
    if (!objects.gBundleEngine->CompleteTransfers())
        return false;
    try {
        inprocess::InProcessTables store(*stores.gInProcessDB);
        if (store.count() > 0 || store.setAsideCount() > 0)
            return false;
        const int32_t bundleId = shell::InProcessStore(stores, inProcess).GetActiveBundleID();
        if (bundleId < 1)
            return false;
        Connection& track = *stores.gTrackDB;
        inprocess::Registrations registrations(track);
        if (!registrations.registeredBy(bundleId, Variant(userOf(objects))) ||
            registrations.abstractCount(bundleId) != 0)
            return false;
        // Its filed copies first, then the registration: a stop in between
        // leaves the registration for the next start to drop.
        QuarnEngine& engine = *objects.gBundleEngine;
        const std::string installation = engine.InstallationFolder();
        if (const std::optional<OpenFolder> accepted =
                filingFolder(installation, engine.AccBunDir(), workingfolders::kAccepted))
            ::unlinkat(accepted->fd(), acceptedCopyName(bundleId).c_str(), 0);
        if (const std::optional<OpenFolder> archive =
                filingFolder(installation, engine.ArchBunDir(), workingfolders::kArchive))
            removeArchiveOf(*archive, bundleId, true);
        // Its block of numbers, if it took one, stays unused.
        inOneTransaction(*stores.gInProcessDB, [&] { store.forgetReservedBlock(); });
        unregisterBundle(track, bundleId);
        return true;
    } catch (const std::exception&) {
        // Out of reach now: the next start or take-in drops it.
        return false;
    }
}

int removeLeftTakeInFolders(const fs::path& installation, const fs::path& rawFolder, const fs::path& inProcessFolder,
                            const SameRecords& sameAs)
{
    const NoteRead<IntakeNote> note = readIntakeNote(inProcessFolder, installation);
    // A note that cannot be read may name any of them.
    if (note.damaged())
        return 0;
    const std::string named = note.whole() ? fs::path(note->convertedPath).parent_path().filename().string() : "";
    std::optional<OpenFolder> raw;
    std::vector<std::string> names;
    try {
        raw.emplace(shell::openRawFolder(installation, rawFolder));
        names = raw->names();
    } catch (const std::system_error&) {
        return 0;   // the take-in says why when the folder is used
    }
    int removed = 0;
    for (const std::string& name : names) {
        if (!isTakeInFolderName(name) || name == named)
            continue;
        // Only this account's own, and only one no take-in holds.
        const int fd = ::openat(raw->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const OpenFolder left(fd, raw->path() / name);
        if (left.status().st_uid != ::geteuid() || ::flock(left.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // What it took out of the raw folder and never registered (or
        // unpacked) goes back there first: a take-in's raw file, or an
        // extraction's archive not marked unpacked, once the members an
        // earlier version had placed are removed again; beside its name,
        // with a box, when its records are registered. An extraction whose
        // archive is marked unpacked, or gone, goes forward: its members
        // not in the raw folder go there. Where it cannot, the folder stays
        // as it is.
        const std::optional<OpenFolder> received = heldFolderOf(left);
        const bool archiveHeld = received && !received->names().empty();
        if (name.starts_with("temp1.") && archiveHeld)
            removePlacedMembers(*raw, left);
        LeftMembers members;
        if (name.starts_with("temp1.") && !archiveHeld)
            members = placeLeftMembers(*raw, left, sameAs);
        for (const std::string& text : members.said)
            showMessageBox(text, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        if (archiveHeld)
            for (const std::string& file : received->names())
                showPutBack(left, *raw, file, heldSameAs(*raw, left, file, sameAs));
        if (members.kept || (heldFolderOf(left) && !heldFolderOf(left)->names().empty()))
            continue;
        ::unlinkat(left.fd(), kReceivedFolder, AT_REMOVEDIR);   // empty: its archive unpacked and gone
        // One registered goes, with the rest: a take-in's folder holds files
        // only besides, the converted copy or the unpacked members, and
        // their temporary files.
        if (const std::optional<OpenFolder> registered = heldFolderOf(left, kRegisteredFolder)) {
            for (const std::string& file : registered->names())
                ::unlinkat(registered->fd(), file.c_str(), 0);
            ::unlinkat(left.fd(), kRegisteredFolder, AT_REMOVEDIR);
        }
        for (const std::string& file : left.names())
            ::unlinkat(left.fd(), file.c_str(), 0);
        removed += ::unlinkat(raw->fd(), name.c_str(), AT_REMOVEDIR) == 0 ? 1 : 0;
    }
    return removed;
}

std::string acceptedCopyName(int32_t bundleId)
{
    std::string digits = std::to_string(bundleId);
    if (digits.size() < 7)
        digits.insert(0, 7 - digits.size(), '0');
    return "A" + digits + ".BUN";
}

std::unique_ptr<BundleConversion> morvetConversion() { return std::make_unique<MorvetConversion>(); }



RejectReasons rejectReasonsOf(const std::string& failureReason, const clsBundle& b)
{
    RejectReasons r;
    size_t start = 0;
    while (start <= failureReason.size()) {
        const size_t bar = failureReason.find('|', start);
        const std::string key =
            failureReason.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (key == "size")
            r.size = true;
        else if (key == "reservepos")
            r.reservepos = true;
        else if (key == "recordtype")
            r.recordtype = true;
        else if (key == "version")
            r.version = true;
        else if (key == "registered")
            r.registered = true;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    r.recordTypeText = b.RecordType().empty() ? "Not Readable" : b.RecordType();
    r.abstractsText = b.NumberOfAbstracts() == 0 ? "Not Readable" : std::to_string(b.NumberOfAbstracts());
    r.versionText = b.Version().empty() ? "Not Readable" : b.Version();
    return r;
}

std::string conversionProblemText(int32_t result)
{
    std::string text = "Problem with the input file:\r\n";
    switch (result) {
    case 0: return text + "Can't open input file.";
    case -1: return text + "Input file has zero length.";
    case -2: return text + "Record appears shorter than Type I record.";
    case -3: return text + "Second record does not begin with same Record Type as first.";
    case -4: return text + "Record length does not evenly divide file length.";
    case -5: return text + "Can't convert between these versions.";
    case -6: return text + "Can't open output file.";
    default: return text;
    }
}

std::string rawFileProblemText(const PlainFileRefused& refused)
{
    return conversionProblemText(0) + "\r\n" + refused.what();
}

BundleIntake::BundleIntake(shell::SessionStores& stores, const shell::SessionFolders& folders,
                           shell::InProcessState& inProcess, shell::SessionObjects& objects, BundleSelectionView& view,
                           IntakeHooks hooks, BundleConversion* conversion)
    : stores_(stores), folders_(folders), inProcess_(inProcess), objects_(objects), view_(view),
      hooks_(std::move(hooks)), conversion_(conversion)
{
    if (!conversion_) {
        ownConversion_ = morvetConversion();
        conversion_ = ownConversion_.get();
    }
}

BundleIntake::~BundleIntake() = default;

bool BundleIntake::checkInputs()
{
    if (objects_.gCurrentUser)
        objects_.gCurrentUser->setStatus("Processing the Selected Bundle.");
    std::chrono::year_month_day typed{};
    const bool valid = parseDate(view_.dateText(), typed);
    gDoNotRelease_ = static_cast<int16_t>((view_.outOfState() ? 1 : 0) + (view_.va() ? 4 : 0));
    if (!valid) {
        critical("Please enter proper date in Date Bundle Received.\r\nFormat: mm/dd/yyyy, e.g. 10/14/1999");
        return false;
    }
    const auto today = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(quarnel::clock().now())};
    if (std::chrono::sys_days{typed} > std::chrono::sys_days{today}) {
        critical("Date can not be later than today. Please re-type the date.");
        return false;
    }
    const std::string t = vb::Trim(view_.dateText());
    gReceivedDate_ = t.size() == 10 ? t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 4) : view_.dateText();
    return true;
}

void BundleIntake::cmdOk_Click()
{
    const auto call = [](const auto& f, auto... args) {
        if (f)
            f(args...);
    };
    reached_ = TakeInReached::None;
    if (!damagedNotesAllow(inProcessFolder(stores_), NoteWork::TakeIn, notesInstallation(objects_)))
        return;
    // A take-in left unfinished in this run (its registration stopped) is
    // finished first, so that its note is never overwritten by another.
    if (finishUnfinishedTakeIn(stores_, inProcess_, objects_, hooks_.SetMnuStatus)) {
        view_.unloadWindow();
        return;
    }
    // What a take-in or an extraction of this account's that stopped took
    // out of the folder chosen, and never registered, is back in it first.
    if (!view_.listFolder().empty())
        removeLeftTakeInFolders(folders_.gAppPath, view_.listFolder(), inProcessFolder(stores_),
                                sameRecordsCheck(objects_));
    if (!checkInputs())
        return;
    call(hooks_.setBusy, true);
    call(hooks_.setEditorEnabled, false);
    // Every stop gives the pointer and the editor back.
    struct Restore {
        const IntakeHooks& h;
        ~Restore()
        {
            if (h.setBusy)
                h.setBusy(false);
            if (h.setEditorEnabled)
                h.setEditorEnabled(true);
        }
    } restore{hooks_};

    const std::string comments = view_.comments();
    const std::string source = vb::Trim(view_.sourceText());
    if (source.empty()) {
        critical("Please enter Source of Bundle.");
        return;
    }
    const std::string name = view_.chosenName();
    // The raw folder, opened once and checked (RawFolder.h); every file of
    // it is reached through it from here on.
    std::optional<OpenFolder> rawFolder;
    std::unique_ptr<shell::RawFile> held;
    // A library's message about a path through the open folder names the
    // folder itself.
    const auto named = [&](const std::string& text) { return rawFolder ? rawFolder->named(text) : text; };
    try {
        if (objects_.gBundleEngine)
            checkFilingFolders(folders_.gAppPath, *objects_.gBundleEngine);
        if (view_.driveA() && !name.empty()) {
            const fs::path raw = objects_.gCurrentUser ? objects_.gCurrentUser->RawAbsDir() : folders_.gRawAbstractsDir;
            rawFolder.emplace(shell::openRawFolder(folders_.gAppPath, raw));
            shell::copyIntoFolder(fs::path(view_.listFolder()) / name, *rawFolder, name);
            view_.setListFolder(raw.string());
        } else {
            rawFolder.emplace(shell::openRawFolder(folders_.gAppPath, view_.listFolder()));
        }
        if (name.empty() || !existsWithName(*rawFolder, name)) {
            showMessageBox(kImportedByOtherUser, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
            return;
        }
        held = std::make_unique<shell::RawFile>(*rawFolder, name);
        if (const std::string other = secondNameIn(*rawFolder, name); !other.empty()) {
            critical(secondNameText(name, other));
            if (objects_.gCurrentUser)
                objects_.gCurrentUser->setStatus("");
            return;
        }
        const UnzipResult unzipped = UnzipIfZipped(*rawFolder, name, unzipLimits);
        if (unzipped.outcome == UnzipOutcome::Gone) {
            showMessageBox(kImportedByOtherUser, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
            return;
        }
        if (unzipped.outcome == UnzipOutcome::Unpacked) {
            showMessageBox(" Selected file has been unzipped. Please select one of the files from the list box.",
                           std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
            // Unpacked, but the archive could not be removed where it was
            // set apart: said, and the start removes it.
            if (!unzipped.problem.empty())
                showMessageBox(unzipped.problem, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
            view_.showRawFolder();
            return;
        }
        if (unzipped.outcome == UnzipOutcome::Refused) {
            critical(unzipped.problem);
            return;
        }
        if (!shell::CheckReadOnly(rawFolder->through(name))) {
            view_.unloadWindow();
            return;
        }
    } catch (const shell::RawFolderRefused& e) {
        // No such folder: as for a file that is gone.
        if (e.missing() && !view_.driveA())
            showMessageBox(kImportedByOtherUser, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
        else
            critical(e.what());
        if (objects_.gCurrentUser)
            objects_.gCurrentUser->setStatus("");
        return;
    } catch (const PlainFileRefused& e) {
        critical(rawFileProblemText(e));
        if (objects_.gCurrentUser)
            objects_.gCurrentUser->setStatus("");
        return;
    } catch (const WorkingFolderRefused& e) {
        critical(e.what());
        if (objects_.gCurrentUser)
            objects_.gCurrentUser->setStatus("");
        return;
    } catch (const ComError& e) {
        cmdOkErrorReport(named(e.description()), e.number());
        return;
    } catch (const std::system_error& e) {
        cmdOkErrorReport(named(e.what()), e.code().value());
        return;
    }

    try {
        const auto stop = [&](const std::string& text) {
            critical(text);
            if (objects_.gCurrentUser)
                objects_.gCurrentUser->setStatus("");
        };
        // The converted copy is written into a folder this take-in makes
        // (never a "temp" that is there already, which another account may
        // have put in a shared raw folder as a link); it goes once empty.
        std::optional<OpenFolder> made;
        try {
            made.emplace(makeFolderIn(*rawFolder, std::string(kConversionFolderPrefix)));
        } catch (const std::system_error& e) {
            stop(conversionProblemText(-6) + "\r\nThe folder for the converted copy could not be made in " +
                 rawFolder->path().string() + ": " + e.code().message() + ".");
            return;
        }
        const OpenFolder& work = *made;
        const struct RemoveWhenEmpty {
            const OpenFolder& raw;
            std::string name;
            ~RemoveWhenEmpty() { ::unlinkat(raw.fd(), name.c_str(), AT_REMOVEDIR); }
        } removeWhenEmpty{*rawFolder, work.path().filename().string()};
        // A file that cannot leave the raw folder once taken in would be
        // listed and taken in again: refused before anything is done.
        if (const std::string why = whyNotRemovable(*rawFolder, name); !why.empty()) {
            stop(rawFileKeptText(name, why));
            return;
        }
        // Held while the take-in uses it (removeLeftTakeInFolders).
        ::flock(work.fd(), LOCK_EX | LOCK_NB);
        // Noted before the file leaves the raw folder: a stop anywhere from
        // here leaves the note that names it (the next start gives it back),
        // or nothing moved.
        const fs::path notes = inProcessFolder(stores_);
        IntakeNote note = beginTakeIn(*rawFolder, name, work);
        // A take-in that ends before it is under way (the file gone, refused,
        // or not to be taken in) removes its note once the file is back in the
        // raw folder (HeldUntilFiled, below, gives it back first). A note that
        // names a file still held, or one left by an error (whose report says
        // what undoes it), stands for the next start.
        struct NoteUntilUnderWay {
            const fs::path& notes;
            const OpenFolder& work;
            const std::string& name;
            bool handedOver = false;
            ~NoteUntilUnderWay()
            {
                struct stat st {};
                const std::optional<OpenFolder> received = heldFolderOf(work);
                if (handedOver || std::uncaught_exceptions() > 0 ||
                    (received && ::fstatat(received->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0))
                    return;
                try {
                    if (const int error = removeIntakeNote(notes); error != 0)
                        showMessageBox(noteLeftText(notes, NoteKind::Intake, error,
                                                    "Nothing of " + name +
                                                        " was taken in: the next start of Quarnel removes the note."),
                                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
                } catch (...) {
                }
            }
        } noteUntilUnderWay{notes, work, name};
        // Taken out of the raw folder before anything is converted or
        // registered: of two registrars who chose it, one alone takes it in,
        // and from here on the take-in acts on the file it holds, never on
        // whatever comes under its name in the raw folder.
        HoldOutcome holding = HoldOutcome::Gone;
        try {
            holding = holdRawFile(*rawFolder, name, held->status(), work);
        } catch (const HoldRefused& e) {
            stop(holdRefusedText(name, e));
            return;
        }
        intakeCheckpoint("intake-held");
        if (holding == HoldOutcome::Gone) {
            showMessageBox(kImportedByOtherUser, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
            return;
        }
        if (holding == HoldOutcome::Replaced) {
            stop(conversionProblemText(0) + "\r\n" + held->path().string() +
                 " was replaced by another file after it was chosen, so nothing was taken in. Choose it again.");
            return;
        }
        // Until its bundle is filed, every stop gives it back to the raw
        // folder (beside its name, should another file have come under it;
        // the box then says whose records it holds, when the registrar was
        // asked of them).
        std::string sameAs;
        const struct HeldUntilFiled {
            const OpenFolder& work;
            const OpenFolder& raw;
            const std::string& name;
            const TakeInReached& reached;
            const std::string& sameAs;
            ~HeldUntilFiled()
            {
                if (reached == TakeInReached::Filed || reached == TakeInReached::Registered)
                    return;
                try {
                    showPutBack(work, raw, name, sameAs, true);
                } catch (...) {
                }
            }
        } giveBack{work, *rawFolder, name, reached_, sameAs};
        // The raw file and the converted copy as they are named, and as the
        // conversion and the bundle engine reach them: through the open
        // folders.
        const fs::path raw = work.through(std::string(kReceivedFolder) + "/" + name);
        if (const std::string problem = recordLengthProblem(raw); !problem.empty()) {
            stop(problem);
            return;
        }
        const fs::path converted = work.through(name);
        conversion_->get_record_type(raw.string());
        conversion_->get_file_version(raw.string());
        conversion_->set_output_size(objects_.gNAACCRLayout->RecordLength(vexRecordTypeA) + 2, 3, 'A');
        const int32_t count = conversion_->convert_file_to_10(raw.string(), converted.string());
        if (count <= 0) {
            removeQuietly(converted);
            std::string text = conversionProblemText(count);
            if (count == -6)
                text += "\r\n" + work.named(outputProblem(work.through(), {}, recordsIn(raw)));
            if (count == 0) {
                // The file's name and why it could not be opened, when it
                // still cannot be.
                try {
                    ::close(openPlainFileForReading(raw));
                } catch (const PlainFileRefused& e) {
                    text = rawFileProblemText(e);
                }
            }
            stop(text);
            return;
        }
        // The same records taken in before, under whatever name (an earlier
        // version's take-in that left its file, a delivery sent twice, a
        // file put beside under a new name) go in again only on the
        // registrar's word.
        if (objects_.gBundleEngine) {
            const std::vector<inprocess::Registrations::Registered> before =
                objects_.gBundleEngine->BundlesRegisteredFrom(converted.string());
            if (!before.empty())
                sameAs = registeredBundlesText(before);
            if (!before.empty() &&
                showMessageBox(takenInBeforeText(name, before), std::string("Quarnel"), MsgButtons::YesNo,
                               MsgIcon::Exclamation, MsgResult::No) != MsgResult::Yes) {
                removeQuietly(converted);
                if (objects_.gCurrentUser)
                    objects_.gCurrentUser->setStatus("");
                return;
            }
        }
        try {
            noteUntilUnderWay.handedOver = true;
            takeIn(*rawFolder, name, work, converted, note);
        } catch (...) {
            // Stopped before anything was noted: nothing to undo, and the
            // converted copy goes while its folder is still held.
            if (reached_ == TakeInReached::Begun && readIntakeNote(inProcessFolder(stores_), notesInstallation(objects_)).absent())
                removeQuietly(converted);
            throw;
        }
    } catch (const FatalReport&) {
        throw;
    } catch (const ServerConnectionGone& e) {
        // What happened alone: the box says where the take-in stands.
        reportError(e.cause(), e.number());
    } catch (const ComError& e) {
        reportError(named(e.description()), e.number());
    } catch (const std::system_error& e) {
        reportError(named(e.what()), e.code().value());
    } catch (const std::exception& e) {
        reportError(named(e.what()), vb::ErrInvalidCall);
    }
}

void BundleIntake::reportError(const std::string& description, int32_t number)
{
    const std::string raw = takingIn_.filename().string();
    std::string after;
    switch (reached_) {
    case TakeInReached::None:
        break;
    case TakeInReached::Begun:
        after = "Nothing of " + raw + " was taken in, and it is back in the raw folder. Once the cause is mended, "
                "choose Open New Bundle and take it in again: what was begun of this take-in is undone first (so "
                "it is by the next start of Quarnel).";
        break;
    case TakeInReached::Filed:
        after = filedTakeInText(raw, "its bundle is registered and filed, but not all of its abstracts are registered",
                                "", "Once the cause is mended", anyInStore(stores_));
        break;
    case TakeInReached::Registered:
        after = "Every abstract of " + raw + " is registered and in your in-process store, but the take-in did not "
                "finish.\rOnce the cause is mended, choose Resume In-Process: it finishes what is left of the "
                "take-in (so does the next start of Quarnel).";
        break;
    }
    cmdOkErrorReport(description, number, after);
    if (reached_ != TakeInReached::None) {
        if (hooks_.SetMnuStatus)
            hooks_.SetMnuStatus();
        view_.unloadWindow();
    }
}

IntakeNote BundleIntake::beginTakeIn(const OpenFolder& rawFolder, const std::string& name, const OpenFolder& work)
{
    // A registration an earlier take-in left with no abstract and no note
    // goes before this take-in makes its own.
    dropAbandonedRegistration(stores_, inProcess_, objects_);
    reached_ = TakeInReached::Begun;
    takingIn_ = rawFolder.path() / name;
    IntakeNote note;
    note.stage = IntakeStage::Converted;
    note.rawPath = takingIn_.string();
    note.convertedPath = (work.path() / name).string();
    note.lastBundleIdBefore = inprocess::Registrations(*stores_.gTrackDB).highestBundleId();
    note.receivedDate = gReceivedDate_;
    note.doNotRelease = gDoNotRelease_;
    writeIntakeNote(inProcessFolder(stores_), note, notesInstallation(objects_));
    intakeCheckpoint("intake-noted");
    return note;
}

void BundleIntake::takeIn(const OpenFolder& rawFolder, const std::string& name, const OpenFolder& work,
                          const fs::path& converted, IntakeNote note)
{
    const fs::path notes = inProcessFolder(stores_);
    intakeCheckpoint("intake-converted");
    // The note's removal, checked: one that stands is taken up again, and
    // the box says by what.
    const auto noteRemoved = [&](const std::string& then) {
        if (const int error = removeIntakeNote(notes); error != 0) {
            showMessageBox(noteLeftText(notes, NoteKind::Intake, error, then), std::string("Quarnel"), MsgButtons::OK,
                           MsgIcon::Exclamation);
            return false;
        }
        return true;
    };

    view_.hideWindow();
    if (hooks_.yield)
        hooks_.yield();
    const ChosenBundle disposition = RegisterChosenBundle(converted.string(), view_.comments(), view_.sourceText(), note);
    if (disposition == ChosenBundle::Selected) {
        if (!objects_.gBundleEngine->RegisterAbstracts(true)) {
            // The engine's box said why. The abstracts registered so far stay
            // in the store, unedited: none is shown and none can be released
            // until the take-in is complete.
            const std::optional<RegistrationStop>& stop = objects_.gBundleEngine->LastRegistrationStop();
            const std::string registered =
                stop && stop->registered >= 0
                    ? std::to_string(stop->registered) + " of its " + std::to_string(stop->count) +
                          " abstracts are registered and kept in your in-process store"
                    : "not all of its abstracts are registered; those that are stay in your in-process store";
            const bool tracking = !stop || stop->where == RegistrationStop::Where::TrackingDatabase;
            showMessageBox(filedTakeInText(name, registered,
                                           stop ? "What stopped it: " + stop->place + " (" + stop->cause + ").\r"
                                                : std::string(),
                                           tracking ? "Once the tracking database can be reached"
                                                    : "Once that is mended",
                                           anyInStore(stores_)),
                           std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
            if (hooks_.SetMnuStatus)
                hooks_.SetMnuStatus();
            view_.unloadWindow();
            return;
        }
        reached_ = TakeInReached::Registered;
        intakeCheckpoint("intake-registered-abstracts");
        noteProcessingDue(notes);
        // The file the take-in holds goes, never a file of the raw folder.
        // One whose removal fails (a failing disk) is out of the raw folder
        // all the same, marked registered: the next start removes it. Shown
        // before the note goes: a stop in between has the start say it.
        const HeldRemoval removal = removeHeldFile(work, name);
        if (removal.error != 0)
            showMessageBox(heldFileLeftText(heldPath(work, name), note.bundleId,
                                            fs::path(objects_.gBundleEngine->AccBunDir()) /
                                                acceptedCopyName(note.bundleId),
                                            removal),
                           std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        // Still in "received" (marking it failed too), it is the note that
        // tells it registered: the note stays, and the start removes both.
        if (removal.marking != 0 ||
            !noteRemoved("The bundle is taken in whole; Resume In-Process finishes the take-in (so does the next "
                         "start of Quarnel) and runs its edits.")) {
            if (hooks_.SetMnuStatus)
                hooks_.SetMnuStatus();
            view_.unloadWindow();
            return;
        }
    } else if (disposition == ChosenBundle::Rejected) {
        if (hooks_.showRejectReasons)
            hooks_.showRejectReasons(rejectReasonsOf(objects_.gBundleEngine->FailureReason(), *gBundle_));
        keepRejectedRaw(work, name, folders_.gAppPath, folders_.gRejectedBundleDir);
        removeQuietly(converted);
        noteRemoved("Nothing of " + name + " was registered: the next start of Quarnel removes the note.");
    } else {
        // Nothing was filed: the registration (if any) goes, the raw file
        // goes back (HeldUntilFiled). When the tracking database cannot be
        // reached, the note stays too, and the next start removes the
        // registration.
        if (const int32_t registered = registeredBundleOf(*stores_.gTrackDB, note, userOf(objects_)); registered > 0)
            unregisterBundle(*stores_.gTrackDB, registered);
        removeQuietly(converted);
        // Back in the raw folder before the note that names it goes.
        showPutBack(work, rawFolder, name);
        noteRemoved("Nothing of " + name + " was taken in: the next start of Quarnel removes the note.");
        view_.unloadWindow();
        return;
    }
    if (hooks_.setOriginalRun)
        hooks_.setOriginalRun(true);
    if (hooks_.ProcessLoadedBundle) {
        hooks_.ProcessLoadedBundle();
        clearProcessingDue(notes);
    }
    shell::InProcessStore(stores_, inProcess_).SaveAbstractsStatus(false);
    if (hooks_.setEditorEnabled)
        hooks_.setEditorEnabled(true);
    if (hooks_.setBusy)
        hooks_.setBusy(false);
    if (hooks_.setOriginalRun)
        hooks_.setOriginalRun(false);
    if (hooks_.SetMnuStatus)
        hooks_.SetMnuStatus();
    view_.unloadWindow();
}

BundleIntake::ChosenBundle BundleIntake::RegisterChosenBundle(const std::string& path, const std::string& comments,
                                                              std::string source, IntakeNote& note)
{
    QuarnEngine& engine = *objects_.gBundleEngine;
    gBundle_ = engine.CreateBundle(path);
    gBundle_->setReceivedDate(gReceivedDate_);
    gBundle_->setDoNotReleaseFlag(gDoNotRelease_);
    if (gBundle_->Status() != 0)
        return engine.DisposeBundle("Rejected") ? ChosenBundle::Rejected : ChosenBundle::NotFiled;
    source = vb::Trim(view_.sourceText());
    const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
    if (!engine.RegisterBundle(user, source, comments))
        return ChosenBundle::NotFiled;
    note.stage = IntakeStage::Registered;
    note.bundleId = gBundle_->BundleId();
    // The store names its bundle before the note does: a registration whose
    // note is lost later is still known as this store's own
    // (dropAbandonedRegistration).
    shell::InProcessStore store(stores_, inProcess_);
    store.SaveActiveBundleID(note.bundleId);
    writeIntakeNote(inProcessFolder(stores_), note, notesInstallation(objects_));
    intakeCheckpoint("intake-registered");
    store.SaveReleasedStatus(false);
    view_.hideWindow();
    if (!engine.DisposeBundle("Selected"))
        return ChosenBundle::NotFiled;
    reached_ = TakeInReached::Filed;
    note.stage = IntakeStage::Filed;
    writeIntakeNote(inProcessFolder(stores_), note, notesInstallation(objects_));
    intakeCheckpoint("intake-filed");
    return ChosenBundle::Selected;
}

bool CompletePendingIntake(shell::SessionStores& stores, shell::InProcessState& inProcess,
                           shell::SessionObjects& objects)
{
    const fs::path notes = inProcessFolder(stores);
    const NoteRead<IntakeNote> found = readIntakeNote(notes, notesInstallation(objects));
    if (!found.whole())
        return false;
    IntakeNote note = *found;
    Connection& track = *stores.gTrackDB;
    QuarnEngine& engine = *objects.gBundleEngine;
    if (note.stage == IntakeStage::Converted) {
        // A registration committed just before the process stopped.
        note.bundleId = registeredBundleOf(track, note, userOf(objects));
        note.stage = note.bundleId > 0 ? IntakeStage::Registered : IntakeStage::Converted;
    }
    const std::string installation = engine.InstallationFolder();
    const std::optional<OpenFolder> acceptedFolder =
        filingFolder(installation, engine.AccBunDir(), workingfolders::kAccepted);
    const std::optional<OpenFolder> archiveFolder =
        filingFolder(installation, engine.ArchBunDir(), workingfolders::kArchive);
    const std::string accepted = note.bundleId > 0 ? acceptedCopyName(note.bundleId) : std::string();
    struct stat st {};
    const bool acceptedThere = !accepted.empty() && acceptedFolder &&
                               ::fstatat(acceptedFolder->fd(), accepted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const NotedRawFolder raw = notedRawFolder(installation, note);
    if (note.stage == IntakeStage::Registered && acceptedThere && !convertedCopyThere(raw, note))
        note.stage = IntakeStage::Filed;
    const std::string rawName = fs::path(note.rawPath).filename().string();
    // The take-in's own folder, which holds the raw file it took out of the
    // raw folder (HeldRawFile.h).
    const std::optional<OpenFolder> work = raw.open ? openTakeInFolder(*raw.open, note.convertedPath) : std::nullopt;
    // The note goes last, its removal checked: one that stands is taken up
    // again by the next start, whose work finds nothing left to do.
    const auto removeNote = [&](const std::string& then) {
        if (const int error = removeIntakeNote(notes); error != 0)
            showMessageBox(noteLeftText(notes, NoteKind::Intake, error, then), std::string("Quarnel"), MsgButtons::OK,
                           MsgIcon::Exclamation);
    };
    if (note.stage != IntakeStage::Filed) {
        // Not filed: undone; the raw file goes back into the raw folder (a
        // take-in of an earlier version left it there).
        if (note.bundleId > 0) {
            unregisterBundle(track, note.bundleId);
            if (acceptedThere)
                ::unlinkat(acceptedFolder->fd(), accepted.c_str(), 0);
            if (archiveFolder)
                removeArchiveOf(*archiveFolder, note.bundleId, true);
        }
        if (raw.open) {
            if (note.rawHeld && work) {
                showPutBack(*work, *raw.open, rawName, heldSameAs(*raw.open, *work, rawName, sameRecordsCheck(objects)));
                // Empty when the take-in stopped before its file was moved.
                ::unlinkat(work->fd(), kReceivedFolder, AT_REMOVEDIR);
            } else if (const std::optional<ClosedTakeInFolder> closed =
                           note.rawHeld ? closedTakeInFolder(*raw.open, takeInFolderName(note.convertedPath))
                                        : std::nullopt) {
                // The file may be in it: the note stays, and says so again.
                showMessageBox(closedTakeInFolderText(note, *closed, false, {}), std::string("Quarnel"),
                               MsgButtons::OK, MsgIcon::Exclamation);
                return true;
            }
            removeConverted(*raw.open, note.convertedPath);
        } else {
            // Shown before the note goes: a stop in between shows it again.
            showMessageBox(undoneTakeInLeftText(note, raw.refused), std::string("Quarnel"), MsgButtons::OK,
                           MsgIcon::Exclamation);
        }
        removeNote("What was begun of the take-in is undone, and nothing of it is left to do; the next start of "
                   "Quarnel removes the note.");
        return true;
    }
    if (archiveFolder)
        removeArchiveOf(*archiveFolder, note.bundleId, false);
    // A registration batch cut short between a server's tracking database
    // and the in-process store is finished first.
    if (!engine.CompleteTransfers())
        return true;
    std::shared_ptr<clsBundle> bundle = engine.ReopenBundle(note.bundleId);
    bundle->setReceivedDate(note.receivedDate);
    bundle->setDoNotReleaseFlag(note.doNotRelease);
    const int32_t registered = inprocess::Registrations(track).abstractCount(note.bundleId);
    bool complete = bundle->Status() == 0 && registered >= bundle->NumberOfAbstracts();
    if (!complete && bundle->Status() == 0)
        complete = engine.RegisterAbstracts(false);
    if (complete) {
        shell::InProcessStore store(stores, inProcess);
        store.SaveActiveBundleID(note.bundleId);
        store.SaveReleasedStatus(false);
        store.SaveAbstractsStatus(false);
        noteProcessingDue(notes);
        // The file the take-in held goes, never a file of the raw folder
        // (one gone already was removed by a start stopped after it). Each
        // box is shown before the note goes: a stop in between shows it
        // again.
        const fs::path acceptedPath = fs::path(engine.AccBunDir()) / accepted;
        HeldRemoval removal;
        if (!raw.open) {
            showMessageBox(completedTakeInLeftText(note, acceptedPath, raw.refused), std::string("Quarnel"),
                           MsgButtons::OK, MsgIcon::Exclamation);
        } else if (!note.rawHeld) {
            // An earlier version's take-in left the file under its name in
            // the raw folder: it goes only while what has that name is
            // still the file taken in, never another that came since.
            std::unique_ptr<shell::RawFile> left;
            try {
                left = std::make_unique<shell::RawFile>(*raw.open, rawName);
            } catch (const std::exception&) {
                // Gone (removed by a start stopped after it), or no plain file.
            }
            if (left && !(objects.gNAACCRLayout &&
                          holdsBundle(*raw.open, *left, note.bundleId, engine, *objects.gNAACCRLayout) &&
                          left->remove() == 0))
                showMessageBox(earlierTakeInLeftText(note, acceptedPath), std::string("Quarnel"), MsgButtons::OK,
                               MsgIcon::Exclamation);
        } else if (work) {
            removal = removeHeldFile(*work, rawName);
            if (removal.error != 0)
                showMessageBox(heldFileLeftText(heldPath(*work, rawName), note.bundleId, acceptedPath, removal),
                               std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        } else if (const std::optional<ClosedTakeInFolder> closed =
                       closedTakeInFolder(*raw.open, takeInFolderName(note.convertedPath))) {
            showMessageBox(closedTakeInFolderText(note, *closed, true, acceptedPath), std::string("Quarnel"),
                           MsgButtons::OK, MsgIcon::Exclamation);
        }
        if (raw.open)
            removeConverted(*raw.open, note.convertedPath);
        // Still in "received", the file is told registered by the note alone.
        if (removal.marking == 0)
            removeNote("The take-in is complete; the next start of Quarnel removes the note.");
    }
    return true;
}

} // namespace quarnel::intake
