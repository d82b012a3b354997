#include "Login.h"

#include "Accounts.h"
#include "AsciiCase.h"
#include "AtomicWrite.h"
#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "OpenFolder.h"
#include "IniFile.h"
#include "InProcessStore.h"
#include "InProcessTables.h"
#include "InitDbs.h"
#include "QuarnelIni.h"
#include "MessageBox.h"
#include "PlainFile.h"
#include "OwnerlessFailures.h"
#include "ErrorReporter.h"
#include "ShellServices.h"
#include "AppSession.h"
#include "UserStore.h"
#include "PasswordHash.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Folders of this account in the in-process root (`root`, open as `rootFd`)
// that hold an in-process database under a name that is no user's (`ids`):
// a user's folder renamed.
std::vector<fs::path> ownStoresUnderOtherNames(int rootFd, const fs::path& root, const std::vector<std::string>& ids)
{
    std::vector<fs::path> found;
    const int listFd = ::dup(rootFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return found;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." ||
            std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return ascii::equalsNoCase(id, name); }))
            continue;
        struct stat st {};
        if (::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const std::string store = name + "/" + kInProcessDbName;
        if (::fstatat(rootFd, store.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            found.push_back(root / name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The users' ids, the names of their in-process folders; when the user
// table cannot be read, every name that could be an id.
std::vector<std::string> userIdsOf(const ShellSession& s, int rootFd)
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
    const int listFd = ::dup(rootFd);
    if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const dirent* e = ::readdir(dir))
            if (isUserId(e->d_name))
                ids.emplace_back(e->d_name);
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    return ids;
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

} // namespace

void CheckInProcessFolder(const ShellSession& s, const std::string& userId)
{
    if (!isUserId(userId))
        ReportFatalError(kSystemModule, "CreateUser", "The user ID " + userId + " is not three letters or digits.");
    const fs::path root = s.gInProcessAbstractsDir;
    const fs::path folder = inProcessFolder(s, userId);
    const auto refuse = [&](const std::string& what, const std::string& fix) {
        fatalReport("The in-process folder of user " + userId + ", " + folder.string() + ", " + what +
                        "\r\n\r\nQuarnel has read and changed nothing there and ends now. " + fix +
                        "\r\nThen start Quarnel again.",
                    std::string("Quarnel"), MsgIcon::Stop);
    };
    // The administrator's command, on a line of its own.
    const auto asRoot = [](const std::string& command) { return ", as root:\r\n    " + command; };
    // The root is made at the first login when the installation has none,
    // as the users' folders are.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec)))
        fs::create_directories(root);
    std::optional<OpenFolder> opened;
    try {
        opened.emplace(openFolder(s.gAppPath, root));
    } catch (const FolderRefused& e) {
        if (e.code().value() != ELOOP && e.code().value() != ENOTDIR)
            throw;
        fatalReport("The users' in-process folders in " + root.string() +
                        " cannot be reached as a folder of the installation: " + e.what() +
                        "\r\n\r\nQuarnel has read and changed nothing there and ends now. Ask your system "
                        "administrator to put the folder itself in the place of what stands there; then start Quarnel again.",
                    std::string("Quarnel"), MsgIcon::Stop);
    }
    if (!S_ISDIR(opened->status().st_mode))
        throw std::system_error(ENOTDIR, std::generic_category(), root.string());
    const int rootFd = opened->fd();
    const auto look = [&](struct stat& st) {
        if (::fstatat(rootFd, userId.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        if (errno != ENOENT)
            throw std::system_error(errno, std::generic_category(), "cannot look at " + folder.string());
        return false;
    };
    struct stat st {};
    if (!look(st)) {
        const std::vector<fs::path> renamed = ownStoresUnderOtherNames(rootFd, root, userIdsOf(s, rootFd));
        if (!renamed.empty())
            refuse("is missing." + renamedText(renamed),
                   "Ask your system administrator to give the folder its name back" +
                       asRoot("mv " + renamed.front().string() + " " + folder.string()));
        // The user's first login: the folder is the registrar's alone from
        // the start.
        if (::mkdirat(rootFd, userId.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot make the folder " + folder.string());
        if (!look(st))
            throw std::system_error(ENOENT, std::generic_category(), "cannot make the folder " + folder.string());
    }
    const std::string me = accountName(::geteuid());
    if (!S_ISDIR(st.st_mode))
        refuse("is " + whatStandsAt(folder.c_str()) + ", not a folder of your account: another account may have put it in "
                   "the folder's place." + renamedText(ownStoresUnderOtherNames(rootFd, root, userIdsOf(s, rootFd))),
               "Ask your system administrator to remove it and to put the user's folder back in its place.");
    if (st.st_uid != ::geteuid()) {
        const FolderOwner owner = ownerOf(st.st_uid, s.gAppPath);
        const std::string chown = "chown -R " + me + " " + folder.string();
        const std::vector<fs::path> renamed = ownStoresUnderOtherNames(rootFd, root, userIdsOf(s, rootFd));
        const std::string what = "belongs to " + owner.who + ", not to your account " + me +
                                 ": Quarnel keeps a user's work in process only in a folder of the registrar's "
                                 "own account, closed to every other." + renamedText(renamed);
        if (owner.left)
            refuse(what + "\r\n\r\nThe user's work in process (the abstracts in process and set aside, and the "
                          "end of their bundle) waits in it for the account that takes it over, and goes on where "
                          "it was left once the folder is that account's.",
                   "Ask your system administrator to give the folder to that account (" + me +
                       ", the account you use now, or another)" + asRoot(chown));
        if (!renamed.empty())
            refuse(what, "Ask your system administrator to move it out of the way and to give the user's folder its "
                         "name back" + asRoot("mv " + renamed.front().string() + " " + folder.string()));
        refuse(what, "If this user's work passes to you, ask your system administrator to give you the folder" +
                         asRoot(chown) + "\r\nOtherwise ask your system administrator who put it there.");
    }
    // The folder is the registrar's alone, whatever the installation's
    // group may read: the one looked at, opened without following a link.
    const int fd = ::openat(rootFd, userId.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open the folder " + folder.string());
    const OpenFolder userFolder(fd, folder);
    if (userFolder.status().st_dev != st.st_dev || userFolder.status().st_ino != st.st_ino)
        throw std::runtime_error(folder.string() + " was replaced while it was opened; start Quarnel again.");
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot close " + folder.string() + " to others");
}

namespace {

// What in the user's in-process folder or the edits database shows that the
// user has had abstracts in a store of this installation; "" when nothing
// does. A store that is missing then was lost, not never made.
std::string workKeptFor(const SessionStores& stores, const std::string& userId, const fs::path& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (ext == ".pending" || ext == ".processing")
            return "the note " + e.path().string() + " of work left unfinished";
        if (name == std::string(kInProcessDbName) + "-wal")
            return "the store's log " + e.path().string();
    }
    if (stores.gEditDB && inprocess::StoredFailures::kept(*stores.gEditDB) &&
        inprocess::StoredFailures(*stores.gEditDB, userId).anyOwned())
        return "stored edit failures of the user's abstracts in the edits database";
    return {};
}

// The template of a new in-process database, read through the
// installation's Mdbs as its working folder (OpenFolder.h): never a store of
// the user's elsewhere (another installation's) that a link in place of
// Mdbs leads to.
std::string inProcessTemplate(const std::string& appPath)
{
    const fs::path source = fs::path(appPath) / "Mdbs" / kInProcessDbName;
    const auto unreadable = [&] {
        return std::runtime_error("cannot read the in-process database template " + source.string());
    };
    std::optional<OpenFolder> mdbs;
    try {
        mdbs.emplace(openWorkingFolder(appPath, source.parent_path(), workingfolders::kDatabases));
    } catch (const WorkingFolderRefused& e) {
        if (!e.missing())
            throw;
        throw unreadable();
    }
    int fd = -1;
    try {
        fd = openPlainFileForReading(*mdbs, kInProcessDbName);
    } catch (const PlainFileRefused&) {
        throw unreadable();
    }
    std::string bytes;
    char buffer[1 << 16];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        bytes.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    ::close(fd);
    if (n < 0)
        throw unreadable();
    return bytes;
}

} // namespace

void EnsureInProcessStore(const SessionFolders& folders, const SessionStores& stores, const std::string& userId)
{
    const fs::path folder = inProcessFolder(folders, userId);
    const fs::path db = folder / kInProcessDbName;
    fs::create_directories(folder);
    // A copy an earlier version was making when it stopped.
    std::error_code ec;
    fs::remove(fs::path(db.string() + ".part"), ec);
    // A store already there is never replaced: it may hold unfinished work.
    if (fs::exists(db))
        return;
    if (const std::string kept = workKeptFor(stores, userId, folder); !kept.empty())
        fatalReport("The in-process database of user " + userId + " is missing:\r\n" + db.string() +
                        "\r\nyet the user has had abstracts in it (" + kept +
                        ").\r\n\r\nQuarnel has not made a new, empty one and ends now. Ask your system "
                        "administrator to restore the file from a backup; then start Quarnel again.",
                    std::string("Quarnel"), MsgIcon::Stop);
    writeFileAtomically(db, inProcessTemplate(folders.gAppPath));
}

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
    // Nothing is written for a user whose folder is not the registrar's own.
    CheckInProcessFolder(s, userId);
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
        if (!WriteQuarnelIni(s.gIniFile, userId, k.name, iniPathValue(s.gAppPath, k.defaultValue)))
            ReportFatalError(kSystemModule, "CreateUser", "Error in putting " + userId + "entries in Quarnel.ini");
        (u.*k.set)(k.defaultValue);
    }
    // The store is made after the keys: a first login stopped in between
    // leaves the keys without the store, and this login finishes it.
    EnsureInProcessStore(s.folders(), s.stores(), userId);
    u.setRejAbsDir(s.gRejectedBundleDir);
    const std::string store = folder + "/" + kInProcessDbName;
    // A damaged store is never worked on, repaired or replaced here: the
    // abstracts in it may be all there is of them.
    if (fs::exists(store))
        if (const std::optional<std::string> damage = inProcessStoreDamage(store))
            fatalReport("The in-process database of user " + userId + " is damaged:\r\n" + store + "\r\n(" +
                            *damage +
                            ")\r\n\r\nQuarnel has left the file as it is and ends now. Keep the file, and ask your "
                            "system administrator to restore it from a backup or to recover the abstracts in it; "
                            "then start Quarnel again.",
                        std::string("Quarnel"), MsgIcon::Stop);
    s.gInProcessDB = s.gVexConnection.Connect(jetConnectionString(store), 3, 30, 30);
    useAsSingleWriterStore(*s.gInProcessDB);
    u.setStatus("Default directories are set.");
}

std::unique_ptr<FileLock> LockInProcessStore(const ShellSession& s, const std::string& userId)
{
    CheckInProcessFolder(s, trim(userId));
    return FileLock::tryTake(fs::path(inProcessFolder(s, trim(userId))) / "quarnel.lock");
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
