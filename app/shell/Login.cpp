#include "Login.h"

#include "Accounts.h"
#include "AsciiCase.h"
#include "AtomicWrite.h"
#include "Clock.h"
#include "ComError.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "OpenFolder.h"
#include "ShellText.h"
#include "IniFile.h"
#include "InProcessRoot.h"
#include "InProcessSchema.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "InitDbs.h"
#include "KnownWork.h"
#include "QuarnelIni.h"
#include "MessageBox.h"
#include "PlainFile.h"
#include "OwnerlessFailures.h"
#include "ErrorReporter.h"
#include "HeldStore.h"
#include "ShellServices.h"
#include "AppSession.h"
#include "UserStore.h"
#include "PasswordHash.h"
#include "SetupCommand.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::shell {

namespace {

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The user's own in-process database has one writer, this program, and is
// read and written an abstract at a time. A write-ahead log commits by
// appending the changed pages (no journal file made, synced and deleted at
// every commit), and the log is synced at every commit as the journal was,
// so a committed change survives the program being killed or the machine
// losing power. A large page cache and reads through a memory map keep the
// store's pages from being read from the file again and again.
void useAsSingleWriterStore(Connection& db)
{
    db.execute("PRAGMA journal_mode=WAL");
    db.execute("PRAGMA synchronous=FULL");
    db.execute("PRAGMA cache_size=-65536");
    db.execute("PRAGMA mmap_size=268435456");
}

} // namespace

std::chrono::milliseconds loginDelayAfter(int failures)
{
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    const int shift = std::min(failures - 1, 5);
    return std::min(std::chrono::milliseconds(1000 << shift), std::chrono::milliseconds(30000));
}

LoginLogic::LoginLogic(std::shared_ptr<Connection> trackDB) : trackDB_(std::move(trackDB)) {}

std::vector<std::string> LoginLogic::userEntries() const
{
    std::vector<std::string> entries;
    for (const UserRow& r : ListUsers(*trackDB_, true)) {
        std::string e = trim(r.userid);
        if (e.size() < 15)
            e.resize(15, ' ');
        entries.push_back(e + trim(r.username));
    }
    return entries;
}

bool LoginLogic::CheckUserId(const std::string& typed, const std::vector<std::string>& entries) const
{
    const std::string id = trim(typed);
    if (id.size() < 3)
        return false;
    for (const std::string& e : entries)
        if (e.compare(0, 3, id) == 0 && id.size() == 3)
            return true;
    return false;
}

std::chrono::milliseconds LoginLogic::waitBeforeNextCheck() const
{
    const auto now = quarnel::clock().now();
    if (now >= nextCheck_)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(nextCheck_ - now);
}

bool LoginLogic::attempt(const std::string& userId, const std::string& password)
{
    if (const auto wait = waitBeforeNextCheck(); wait.count() > 0)
        quarnel::clock().sleep(wait);
    if (CheckPassword(*trackDB_, trim(userId), password)) {
        failures_ = 0;
        return true;
    }
    ++failures_;
    nextCheck_ = quarnel::clock().now() + loginDelayAfter(failures_);
    showMessageBox(" Invalid Password, Access Denied ", "Password Check", MsgButtons::OK, MsgIcon::Stop);
    return false;
}

void requireFolderKey(const std::string& installation, const std::string& iniFile, std::string_view section,
                      std::string_view key, const std::string& value, IniPathRule rule, const WorkingFolderKind& kind)
{
    if (installation.empty())
        return;
    try {
        openFolderKey(installation, iniFile, section, key, value, rule, kind);
    } catch (const WorkingFolderRefused& e) {
        // One that is not there is left to its use to report, as it always was.
        if (e.missing())
            return;
        // Named now by its key; every use of the folder checks it again and
        // refuses it by its name, so the registrar works on with the rest.
        showMessageBox(std::string(e.what()) +
                           "\r\n\r\nQuarnel goes on, and refuses the work that needs this folder until it is put "
                           "right. Ask your system administrator to correct the key in Quarnel.ini, or to put the "
                           "folder right.",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
    }
}

void InitDirs(SessionFolders& folders, const std::string& iniFile)
{
    // Each folder a key names is checked as it is read (requireFolderKey),
    // as the folder its work uses; the in-process root is the login's own.
    auto folder = [&](const IniKey& key, const WorkingFolderKind* kind) {
        auto v = ReadQuarnelIni(iniFile, key.section, key.key);
        if (!v)
            ReportFatalError(kSystemModule, "InitDirs", kIniEntriesMessage, missingIniKeyText(iniFile, key));
        if (kind)
            requireFolderKey(folders.gAppPath, iniFile, key.section, key.key, *v, key.rule, *kind);
        return resolveIniPath(folders.gAppPath, *v, key.rule);
    };
    using namespace inikeys;
    namespace wf = workingfolders;
    folders.gInProcessAbstractsDir = folder(InProcessAbstracts, nullptr);
    folders.gQuarnedAbstractsDir = folder(QuarnedAbstracts, &wf::kReleased);
    folders.gRawAbstractsDir = folder(RawAbstracts, &wf::kRaw);
    folders.gReportsDir = folder(Reports, &wf::kReports);
    folders.gOptionsRawDir = folders.gRawAbstractsDir;
    folders.gAcceptedBundleDir = folder(AcceptedBundleFolder, &wf::kAccepted);
    folders.gRejectedBundleDir = folder(RejectedBundleFolder, &wf::kRejected);
    folders.gRejectedAbsDir = folder(RejectedAbsFolder, &wf::kRejectedAbstracts);
    folders.gArchiveBundleDir = folder(ArchiveBundleFolder, &wf::kArchive);
    folders.gDirsSet = true;
}

std::string inProcessFolder(const SessionFolders& folders, const std::string& userId)
{
    return folders.gInProcessAbstractsDir + "/" + userId;
}

namespace {

// The administrator's commands, each on a line of its own.
std::string asRoot(const std::vector<std::string>& commands)
{
    std::string text = ", as root:";
    for (const std::string& command : commands)
        text += "\r\n    " + command;
    return text;
}

// What the installation's databases know of the user's work in process that
// no store this account reads holds, in words for a box (KnownWork); "" when
// they know of none.
std::string workKnownOf(const SessionStores& stores, const std::string& userId)
{
    return inprocess::KnownWork(stores.gEditDB.get(), stores.gTrackDB.get()).of(userId).text();
}

// How the administrator finds the user's in-process database that a move
// took away (with the folder of the users' folders, or with the user's
// own) and puts it back: the upgrade step, which searches the disk for it
// and prints its own command that puts the folder it went with back in place.
std::string findAndPutBack(const std::string& appPath)
{
    return "Ask your system administrator to find where it went and to put it back in place:\r\n    " +
           upgradeInstallationCommand(appPath) +
           "\r\nwhich searches this disk for it, changes nothing, and prints its own command that puts the folder it "
           "went with back in its place.";
}

// The users' ids, the names of their in-process folders; when the user
// table cannot be read, every name in the root that could be an id.
std::vector<std::string> userIdsOf(const ShellSession& s, const OpenFolder& root)
{
    std::vector<std::string> ids;
    try {
        if (s.gTrackDB) {
            for (const UserRow& r : ListUsers(*s.gTrackDB, false))
                ids.push_back(trim(r.userid));
            return ids;
        }
    } catch (const std::exception&) {
        ids.clear();
    }
    try {
        for (const std::string& name : root.names())
            if (isUserId(name))
                ids.push_back(name);
    } catch (const std::system_error&) {
    }
    return ids;
}

// Folders of this account in the in-process root that hold an in-process
// database under a name that is no present user's: a user's folder renamed
// (`renamed`), or, under a name a user ID could have, the folder of a user
// no longer in the user table (`departed`: a folder given to this account
// after its registrar left, and the user removed since), which is no rename.
struct OwnStoresElsewhere {
    std::vector<fs::path> renamed, departed;
};
OwnStoresElsewhere ownStoresUnderOtherNames(const ShellSession& s, const OpenFolder& root)
{
    OwnStoresElsewhere found;
    std::vector<std::string> names;
    try {
        names = root.names();
    } catch (const std::system_error&) {
        return found;
    }
    const std::vector<std::string> ids = userIdsOf(s, root);
    for (const std::string& name : names) {
        if (std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return ascii::equalsNoCase(id, name); }))
            continue;
        struct stat st {};
        if (::fstatat(root.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const std::string store = name + "/" + kInProcessDbName;
        if (::fstatat(root.fd(), store.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            (isUserId(name) ? found.departed : found.renamed).push_back(root.path() / name);
    }
    std::sort(found.renamed.begin(), found.renamed.end());
    std::sort(found.departed.begin(), found.departed.end());
    return found;
}

// The folders of this account's in-process databases in the installation
// outside the in-process root `root` (the root renamed, or a user's folder
// moved elsewhere).
std::vector<fs::path> ownStoresOutside(const ShellSession& s, const fs::path& root)
{
    std::vector<fs::path> folders;
    for (const FoundInProcessStore& f : inProcessStoresIn(s.gAppPath))
        if (f.owner == ::geteuid() && f.folderOwner == ::geteuid() &&
            f.store.parent_path().parent_path().lexically_normal() != root.lexically_normal())
            folders.push_back(f.store.parent_path());
    return folders;
}

// Whose the folder is, for the box, and whether that account has left the
// installation (gone, or no longer in its group).
struct FolderOwner {
    std::string who;
    bool left = false;
};
FolderOwner ownerOf(uid_t owner, const std::string& installationFolder)
{
    struct stat installation {};
    const bool known = ::stat(installationFolder.c_str(), &installation) == 0;
    const std::string group = known ? groupName(installation.st_gid) : std::string("?");
    if (!::getpwuid(owner))
        return {"an account that no longer exists (number " + std::to_string(owner) + ")", true};
    if (known && !accountInGroup(owner, installation.st_gid))
        return {"the account " + accountName(owner) + ", which is no longer in the installation's group " + group,
                true};
    return {"the account " + accountName(owner) + " of the installation's group " + group, false};
}

// What the box adds where a folder of this account holds a store under
// another name.
std::string renamedText(const std::vector<fs::path>& renamed)
{
    if (renamed.empty())
        return {};
    std::string text = "\r\n\r\nA folder of your account under another name holds an in-process database:";
    for (const fs::path& f : renamed)
        text += "\r\n" + f.string();
    return text + "\r\nIt may be this user's folder, renamed by another account of the installation's group.";
}

// Whether a user's in-process folder holds work: a note of unfinished work
// or an abstract in its store (in process or set aside). None when that
// cannot be read. `folderFd`: the folder, open; `through`: the path to it
// the store is opened by.
std::optional<bool> holdsWork(int folderFd, const fs::path& through)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return std::nullopt;
    }
    bool noted = false, store = false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        noted = noted || name.ends_with(".pending") || name.ends_with(".processing");
        store = store || name == kInProcessDbName;
    }
    ::closedir(dir);
    if (noted)
        return true;
    if (!store)
        return false;
    try {
        auto db = Connection::create();
        db->setConnectionString(connectionStringFor(through / kInProcessDbName));
        db->setMode(adModeRead);
        db->open();
        const bool work = db->scalar("SELECT (SELECT COUNT(*) FROM tblProcessHeld) + "
                                     "(SELECT COUNT(*) FROM tblProcessHeldTemp)")
                              .toInt32() > 0;
        db->close();
        return work;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A folder of this account as OpenFolder holds it, named in every box while
// the session holds it (the paths through it reach the texts of the
// database and of the notes).
struct HeldFolder {
    explicit HeldFolder(OpenFolder opened) : folder(std::move(opened)), named(folder) {}
    OpenFolder folder;
    NamedInBoxes named;
    // Found open to other accounts (as an earlier version left it) when it
    // was checked, and closed then: another account could reach the files
    // in it until then, and give them names of its own.
    bool foundOpen = false;
};
// The folder the session holds, for what the login asks of it after the
// store's lock is taken (whether it was found open).
std::weak_ptr<const HeldFolder> lastHeld;

// What the databases know of the user's work (workKnownOf) when the folder
// of the users' folders holds no folder of the user's: it is missing, or
// another account's (put in its place); "" otherwise, or when that cannot be
// read.
std::string movedAwayWith(const ShellSession& s, const InProcessRoot& root, const std::string& userId)
{
    struct stat st {};
    if (root.state != InProcessRoot::State::Missing &&
        (root.state != InProcessRoot::State::OtherOwner || !root.open ||
         ::fstatat(root.open->fd(), userId.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0))
        return {};
    try {
        return workKnownOf(s, userId);
    } catch (const std::exception&) {
        return {};
    }
}

// The folder of the users' in-process folders, checked (InProcessRoot.h):
// refused in a box otherwise, which names it and its owner, where an
// in-process database of this account stands elsewhere in the installation,
// and the administrator's way out; the program ends.
OpenFolder openInProcessRoot(const ShellSession& s, const std::string& userId)
{
    InProcessRoot root = examineInProcessRoot(s.gAppPath, s.gInProcessAbstractsDir);
    if (root.installations())
        return std::move(*root.open);
    using inikeys::InProcessAbstracts;
    const std::string key = inProcessRootKeyText(
        s.gIniFile, ReadQuarnelIni(s.gIniFile, InProcessAbstracts.section, InProcessAbstracts.key).value_or(""));
    std::string text = root.fault(key);
    const std::vector<fs::path> elsewhere =
        root.state == InProcessRoot::State::Outside ? std::vector<fs::path>{} : ownStoresOutside(s, root.folder);
    if (!elsewhere.empty()) {
        text += "\r\n\r\nAn in-process database of your account stands elsewhere in the installation:";
        for (const fs::path& f : elsewhere)
            text += "\r\n" + (f / kInProcessDbName).string();
    }
    // A root renamed away: one that holds this user's folder.
    const auto renamedRoot = std::find_if(elsewhere.begin(), elsewhere.end(),
                                          [&](const fs::path& f) { return f.filename() == userId; });
    std::string fix;
    // The key naming another folder than the installation's own: the
    // upgrade step works on that one alone.
    if (root.state == InProcessRoot::State::Outside || !isInstallationsOwn(s.gAppPath, root.folder)) {
        fix = "Ask your system administrator to set the key back to the installation's own folder "
              "(InProcessAbstracts=InProcess).";
    } else if (renamedRoot != elsewhere.end()) {
        const fs::path renamed = renamedRoot->parent_path();
        fix = root.state == InProcessRoot::State::Missing
                  ? "It may be the installation's folder, renamed. Ask your system administrator to give it its name "
                    "back" + asRoot({shellCommand({"mv", renamed.string(), root.folder.string()})})
                  : "It may be the installation's folder, renamed, and this one put in its place. Ask your system "
                    "administrator to move this one out of the way and to give the installation's its name back" +
                        asRoot({shellCommand({"mv", root.folder.string(),
                                              freeNameBeside(root.folder, ".refused").string()}),
                                shellCommand({"mv", renamed.string(), root.folder.string()})});
    } else if (root.state == InProcessRoot::State::NotAFolder) {
        fix = "Ask your system administrator to put the folder itself in the place of what stands there.";
    } else if (const std::string known = movedAwayWith(s, root, userId); !known.empty()) {
        const bool replaced = root.state != InProcessRoot::State::Missing;
        // Not lost only where it was found.
        text += "\r\n\r\nYet the databases know of work in process of user " + userId + " (" + known +
                "): the user's in-process database, " + (root.folder / userId / kInProcessDbName).string() +
                (elsewhere.empty() ? ", was in it; the folder may have been moved away with it"
                                   : ", is not lost; the folder was moved away with it") +
                (replaced ? ", and this one put in its place" : "") +
                ". Quarnel makes no new folder in its place, and neither does the upgrade step.";
        fix = findAndPutBack(s.gAppPath);
    } else {
        fix = "Ask your system administrator to make it the installation's:\r\n    " +
              upgradeInstallationCommand(s.gAppPath) +
              (root.state == InProcessRoot::State::OtherOwner
                   ? "\r\nwhich does so for a folder an earlier version of Quarnel made at a registrar's first login, "
                     "and names instead the folders of the users' work it finds elsewhere in the installation."
                   : "");
    }
    fatalReport(text + "\r\n\r\nQuarnel has made, read and changed nothing there for user " + userId +
                    " and ends now. " + fix + "\r\nThen start Quarnel again.",
                std::string("Quarnel"), MsgIcon::Stop);
}

// What of a user's in-process folder the program reads or writes: the store
// and the database's own files beside it (its journal, log and shared
// memory), and the notes of the crash safety.
bool isStoreFile(const std::string& name)
{
    return name == kInProcessDbName || name.starts_with(std::string(kInProcessDbName) + "-");
}
bool isNoteFile(const std::string& name) { return name.ends_with(".pending") || name.ends_with(".processing"); }

// What the user's in-process folder holds that the program reads or writes
// (isStoreFile, isNoteFile), each a plain file of this account: another
// account's file may be that account's making, and the database would
// follow a link. Any such is refused in one box, naming each with the
// administrator's command, and the program ends. (A second name of a file
// of this account's is given a name of its own once the store's lock is
// held, giveOwnNamesToSecondNames; the lock file is the lock's own to
// replace, FileLock.)
void refuseWhatOthersReach(const OpenFolder& folder, const std::string& userId)
{
    const std::string me = accountName(::geteuid());
    std::string named;
    std::vector<std::string> foreign, ownership, itself;
    for (const std::string& name : folder.names()) {
        const bool store = isStoreFile(name);
        const bool note = isNoteFile(name);
        struct stat st {};
        if ((!store && !note) || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string file = (folder.path() / name).string();
        if (st.st_uid != ::geteuid() && !S_ISREG(st.st_mode)) {
            // A link or the like another account put there: the database
            // would follow a link to a file of that account's choice.
            named += "\r\n" + file + " is " + whatStandsAt(file.c_str()) + ", not yours (" + me +
                     "): that account may have put it there.";
            foreign.push_back(shellCommand({"rm", file}));
        } else if (st.st_uid != ::geteuid()) {
            named += "\r\n" + file + " belongs to the account " + accountName(st.st_uid) + ", not to yours (" + me +
                     "): that account may have put it there.";
            foreign.push_back(shellCommand({"rm", file}));
            ownership.push_back(shellCommand({"chown", me, file}));
        } else if (!S_ISREG(st.st_mode)) {
            // Of this account, but no file: a note so is the note readers' to
            // name (DamagedNotes.h); the database would follow a link.
            if (store) {
                named += "\r\n" + file + " is " + whatStandsAt(file.c_str()) + ", not the file itself.";
                itself.push_back(file);
            }
        }
    }
    if (named.empty())
        return;
    std::vector<std::string> ways;
    if (!foreign.empty())
        ways.push_back("What another account put there is removed" + asRoot(foreign));
    if (!ownership.empty())
        ways.push_back("A file of this user's own work (a folder given to your account without its files) is given to "
                       "your account" + asRoot(ownership));
    if (!itself.empty())
        ways.push_back("In place of what is not the file itself, the file itself is put back (from where the link "
                       "leads, or from a backup).");
    std::string fix = "Ask your system administrator to look at each.";
    for (size_t i = 0; i < ways.size(); ++i)
        fix += (i == 0 ? " " : "\r\n") + ways[i];
    fatalReport("The in-process folder of user " + userId + ", " + folder.path().string() +
                    ", holds files that Quarnel does not use as they stand:" + named +
                    "\r\n\r\nQuarnel has read and changed nothing there and ends now. " + fix +
                    "\r\nThen start Quarnel again.",
                std::string("Quarnel"), MsgIcon::Stop);
}

// The other names, in the installation folder `installation` and the
// folders below it (down to four levels, no link followed, folders this
// account may not read passed by), of the file `file` (of the folder
// `folder`, whose own names are left out).
std::vector<fs::path> otherNamesIn(const std::string& installation, const struct stat& file, const fs::path& folder)
{
    std::vector<fs::path> names;
    std::error_code ec;
    fs::recursive_directory_iterator it(installation, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (it->is_symlink(kind)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(kind)) {
            if (it.depth() >= 3 || it->path() == folder)
                it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            names.push_back(it->path());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The files of this account's in-process folder that the program reads or
// writes (isStoreFile, isNoteFile) with a second name: a snapshot backup on
// the same disk (cp -al) gives every file it keeps one, under its copy of
// the registrar's folder, and a colleague could give one to a file an
// earlier version left open to the group. Each gets a name of its own there
// (giveNameOfItsOwn), the file under the other name closed to every account
// but this one and keeping its bytes as they were, and one box says so,
// with what it found: a file whose other name is nowhere in the
// installation, and that was not open to other accounts in a folder open to
// them (`foundOpen`: the folder as the login found it), was reached by no
// other account (a snapshot's copy, of root's making); one that was, or
// whose other name stands in the installation (`installation`), where the
// group works, may have been, and the box says so. The program holds the
// store's lock by now (LockInProcessStore, taken before the login
// completes): no other copy has these files open. A file that cannot be
// given one is named with the cause, and the program ends.
void giveOwnNamesToSecondNames(const OpenFolder& folder, const std::string& userId, const std::string& installation,
                               bool foundOpen)
{
    std::string given;
    int files = 0, reached = 0;
    for (const std::string& name : folder.names()) {
        if (!isStoreFile(name) && !isNoteFile(name))
            continue;
        struct stat before {};
        if (::fstatat(folder.fd(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || before.st_nlink < 2)
            continue;
        nlink_t names = 0;
        mode_t was = 0;
        try {
            names = giveNameOfItsOwn(folder, name, &was);
        } catch (const std::system_error& e) {
            fatalReport("A file of the in-process folder of user " + userId + " has a second name (a hard link), "
                        "and Quarnel could not give it a name of its own:\r\n" + std::string(e.what()) +
                            "\r\n\r\nQuarnel has left the file as it was and ends now. Ask your system "
                            "administrator to put right the cause above (a full disk, say); then start Quarnel "
                            "again.",
                        std::string("Quarnel"), MsgIcon::Stop);
        }
        if (names == 0)
            continue;
        std::string reach;
        if (foundOpen && (was & 0077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(was & 07777));
            reach = std::string("open to other accounts, mode ") + mode + ", in a folder open to them";
        }
        for (const fs::path& other : otherNamesIn(installation, before, folder.path()))
            reach += (reach.empty() ? "" : "; ") + std::string("another name in the installation: ") + other.string();
        given += "\r\n" + (folder.path() / name).string() + " (" + std::to_string(names) + " names in all" +
                 (reach.empty() ? std::string() : "; in another account's reach: " + reach) + ")";
        ++files;
        reached += reach.empty() ? 0 : 1;
    }
    if (files == 0)
        return;
    const bool one = files == 1;
    std::string other;
    if (reached == 0) {
        other = one ? "The file under the other name, the snapshot's copy, keeps its bytes as they were, closed to "
                      "every account but yours, and nothing Quarnel writes reaches it from now on."
                    : "The files under the other names, the snapshot's copies, keep their bytes as they were, closed "
                      "to every account but yours, and nothing Quarnel writes reaches them from now on.";
    } else {
        const bool single = reached == 1;
        const std::string it = single ? "it" : "them";
        other = std::string(single ? "The file" : "The files") + " marked in another account's reach may have "
                "been read or changed by another account through " + (single ? "its other name" : "their other "
                "names") + ": a colleague's hard link, not a snapshot's. Quarnel has closed " +
                (single ? "it" : "each") + " to every account but yours (mode 0600) before leaving " + it +
                ": under " + (single ? "that name" : "those names") + " now only your account and root may read " +
                it + ", and nothing Quarnel writes reaches " + it + " from now on. Ask your system administrator "
                "whose " + (single ? "that name is" : "those names are") + ".";
    }
    showMessageBox(std::string(one ? "This file" : "These files") + " of your in-process folder " +
                       folder.path().string() + " had a second name (a hard link, as a snapshot with cp -al on the same "
                       "disk makes them):" + given + "\r\n\r\nQuarnel has given " + (one ? "it" : "each") +
                       " a name of its own in your folder: a copy that is yours alone, in which your work goes on. " +
                       other,
                   std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
}

// The abstracts held for the user in the held store of the tracking
// database (none when it cannot be read).
int32_t heldForUser(const SessionStores& stores, const std::string& userId)
{
    try {
        return stores.gTrackDB ? inprocess::HeldStore(*stores.gTrackDB).countHeldFor(userId) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::shared_ptr<const OpenFolder> HoldInProcessFolder(ShellSession& s, const std::string& userId)
{
    if (s.gInProcessFolder && s.gInProcessFolder->path().filename() == userId)
        return s.gInProcessFolder;
    if (!isUserId(userId))
        ReportFatalError(kSystemModule, "CreateUser", "The user ID " + userId + " is not three letters or digits.");
    const OpenFolder root = openInProcessRoot(s, userId);
    const fs::path folder = root.path() / userId;
    const auto refuse = [&](const std::string& what, const std::string& fix) {
        fatalReport("The in-process folder of user " + userId + ", " + folder.string() + ", " + what +
                        "\r\n\r\nQuarnel has read and changed nothing there and ends now. " + fix +
                        "\r\nThen start Quarnel again.",
                    std::string("Quarnel"), MsgIcon::Stop);
    };
    const int rootFd = root.fd();
    const auto look = [&](struct stat& st) {
        if (::fstatat(rootFd, userId.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        if (errno != ENOENT)
            throw std::system_error(errno, std::generic_category(), "cannot look at " + folder.string());
        return false;
    };
    const std::string me = accountName(::geteuid());
    // What a command moves out of the way before the user's folder gets its
    // name back.
    const auto outOfTheWay = [&](const fs::path& renamed) {
        return asRoot({shellCommand({"mv", folder.string(), freeNameBeside(folder, ".refused").string()}),
                       shellCommand({"mv", renamed.string(), folder.string()})});
    };
    std::vector<fs::path> departed;
    struct stat st {};
    if (!look(st)) {
        const OwnStoresElsewhere found = ownStoresUnderOtherNames(s, root);
        if (!found.renamed.empty())
            refuse("is missing." + renamedText(found.renamed),
                   "Ask your system administrator to give the folder its name back" +
                       asRoot({shellCommand({"mv", found.renamed.front().string(), folder.string()})}));
        departed = found.departed;
        // The user's first login: the folder is the registrar's alone from
        // the start.
        if (::mkdirat(rootFd, userId.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot make the folder " + folder.string());
        if (!look(st))
            throw std::system_error(ENOENT, std::generic_category(), "cannot make the folder " + folder.string());
    }
    if (!S_ISDIR(st.st_mode)) {
        const std::vector<fs::path> renamed = ownStoresUnderOtherNames(s, root).renamed;
        refuse("is " + whatStandsAt(folder.c_str()) + ", not a folder of your account: another account may have put it in "
                   "the folder's place." + renamedText(renamed),
               renamed.empty()
                   ? "Ask your system administrator to remove it and to put the user's folder back in its place."
                   : "Ask your system administrator to move it out of the way and to give the user's folder its name "
                     "back" + outOfTheWay(renamed.front()));
    }
    if (st.st_uid != ::geteuid()) {
        const FolderOwner owner = ownerOf(st.st_uid, s.gAppPath);
        const std::string chown = shellCommand({"chown", "-R", me, folder.string()});
        const std::vector<fs::path> renamed = ownStoresUnderOtherNames(s, root).renamed;
        const std::string what = "belongs to " + owner.who + ", not to your account " + me +
                                 ": Quarnel keeps a user's work in process only in a folder of the registrar's "
                                 "own account, closed to every other." + renamedText(renamed);
        // A folder of this account holding a store under another name: this
        // one was put in its place.
        if (!renamed.empty())
            refuse(what, "Ask your system administrator to move it out of the way and to give the user's folder its "
                         "name back" + outOfTheWay(renamed.front()));
        if (owner.left) {
            // What it holds, where this account may look; else what the
            // edits database keeps of the user's abstracts.
            std::optional<bool> work;
            const int fd = ::openat(rootFd, userId.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                const OpenFolder theirs(fd, folder);
                work = holdsWork(theirs.fd(), theirs.through());
            }
            if (!work && !workKnownOf(s, userId).empty())
                work = true;
            std::string waits =
                !work ? "\r\n\r\nQuarnel cannot look into it to see whether it holds work in process of the "
                        "user's (abstracts in process or set aside, the end of their bundle): the account that takes "
                        "it over sees, and such work goes on where it was left once the folder is that account's."
                : *work ? "\r\n\r\nThe user's work in process (the abstracts in process and set aside, and the end "
                          "of their bundle) waits in it for the account that takes it over, and goes on where it was "
                          "left once the folder is that account's."
                        : "\r\n\r\nIt holds no work in process: no abstract in its store and no note of unfinished "
                          "work. Given to the account that takes the user over, it serves that account from the "
                          "next login on.";
            // The deliveries that account's stopped take-ins took out of the
            // raw folders into take-in folders of its own, closed to every
            // other: given with the user's folder, they go back into the raw
            // folder at that account's next start.
            std::vector<std::string> giveBack = {chown};
            std::string held;
            std::vector<fs::path> rawFolders = {s.gRawAbstractsDir};
            if (const std::optional<std::string> raw = ReadQuarnelIni(s.gIniFile, userId, kUserRaw))
                rawFolders.push_back(resolveIniPath(s.gAppPath, *raw, IniPathRule::Path));
            for (const fs::path& raw : rawFolders)
                for (const HeldDelivery& d : heldDeliveriesIn(raw, [&](uid_t u) { return u == st.st_uid; }))
                    if (const std::string give = shellCommand({"chown", "-R", me, d.folder.string()});
                        std::find(giveBack.begin(), giveBack.end(), give) == giveBack.end()) {
                        std::string files;
                        for (const std::string& f : d.files)
                            files += (files.empty() ? "" : ", ") + f;
                        held += "\r\n" + d.folder.string() +
                                (d.closed == 0 ? " (it holds " + files + ")" : " (closed to your account)");
                        giveBack.push_back(give);
                    }
            if (!held.empty())
                waits += "\r\n\r\nThe account also left take-in folders of its own in the raw folder, each with a "
                         "delivery (or, where closed to your account, perhaps one) that a stopped take-in took out "
                         "of the raw folder, where no registrar is offered it:" + held +
                         "\r\nGiven to the account that takes the user over, with the user's folder, each goes back "
                         "into the raw folder at that account's next start of Quarnel.";
            refuse(what + waits, "Ask your system administrator to give the folder" +
                                     std::string(held.empty() ? "" : " and those take-in folders") +
                                     " to that account (" + me + ", the account you use now, or another)" +
                                     asRoot(giveBack));
        }
        refuse(what, "If this user's work passes to you, ask your system administrator to give you the folder" +
                         asRoot({chown}) + "\r\nOtherwise ask your system administrator who put it there.");
    }
    // The folder is the registrar's alone, whatever the installation's
    // group may read: the one looked at, opened without following a link,
    // and held open for the session: nothing in it is reached by its name
    // again.
    const int fd = ::openat(rootFd, userId.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open the folder " + folder.string());
    auto held = std::make_shared<HeldFolder>(OpenFolder(fd, folder));
    const OpenFolder& userFolder = held->folder;
    if (userFolder.status().st_dev != st.st_dev || userFolder.status().st_ino != st.st_ino)
        throw std::runtime_error(folder.string() + " was replaced while it was opened; start Quarnel again.");
    held->foundOpen = (st.st_mode & 0077) != 0;
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot close " + folder.string() + " to others");
    crashPoint("login-inprocess-folder-checked");
    refuseWhatOthersReach(userFolder, userId);
    s.gInProcessFolder = std::shared_ptr<const OpenFolder>(held, &held->folder);
    lastHeld = held;
    for (const fs::path& d : departed) {
        const std::string user = d.filename().string();
        std::optional<bool> work;
        const int dfd = ::openat(rootFd, user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dfd >= 0) {
            const OpenFolder theirs(dfd, d);
            work = holdsWork(theirs.fd(), theirs.through());
        }
        // Abstracts held for the user wait in the held store for no one
        // until the user is added again, whatever the folder holds.
        const int32_t held = heldForUser(s, user);
        const std::string addAgain = "have the administrator add the user " + user +
                                     " again in Configure > Users, with that user ID, and log in as " + user;
        const std::string rm = asRoot({shellCommand({"rm", "-r", d.string()})});
        showMessageBox(
            "Quarnel made your in-process folder " + folder.string() + ". The folder " + d.string() +
                " beside it is of your account too, and holds the in-process database of the user " + user +
                ", who is no longer a user of Quarnel: it is that user's folder, given to your account, not a "
                "folder of yours renamed.\r\n\r\n" +
                (work && !*work && held == 0
                     ? "It holds no work in process: no abstract in its store and no note of unfinished work. Your "
                       "system administrator may remove it" + rm
                 : work && !*work
                     ? "Its store holds no abstract and it has no note of unfinished work, but " +
                           heldForUserText(user, held) + ": to pass " + (held == 1 ? "it" : "them") +
                           " to a colleague, " + addAgain + "; " + passHeldOnText(held) +
                           ". Your system administrator may remove the folder" + rm
                     : std::string(work ? "The work in process of user " + user + " waits in it"
                                        : "Whatever work in process of user " + user + " it holds waits in it") +
                           ": to go on with it, " + addAgain +
                           "; release its bundle, or hold its abstracts for a colleague with Hold All." +
                           (held > 0 ? " Also, " + heldForUserText(user, held) + ": " + passHeldOnText(held) + "."
                                     : std::string()) +
                           " Then your system administrator may remove the folder."),
            std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
    }
    return s.gInProcessFolder;
}

namespace {

// What in the user's in-process folder shows that the user has had
// abstracts in a store of this installation: a note of work left unfinished,
// or the store's log; "" when nothing does.
std::string workLeftInFolder(const OpenFolder& folder)
{
    for (const std::string& name : folder.names()) {
        const std::string path = (folder.path() / name).string();
        if (name.ends_with(".pending") || name.ends_with(".processing"))
            return "the note " + path + " of work left unfinished";
        if (name == std::string(kInProcessDbName) + "-wal")
            return "the store's log " + path;
    }
    return {};
}

// Of abstracts held for the user: found where they wait.
std::string notLost(int32_t held)
{
    return held == 1 ? "it was in no store, and is not lost." : "they were in no store, and are not lost.";
}

// The store made on the administrator's word (kUserNewStore, written by the
// installation tool's --new-store) where the user's store is missing and
// nothing but the databases shows the work that was in it: the word taken
// out of Quarnel.ini first (it holds for one store), the new, empty store
// made, and the user's stored failures of the abstracts that were in it (no
// store holds them; those of abstracts in the held store are left as they
// are, for the end of their bundle) set apart as lost: kept in the edits
// database, counted, reported and accumulated never. One box names what was
// not found and what stays reachable.
void makeStoreOnTheWord(const SessionStores& stores, const OpenFolder& folder, const std::string& userId,
                        const fs::path& ini, const std::string& word)
{
    const fs::path db = folder.path() / kInProcessDbName;
    const inprocess::UsersWork lost =
        inprocess::KnownWork(stores.gEditDB.get(), stores.gTrackDB.get()).of(userId);
    try {
        IniFile::update(ini, [&](IniFile& f) { f.removeKey(userId, kUserNewStore); });
    } catch (const ComError& e) {
        ReportFatalError(kSystemModule, "CreateUser",
                         "The administrator's word for a new in-process database of user " + userId +
                             " cannot be taken out of Quarnel.ini: no store was made",
                         e.description());
    }
    writeFileAtomically(folder.through(kInProcessDbName), inprocess::newInProcessStoreImage());
    // The held store is every workstation's (a server's too): what is in it
    // was in no store.
    std::set<int32_t> inHeldStore;
    if (stores.gTrackDB)
        for (const auto& [id, holder] : inprocess::HeldStore(*stores.gTrackDB).holders())
            inHeldStore.insert(id);
    size_t failing = 0;
    if (stores.gEditDB && !lost.failing.empty())
        for (const auto& [owner, ids] : inprocess::StoredFailures::inStores(*stores.gEditDB)) {
            if (!ascii::equalsNoCase(owner, userId))
                continue;
            std::vector<int32_t> gone;
            for (int32_t id : ids)
                if (lost.failing.count(id) && !inHeldStore.count(id))
                    gone.push_back(id);
            inprocess::StoredFailures(*stores.gEditDB, owner).setDisposition(gone, inprocess::Disposition::Lost);
            failing += gone.size();
        }
    const auto abstracts = [](size_t n) { return std::to_string(n) + (n == 1 ? " abstract" : " abstracts"); };
    std::string notFound;
    if (failing > 0)
        notFound += "\r\n" + abstracts(failing) +
                    " with stored edit failures of yours in the edits database. The failures are kept there, set "
                    "apart as lost: no status, report or accumulation of yours counts them.";
    if (!lost.registered.empty())
        notFound += "\r\n" + abstracts(lost.registered.size()) +
                    " of your bundles registered in the tracking database and neither released, rejected nor held "
                    "since. The tracking database keeps their registrations as they are; nothing of them is "
                    "released.";
    const int32_t held = heldForUser(stores, userId);
    showMessageBox("Your in-process database was missing:\r\n" + db.string() +
                       "\r\nand your system administrator gave the word that it is lost (" + ini.string() + ", [" +
                       userId + "] " + std::string(kUserNewStore) + "=" + word +
                       "). Quarnel has made you a new, empty one, in which your work goes on.\r\n\r\nNot found, "
                       "the work that was in the lost one:" +
                       (notFound.empty() ? "\r\nnothing the databases still know of." : notFound) + "\r\n\r\n" +
                       (held > 0 ? heldForUserText(userId, held) + ": " + notLost(held) + " To go on with " +
                                       (held == 1 ? "it, " : "them, ") + passHeldOnText(held) + "."
                                 : "No abstract waits for you in the held store."),
                   std::string("Quarnel"), MsgButtons::OK, MsgIcon::Information);
}

} // namespace

void EnsureInProcessStore(const SessionFolders& folders, const SessionStores& stores, const OpenFolder& folder,
                          const std::string& userId)
{
    // A copy an earlier version was making when it stopped.
    ::unlinkat(folder.fd(), (std::string(kInProcessDbName) + ".part").c_str(), 0);
    // A store already there is never replaced: it may hold unfinished work.
    struct stat st {};
    if (::fstatat(folder.fd(), kInProcessDbName, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    const fs::path db = folder.path() / kInProcessDbName;
    // A store that is missing while these show the user's work was lost, not
    // never made.
    const std::string left = workLeftInFolder(folder);
    if (const std::string kept = left.empty() ? workKnownOf(stores, userId) : left; !kept.empty()) {
        // Only the databases show it: the administrator may have given the
        // word that it is lost.
        const fs::path ini = fs::path(folders.gAppPath) / kQuarnelIniName;
        if (left.empty())
            if (const std::optional<std::string> word = ReadQuarnelIni(ini, userId, kUserNewStore)) {
                makeStoreOnTheWord(stores, folder, userId, ini, *word);
                return;
            }
        // The store may stand elsewhere in the installation (its folder moved,
        // or the folder of the users' folders renamed and made again), or
        // elsewhere on the disk, where the administrator finds it.
        // Never another present user's folder of this account: the user's
        // own name first.
        std::vector<std::string> ids;
        try {
            if (stores.gTrackDB)
                for (const UserRow& r : ListUsers(*stores.gTrackDB, false))
                    ids.push_back(trim(r.userid));
        } catch (const std::exception&) {
            ids.clear();
        }
        const auto anotherUsers = [&](const fs::path& holder) {
            const std::string name = holder.filename().string();
            if (holder.parent_path() != folder.path().parent_path() || ascii::equalsNoCase(name, userId))
                return false;
            return ids.empty() ? isUserId(name)
                               : std::any_of(ids.begin(), ids.end(),
                                             [&](const std::string& id) { return ascii::equalsNoCase(id, name); });
        };
        std::vector<fs::path> elsewhere;
        for (const FoundInProcessStore& f : inProcessStoresIn(folders.gAppPath))
            if (f.owner == ::geteuid() && f.folderOwner == ::geteuid() && !anotherUsers(f.store.parent_path()))
                elsewhere.push_back(f.store.parent_path());
        std::stable_partition(elsewhere.begin(), elsewhere.end(),
                              [&](const fs::path& f) { return f.filename() == userId; });
        // Moved away with its folder, or with the folder of the users'
        // folders, and another made in its place; or lost. Found on the disk
        // and put back, never a backup; where it is found nowhere, a new one
        // on the administrator's word.
        const std::string empty =
            shellCommand({"mv", folder.path().string(), freeNameBeside(folder.path(), ".empty").string()});
        std::string found, fix = findAndPutBack(folders.gAppPath);
        if (!elsewhere.empty()) {
            found = "\r\n\r\nAn in-process database of your account stands elsewhere in the installation:";
            for (const fs::path& f : elsewhere)
                found += "\r\n" + (f / kInProcessDbName).string();
            fix = "When it is this user's, ask your system administrator to put its folder in the place of this "
                  "one" + asRoot({empty, shellCommand({"mv", elsewhere.front().string(), folder.path().string()})}) +
                  "\r\nWhen none of them is: " + fix;
        } else {
            found = "\r\n\r\nQuarnel found no in-process database of your account elsewhere in the installation.";
        }
        if (const int32_t held = heldForUser(stores, userId); held > 0)
            found += "\r\n\r\n" + heldForUserText(userId, held) + ": " + notLost(held);
        if (left.empty())
            fix += "\r\nWhere it is found nowhere, it is lost: your system administrator can then give the word that "
                   "Quarnel makes you a new, empty one at your next login, which names the work not found:\r\n    " +
                   newStoreCommand(folders.gAppPath, userId);
        fatalReport("The in-process database of user " + userId + " is missing:\r\n" + db.string() +
                        "\r\nyet the user has had abstracts in it (" + kept + ")." + found +
                        "\r\n\r\nQuarnel has not made a new, empty one and ends now. " + fix +
                        "\r\nThen start Quarnel again.",
                    std::string("Quarnel"), MsgIcon::Stop);
    }
    writeFileAtomically(folder.through(kInProcessDbName), inprocess::newInProcessStoreImage());
}

namespace {

// The user's store `store` (the path through the folder held; `named`, its
// own name) refused when its schema holds what Quarnel did not make (a
// trigger, a view, another table or index, a table or an index of its own
// defined otherwise, a view in the place of its table), which would change,
// copy or keep the abstracts as the program stores, sets aside and releases
// them. The box names each object, with what the command does with its rows,
// and gives the command that takes them out of the store, keeping what
// Quarnel's tables show, for the registrar's own account; or, where Quarnel
// cannot find or read rows or columns of its own, says so and gives none.
// The store is left as it is and the program ends.
void refuseWhatQuarnelDidNotMake(const std::string& store, const fs::path& named, const std::string& userId,
                                 const std::string& appPath)
{
    auto db = Connection::create();
    db->setConnectionString(connectionStringFor(store));
    db->open();
    const inprocess::ForeignSchema foreign = inprocess::foreignSchemaOf(*db);
    db->close();
    if (foreign.objects.empty())
        return;
    const bool command = !foreign.mend.empty();
    const auto rows = [](long long n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
    const auto columns = [](const std::vector<std::string>& names) {
        std::string list = names.size() == 1 ? "the column " : "the columns ";
        for (size_t i = 0; i < names.size(); ++i)
            list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return list;
    };
    const auto isView = [&](const std::string& name) {
        return std::any_of(foreign.objects.begin(), foreign.objects.end(), [&](const inprocess::ForeignObject& o) {
            return o.type == "view" && ascii::equalsNoCase(o.name, name);
        });
    };
    std::string objects;
    for (const inprocess::ForeignObject& o : foreign.objects) {
        objects += "\r\n  the " + o.type + " " + o.name;
        if (o.changed && o.type == "view")
            objects += ", in the place of Quarnel's table of that name";
        else if (o.changed)
            objects += ", not as Quarnel defines it";
        else if (o.type == "trigger" || o.type == "index")
            objects += ", on the " + std::string(isView(o.table) ? "view " : "table ") + o.table;
        if (o.unreadable)
            objects += ", which Quarnel cannot read";
        else if (o.rows > 0 && !o.lacking.empty())
            objects += ": Quarnel cannot find " + columns(o.lacking) + " of its " + rows(o.rows);
        else if (o.changed && o.type == "view" && command)
            objects += ": the command makes the table again" + (o.rows > 0 ? " with its " + rows(o.rows) : "");
        else if (o.changed && o.type == "table" && command)
            objects += ": the command makes it again as Quarnel does" +
                       (o.rows > 0 ? ", with its " + rows(o.rows) +
                                         (o.extra.empty() ? "" : " but without " + columns(o.extra))
                                   : "");
        else if (!o.changed && o.type == "table" && o.rows > 0)
            objects += ", with " + rows(o.rows) + (command ? ", which the command deletes" : "");
    }
    for (const std::string& table : foreign.missing)
        objects += "\r\n  Quarnel cannot find its table " + table;
    const std::string what = "The in-process database of user " + userId + " holds what Quarnel did not make:\r\n" +
                             named.string() + "\r\n" + objects +
                             "\r\n\r\nSuch objects can change, copy or keep your abstracts as Quarnel stores, "
                             "sets aside and releases them. Quarnel has left the file as it is and ends now. ";
    const std::string fix =
        command ? "To take them out of the store, keeping your abstracts and Quarnel's notes in it, run under your own "
                  "account (the store is yours alone; not as root):\r\n    sqlite3 " +
                      shellWord(named.string()) + " " + shellWord(foreign.mend) + "\r\nthen start Quarnel again."
                : "Quarnel cannot tell where the store keeps what it cannot find or read above, and gives no command "
                  "to take these objects out: such a command would lose it. Your system administrator can put it "
                  "back under Quarnel's own names; then start Quarnel again.";
    fatalReport(what + fix +
                    " Ask your system administrator who put them there (an earlier version of Quarnel made each new "
                    "store as a copy of " +
                    (fs::path(appPath) / "Mdbs" / kInProcessDbName).string() +
                    ", which every account of the installation's group may change).",
                std::string("Quarnel"), MsgIcon::Stop);
}

// What stands in the way of a first login's write into Quarnel.ini, for
// the box's last line after the failure itself: whose the file is, what
// the write needs of it, and the administrator's command that gives it
// that where its group or mode is what refuses it.
std::string iniWriteRefusal(const std::string& iniFile)
{
    struct stat file {}, installation {};
    if (::lstat(iniFile.c_str(), &file) != 0 || ::stat(fs::path(iniFile).parent_path().c_str(), &installation) != 0)
        return {};
    const std::string group = groupName(installation.st_gid);
    if (!S_ISREG(file.st_mode))
        return iniFile + " is " + whatStandsAt(iniFile.c_str()) + ", not Quarnel.ini itself. Ask your system "
               "administrator to put the installation's Quarnel.ini itself in its place; then start Quarnel again.";
    const std::string needs = ownershipText(file) + " A first login writes its user's keys into it in place, "
                              "which needs a plain file of the installation's group " + group +
                              " that the group may read and write.";
    std::string fix;
    if (file.st_nlink > 1 && file.st_gid != installation.st_gid)
        // A file of several names may be another account's, named
        // elsewhere too: never handed to the installation where it stands.
        // The upgrade step looks at its names and owner and does what is
        // due (a file of the installation's own in its place), or says why
        // not.
        fix = " It has " + std::to_string(file.st_nlink) +
              " names in all (hard links), so it is not to be changed where it stands. Ask your system "
              "administrator to run the upgrade step, which gives the installation a Quarnel.ini of its own in "
              "its place, or names it and says what to do:\r\n    " +
              upgradeInstallationCommand(fs::path(iniFile).parent_path());
    else if (file.st_gid != installation.st_gid)
        fix = " Ask your system administrator to give it back to the installation's owner and group" +
              asRoot({shellCommand({"chown", accountName(installation.st_uid) + ":" + group, iniFile}) + " && " +
                      shellCommand({"chmod", "0660", iniFile})});
    else if ((file.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        fix = " Ask your system administrator to let the group read and write it" +
              asRoot({shellCommand({"chmod", "g+rw", iniFile})});
    else
        return needs + " Its group and mode are as that needs: ask your system administrator about the cause "
                       "above.";
    return needs + fix + "\r\nthen start Quarnel again.";
}

} // namespace

void CreateUser(AppSession& s, const std::string& userId)
{
    clsUser::Context context;
    context.inProcessDB = [&s] { return s.gInProcessDB; };
    context.editDB = [&s] { return s.gEditDB; };
    context.abstractOpen = [&s] { return s.abstractOpen && s.abstractOpen(); };
    context.showStatus = [&s](const std::string& text) {
        if (s.showStatus)
            s.showStatus(text);
    };
    // The id names the user's folder and configuration section: a row of
    // the user table that is not three letters or digits never logs in.
    if (!isUserId(userId))
        ReportFatalError(kSystemModule, "CreateUser", "The user ID " + userId + " is not three letters or digits.");
    // Nothing is written for a user whose folder is not the registrar's own;
    // the folder checked is the one used, to the end of the session.
    const std::shared_ptr<const OpenFolder> held = HoldInProcessFolder(s, userId);
    const std::shared_ptr<const HeldFolder> found = lastHeld.lock();
    giveOwnNamesToSecondNames(*held, userId, s.gAppPath, found && &found->folder == held.get() && found->foundOpen);
    s.gCurrentUser = std::make_unique<clsUser>(std::move(context));
    clsUser& u = *s.gCurrentUser;
    u.setUser(userId);
    s.gUserId = userId;

    const std::string folder = inProcessFolder(s.folders(), userId);
    struct UserKey {
        std::string_view name;
        std::string defaultValue;
        void (clsUser::*set)(const std::string&);
        // The folder's rule (requireFolderKey); none for the in-process key,
        // which is only handed to the bundle engine (nothing is read or
        // written there: the user's store is always in the in-process root).
        const WorkingFolderKind* kind;
    };
    const UserKey keys[] = {{kUserInProcess, folder, &clsUser::setInProcessAbsDir, nullptr},
                            {kUserRaw, s.gRawAbstractsDir, &clsUser::setRawAbsDir, &workingfolders::kRaw},
                            {kUserAccBun, s.gAcceptedBundleDir, &clsUser::setAccBunDir, &workingfolders::kAccepted},
                            {kUserArchBun, s.gArchiveBundleDir, &clsUser::setArchBunDir, &workingfolders::kArchive}};
    for (const UserKey& k : keys) {
        if (auto v = ReadQuarnelIni(s.gIniFile, userId, k.name)) {
            if (k.kind)
                requireFolderKey(s.gAppPath, s.gIniFile, userId, k.name, *v, IniPathRule::Path, *k.kind);
            (u.*k.set)(resolveIniPath(s.gAppPath, *v, IniPathRule::Path));
            continue;
        }
        // Written relative to the installation, as the set-up writes its
        // folders, so that a moved or copied installation keeps its own.
        // Each key whole or not at all: those written before stay.
        try {
            writeQuarnelIniKey(s.gIniFile, userId, k.name, iniPathValue(s.gAppPath, k.defaultValue));
        } catch (const ComError& e) {
            ReportFatalError(kSystemModule, "CreateUser", "Error in putting " + userId + "entries in Quarnel.ini",
                             e.description() + "\r\n" + iniWriteRefusal(s.gIniFile));
        }
        (u.*k.set)(k.defaultValue);
    }
    // The store is made after the keys: a first login stopped in between
    // leaves the keys without the store, and this login finishes it.
    EnsureInProcessStore(s.folders(), s.stores(), *held, userId);
    u.setRejAbsDir(s.gRejectedBundleDir);
    // The store, its log and its shared memory are reached through the
    // folder held: the database is named by the path through it.
    const std::string store = held->through(kInProcessDbName).string();
    // A damaged store is never worked on, repaired or replaced here: the
    // abstracts in it may be all there is of them.
    struct stat st {};
    if (::fstatat(held->fd(), kInProcessDbName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const std::optional<std::string> damage = inProcessStoreDamage(store))
            fatalReport("The in-process database of user " + userId + " is damaged:\r\n" + store + "\r\n(" +
                            *damage +
                            ")\r\n\r\nQuarnel has left the file as it is and ends now. Keep the file, and ask your "
                            "system administrator to restore it from a backup or to recover the abstracts in it; "
                            "then start Quarnel again.",
                        std::string("Quarnel"), MsgIcon::Stop);
        refuseWhatQuarnelDidNotMake(store, held->path() / kInProcessDbName, userId, s.gAppPath);
    }
    s.gInProcessDB = s.gVexConnection.Connect(jetConnectionString(store), 3, 30, 30);
    s.gInProcessDB->keepWhileAlive(held);
    useAsSingleWriterStore(*s.gInProcessDB);
    u.setStatus("Default directories are set.");
}

std::unique_ptr<FileLock> LockInProcessStore(ShellSession& s, const std::string& userId)
{
    return FileLock::tryTakeIn(*HoldInProcessFolder(s, trim(userId)), "quarnel.lock");
}

std::optional<std::string> inProcessStoreDamage(const std::string& path)
{
    // Every page is read when the store is small enough for that to take
    // about a second at every login (some 30,000 abstracts; reading a store
    // of 100,000 from a cold disk took 17 s). A larger store has all but its
    // abstracts' own rows read: its other tables, and the working order of
    // the abstracts, from which the editor's lists are read.
    constexpr uintmax_t kReadWhole = 256ull << 20;
    auto db = Connection::create();
    db->setConnectionString(connectionStringFor(path));
    try {
        db->open();
        std::vector<std::string> checks;
        const bool whole = fs::file_size(path) <= kReadWhole;
        if (whole) {
            checks.push_back("PRAGMA quick_check(1)");
        } else {
            for (const std::string& table : db->tableNames())
                if (!inprocess::InProcessTables::isAbstractsTable(table))
                    checks.push_back("PRAGMA quick_check(" + quoteIdentifier(table) + ")");
        }
        for (const std::string& check : checks) {
            const std::string verdict = db->scalar(check).concatText();
            if (verdict != "ok")
                return verdict;
        }
        if (!whole)
            inprocess::InProcessTables(*db).readWorkingOrder();
        return std::nullopt;
    } catch (const ComError& e) {
        if (e.number() == dberr::Damaged)
            return e.description();
        throw;
    }
}

void CompleteLogin(AppSession& s, const std::string& userId)
{
    InitDirs(s.folders(), s.gIniFile);
    CreateUser(s, trim(userId));
    // Stored failures from before each had an owner go to their registrars
    // before anything of this user's reads them.
    if (s.gEditDB && s.gTrackDB && s.gInProcessDB && inprocess::StoredFailures::kept(*s.gEditDB))
        inprocess::giveOwnerlessFailures(*s.gEditDB, *s.gTrackDB, s.gUserId, [&s] {
            return inprocess::InProcessTables(*s.gInProcessDB).idsAtWork();
        });
    s.gTextEditMode = InProcessStore(s.stores(), s.inProcess()).GetTextEditingOption();
}

} // namespace quarnel::shell
