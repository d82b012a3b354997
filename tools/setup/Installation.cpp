#include "Installation.h"

#include "Connection.h"
#include "ControlDatabase.h"
#include "DemoBundles.h"
#include "EditsInstallation.h"
#include "FieldDescription.h"
#include "Accounts.h"
#include "AsciiCase.h"
#include "InProcessRoot.h"
#include "OpenFolder.h"
#include "PasswordHash.h"
#include "PgSupport.h"
#include "InProcessSchema.h"
#include "InProcessTables.h"
#include "KnownWork.h"
#include "SetupCommand.h"
#include "IniFile.h"
#include "QuarnelIni.h"
#include "SetupFiles.h"
#include "ShellInstallation.h"
#include "ShellText.h"
#include "Variant.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::setup {

namespace fs = std::filesystem;

namespace {

// The folder without a trailing separator, so that its name and its parent
// are what the user meant.
fs::path normalised(const fs::path& dir)
{
    fs::path p = fs::absolute(dir).lexically_normal();
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    return p;
}

void checkTarget(const fs::path& root)
{
    const std::string s = root.string();
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            throw InstallError("the folder name contains a control character");

    std::error_code ec;
    const fs::file_status st = fs::symlink_status(root, ec);
    if (!fs::exists(st))
        return;
    if (fs::exists(root / kIniFile))
        throw InstallError(s + " already holds a Quarnel installation; it is left as it is");
    if (!fs::is_directory(fs::status(root)))
        throw InstallError(s + " exists and is not a folder");
    if (!fs::is_empty(root, ec) || ec)
        throw InstallError(s + " is not empty; give a new or empty folder");
}

void syncFolder(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

const std::vector<InstallStep>& installSteps()
{
    static const std::vector<InstallStep> steps = {
        {"database folder", [](const InstallPaths& p) { fs::create_directories(p.workPath(kControlDb).parent_path()); }},
        {"control database",
         [](const InstallPaths& p) { createControlDatabase(p.workPath(kControlDb), FieldDescription::version10()); }},
        {"code-values database",
         [](const InstallPaths& p) {
             createDatabase(p.workPath(kCatvalsDb), std::string(embedded::codevaluesSchema()) + "\n" +
                                                        std::string(embedded::codevaluesSeed()));
         }},
        {"edits database",
         [](const InstallPaths& p) {
             createDatabase(p.workPath(kEditsDb),
                            std::string(embedded::editsSchema()) + "\n" + std::string(embedded::editsSeed()));
         }},
        // After the control database: the metafile's name and layouts are
        // those NAACCRParameters gives.
        {"edits metafile", writeDemoEditsMetafile},
        {"demo records", writeDemoRecords},
        {"tracking database", writeTrackingDatabase},
        {"working folders", makeWorkingFolders},
        {"toolbar pictures", writeToolbarPictures},
        {"help document", writeHelpDocument},
        {"demo bundles", writeDemoBundles},
        {"passwords file", writePasswordsFile},
        // Next to last: nothing is written on a server for an installation
        // that failed before.
        {"tracking database on the server", writeServerTrackingDatabase},
        // Last: a folder is an installation once it has its Quarnel.ini.
        {"Quarnel.ini", writeQuarnelIni},
    };
    return steps;
}

namespace {

// The folder of the users' in-process folders, relative to the installation.
fs::path usersFoldersFolder()
{
    for (const WorkingFolder& f : workingFolders())
        if (f.key == inikeys::InProcessAbstracts.key)
            return f.folder;
    return {};
}

// The registry's staff share a group: every file of the installation is
// readable and writable by its owner and that group, and by no other account,
// whatever the umask; an owner-only file (the generated passwords) stays so.
// With a named group, files are given to it and folders pass it on (set-group-
// id) to what the program creates in them later.
void shareWithGroupOnly(const fs::path& work, const InstallOptions& options)
{
    gid_t gid = static_cast<gid_t>(-1);
    if (!options.group.empty()) {
        const group* g = ::getgrnam(options.group.c_str());
        if (!g)
            throw InstallError("there is no group named " + options.group);
        gid = g->gr_gid;
    }
    auto share = [&](const fs::path& p, bool folder) {
        if (gid != static_cast<gid_t>(-1) && ::lchown(p.c_str(), static_cast<uid_t>(-1), gid) != 0)
            throw InstallError("cannot give " + p.string() + " to the group " + options.group + ": " +
                               std::strerror(errno));
        const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
        fs::perms mode;
        // In the installation folder and in the folder of the users'
        // in-process folders an account renames, replaces or removes only
        // what it owns (the sticky bit): no colleague can move Quarnel.ini,
        // InProcess, Raw or Mdbs away and put something of theirs in its
        // place, nor a link or a folder in a registrar's folder's place. The
        // program writes Quarnel.ini in place there (IniFile::update).
        if (folder)
            mode = fs::perms::owner_all | fs::perms::group_all |
                   (gid != static_cast<gid_t>(-1) ? fs::perms::set_gid : fs::perms::none) |
                   (p == work || p == work / usersFoldersFolder() ? fs::perms::sticky_bit : fs::perms::none);
        else if (p.filename() == kPasswordsFile)
            mode = owner;
        else
            mode = owner | fs::perms::group_read | fs::perms::group_write;
        fs::permissions(p, mode);
    };
    share(work, true);
    for (const auto& e : fs::recursive_directory_iterator(work))
        if (!e.is_symlink())
            share(e.path(), e.is_directory());
}

} // namespace

void createInstallation(const fs::path& dir) { createInstallation(dir, randomPasswords()); }

void createInstallation(const fs::path& dir, const InstallOptions& options)
{
    checkPasswords(options);
    checkTrackingServer(options);
    const fs::path root = normalised(dir);
    checkTarget(root);

    const fs::path parent = root.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        throw InstallError("cannot create " + parent.string() + ": " + ec.message());

    std::string tmpl = (parent / ("." + root.filename().string() + ".setup-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw InstallError("cannot create a work folder beside " + root.string() + ": " + std::strerror(errno));
    const InstallPaths paths{root, tmpl, options};

    try {
        for (const InstallStep& step : installSteps()) {
            try {
                step.run(paths);
            } catch (const std::exception& e) {
                throw InstallError(step.what + ": " + e.what());
            }
        }
        shareWithGroupOnly(paths.work, options);
        // Renaming onto an empty folder replaces it; onto anything else fails,
        // so content that appeared meanwhile is never overwritten.
        if (::rename(paths.work.c_str(), root.c_str()) != 0)
            throw InstallError("cannot move the installation into " + root.string() + ": " + std::strerror(errno));
        syncFolder(parent);
    } catch (...) {
        fs::remove_all(paths.work, ec);
        throw;
    }
}

namespace {

constexpr const char* kInProcessStore = "Inproces.mdb";

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The users' folders in the folder of the users' in-process folders that
// the group (or every account) may open, each named with what in it that
// the program reads or writes has a second name or is another account's
// than the folder's: an earlier version left them so, and another account
// may have reached the registrar's store through them.
std::string usersFoldersOpenToOthers(const OpenFolder& root)
{
    std::string text;
    for (const std::string& name : root.names()) {
        struct stat st {};
        if (::fstatat(root.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_mode & 0077) == 0)
            continue;
        text += "\n" + (root.path() / name).string() + " (the account " + accountName(st.st_uid) + "'s, mode " +
                modeText(st.st_mode) + ")";
        const int fd = ::openat(root.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const OpenFolder folder(fd, root.path() / name);
        for (const std::string& file : folder.names()) {
            struct stat f {};
            if (::fstatat(folder.fd(), file.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode))
                continue;
            if (f.st_nlink > 1)
                text += "\n    " + file + " has a second name (" + std::to_string(f.st_nlink) + " names in all)";
            else if (f.st_uid != st.st_uid)
                text += "\n    " + file + " belongs to the account " + accountName(f.st_uid);
        }
    }
    if (text.empty())
        return {};
    return "These users' folders are open to other accounts, as an earlier version could leave them:" + text +
           "\nEach registrar's next login closes the registrar's own to every other account, gives a file of the "
           "registrar's there with a second name a name of its own, and refuses by name what in it is another "
           "account's, with the commands that mend it.";
}

// What the installation's databases know of registrars' work in process
// (KnownWork), read as they are, nothing written: the edits database, and
// the tracking database when it is the installation's own file.
inprocess::KnownWork workKnownIn(const fs::path& root, const fs::path& ini)
{
    const auto open = [](const std::string& connectionString) {
        auto db = Connection::create();
        db->setMode(adModeRead);
        db->open(connectionString, "", "");
        return db;
    };
    using namespace inikeys;
    const auto value = [&](const IniKey& key) {
        const std::optional<std::string> v = ReadQuarnelIni(ini, key.section, key.key);
        if (!v)
            throw std::runtime_error(ini.string() + " has no key " + std::string(key.key) + " in [" +
                                     std::string(key.section) + "]");
        return *v;
    };
    const auto edits = open(connectionStringFor(resolveIniPath(root.string(), value(QuarnDbPath), QuarnDbPath.rule)));
    const std::string tracking = value(TrackingDbConnectionString);
    std::shared_ptr<Connection> track;
    if (!pg::namesServer(tracking))
        track = open(tracking);
    inprocess::KnownWork known(edits.get(), track.get());
    edits->close();
    if (track)
        track->close();
    return known;
}

// The abstracts the users' stores in `users` (the folder of the users'
// folders, open) hold, as root reads every registrar's: each store reached
// through its folder opened without following a link, read as it is. A
// store that cannot be read is named in `unread`.
std::set<int32_t> heldByStores(const OpenFolder& users, std::string& unread)
{
    std::set<int32_t> held;
    for (const std::string& name : users.names()) {
        const int fd = ::openat(users.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const OpenFolder folder(fd, users.path() / name);
        struct stat st {};
        if (::fstatat(fd, kInProcessStore, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        try {
            auto db = Connection::create();
            db->setMode(adModeRead);
            db->open(connectionStringFor(folder.through(kInProcessStore)), "", "");
            for (int32_t id : inprocess::InProcessTables(*db).idsAtWork())
                held.insert(id);
            db->close();
        } catch (const std::exception& e) {
            unread += "\n" + (folder.path() / kInProcessStore).string() + " cannot be read (" + folder.named(e.what()) +
                      ")";
        }
    }
    return held;
}

// User IDs, matched without regard to case.
using UserIds = std::set<std::string, ascii::LessNoCase>;

// The users who have logged in to the installation: the sections of its
// Quarnel.ini named by a user ID that hold the user's in-process key.
UserIds usersLoggedIn(const fs::path& ini)
{
    UserIds users;
    const IniFile file = IniFile::load(ini);
    for (const std::string& section : file.sectionNames())
        if (isUserId(section) && file.find(section, kUserInProcess).has_value())
            users.insert(section);
    return users;
}

// The take-in folders that accounts which have left the installation (gone,
// or no longer of its group) left in its raw folders (its own, and each
// user's) with a delivery a stopped take-in took out of the raw folder,
// where no registrar is offered it (heldDeliveriesIn): each named, with the
// commands that put its files back into the raw folder, replacing nothing,
// and remove the folder. "" when there is none.
std::string departedHeldDeliveries(const fs::path& root, const fs::path& ini)
{
    struct stat inst {};
    if (::stat(root.c_str(), &inst) != 0)
        return {};
    std::set<fs::path> rawFolders;
    if (const std::optional<std::string> raw =
            ReadQuarnelIni(ini, inikeys::RawAbstracts.section, inikeys::RawAbstracts.key))
        rawFolders.insert(fs::path(resolveIniPath(root.string(), *raw, inikeys::RawAbstracts.rule)).lexically_normal());
    for (const std::string& user : usersLoggedIn(ini))
        if (const std::optional<std::string> raw = ReadQuarnelIni(ini, user, kUserRaw))
            rawFolders.insert(fs::path(resolveIniPath(root.string(), *raw, IniPathRule::Path)).lexically_normal());
    const auto departed = [&inst](uid_t owner) {
        return !::getpwuid(owner) || !accountInGroup(owner, inst.st_gid);
    };
    std::string text;
    for (const fs::path& raw : rawFolders)
        for (const HeldDelivery& held : heldDeliveriesIn(raw, departed)) {
            text += "\n" + held.folder.string() + " (the account " + accountName(held.owner) + "'s)";
            if (held.closed != 0) {
                text += " cannot be read (" + std::string(std::strerror(held.closed)) + "): run this as root.";
                continue;
            }
            std::string commands;
            for (const std::string& file : held.files)
                commands += shellCommand({"mv", "-n", (held.folder / "received" / file).string(), (raw / file).string()}) +
                            " && ";
            text += " holds it; as root:\n    " + commands +
                    shellCommand({"rmdir", (held.folder / "received").string()}) + " && " +
                    shellCommand({"rm", "-r", held.folder.string()});
        }
    if (text.empty())
        return {};
    return "The raw folders hold take-in folders of accounts that have left the installation's group " +
           groupName(inst.st_gid) + ", each with a delivery a stopped take-in of theirs took out of the raw folder, "
           "where no registrar is offered it; nothing of them was changed:" + text +
           "\nEach command puts the delivery back into its raw folder, to be taken in as any other (where a file has "
           "come under its name since, it stops before anything is removed: move it in under another name).";
}

// When `when` was, for the administrator: "2026-12-17 16:09", local time.
std::string timeText(time_t when)
{
    struct tm local {};
    char text[32] = "?";
    if (::localtime_r(&when, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Whether `folder` (below `top`) holds folders alone, no file and no link,
// as a folder of the users' in-process folders does (a home folder, or a
// folder of other work, does not).
bool holdsFoldersAlone(const fs::path& top, const fs::path& folder)
{
    try {
        const OpenFolder open = openFolder(top, folder);
        for (const std::string& name : open.names()) {
            struct stat st {};
            if (::fstatat(open.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                return false;
        }
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// What stands at `path` (below `top`), reached without following a link
// however long the path: none when nothing can be reached there.
std::optional<struct stat> statBelow(const fs::path& top, const fs::path& path)
{
    try {
        const OpenFolder parent = openFolder(top, path.parent_path());
        struct stat st {};
        if (::fstatat(parent.fd(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return st;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

// Whether `path` is `folder` or lies below it, by their names.
bool within(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The installation that keeps `inProcess` as its own folder of the users'
// folders: the folder that holds it, when a Quarnel.ini there names it so.
std::optional<fs::path> installationKeeping(const fs::path& inProcess)
{
    const fs::path other = inProcess.parent_path();
    struct stat st {};
    if (::lstat((other / kIniFile).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    using inikeys::InProcessAbstracts;
    const std::optional<std::string> value =
        ReadQuarnelIni(other / kIniFile, InProcessAbstracts.section, InProcessAbstracts.key);
    if (!value || !isInstallationsOwn(other, resolveIniPath(other.string(), *value, InProcessAbstracts.rule)) ||
        inProcess.filename() != "InProcess")
        return std::nullopt;
    return other;
}

// How the installation `other` shows itself a snapshot or a copy of the
// installation `root` (a hard-link snapshot taken with cp -al or rsync
// --link-dest, or a copy of one): its Quarnel.ini is root's by a second
// name, or names root's own tracking database file. Nothing when it shows
// neither: another installation.
std::optional<std::string> copyOfThis(const fs::path& other, const fs::path& root)
{
    struct stat theirs {}, ours {};
    if (::lstat((other / kIniFile).c_str(), &theirs) != 0 || ::lstat((root / kIniFile).c_str(), &ours) != 0)
        return std::nullopt;
    if (theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino)
        return "its Quarnel.ini is this installation's, by a second name";
    using inikeys::TrackingDbConnectionString;
    const std::optional<std::string> named =
        ReadQuarnelIni(other / kIniFile, TrackingDbConnectionString.section, TrackingDbConnectionString.key);
    const std::optional<std::string> own =
        ReadQuarnelIni(root / kIniFile, TrackingDbConnectionString.section, TrackingDbConnectionString.key);
    if (named && own && *named == *own && !pg::namesServer(*own))
        return "its Quarnel.ini names this installation's tracking database";
    return std::nullopt;
}

// Whether `folder` lies in an installation other than `root` (a folder
// above it holds a Quarnel.ini): another installation's work, whatever its
// key names.
bool withinAnotherInstallation(const fs::path& folder, const fs::path& root)
{
    for (fs::path at = folder.parent_path(); at.has_relative_path(); at = at.parent_path()) {
        struct stat st {};
        if (at != root && ::lstat((at / kIniFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

// Who the in-process databases of the installation miss, and where the
// search for them goes: `users` (their user IDs; "" stands for any user's),
// searched in `top` and the folders below it on its disk. `stands`: the
// folder of the users' folders (`folder`) is in its place, so each user's
// folder went alone; else the folder of the users' folders went with them.
struct Missing {
    fs::path folder;
    bool stands = false;
    UserIds users;
    fs::path top;
};

// A folder found on the disk with stores the installation misses, and the
// place it goes back to.
struct Found {
    fs::path folder, place;
    uid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<FoundInProcessStore> stores;
    // A user's folder alone, while the folder of the users' folders is
    // gone: that is made anew first.
    bool madeAnew = false;
    // Another installation keeps it as its own: it is named, never given
    // as the way back.
    std::optional<fs::path> keptBy;
    // That installation is a snapshot or a copy of this one (copyOfThis):
    // how it shows it.
    std::optional<std::string> copyOfThis;
};

// What the search for `missing` finds, below `from` (its top, or one folder
// found by it). What went with the stores: each user's folder alone, when
// the folder of the users' folders stands; else the folder of the users'
// folders, the found folder's parent, unless that holds other than folders
// (a user's folder moved alone there, then the folder of the users' folders
// lost: made anew for it). Several may be found for one place (another
// installation's stores of the same user IDs).
std::vector<Found> foundAway(const Missing& missing, const fs::path& from)
{
    const bool anyUser = missing.users.count("") > 0;
    const auto wanted = [&](const std::string& name) {
        return missing.users.count(name) > 0 || (anyUser && isUserId(name));
    };
    std::vector<Found> found;
    const auto add = [&](const fs::path& folder, const fs::path& place, const FoundInProcessStore& store, bool anew) {
        for (Found& f : found)
            if (f.folder == folder) {
                f.stores.push_back(store);
                return;
            }
        struct stat st {};
        if (const auto there = statBelow(missing.top, folder))
            st = *there;
        const fs::path inProcess = place == missing.folder ? folder : folder.parent_path();
        const std::optional<fs::path> keptBy = installationKeeping(inProcess);
        found.push_back({folder, place, st.st_uid, st.st_dev, st.st_ino, {store}, anew, keptBy,
                         keptBy ? copyOfThis(*keptBy, missing.folder.parent_path()) : std::nullopt});
    };
    std::vector<FoundInProcessStore> stores;
    try {
        stores = inProcessStoresBelow(openFolder(missing.top, from), wanted);
    } catch (const std::system_error&) {
    }
    for (const FoundInProcessStore& store : stores) {
        const fs::path user = store.store.parent_path(), parent = user.parent_path();
        const std::string id = user.filename().string();
        if (within(user, missing.folder))
            continue;
        if (missing.stands) {
            if (missing.users.count(id))
                add(user, missing.folder / id, store, false);
        } else if (!within(missing.folder, parent) && holdsFoldersAlone(missing.top, parent)) {
            add(parent, missing.folder, store, false);
        } else {
            add(user, missing.folder / id, store, true);
        }
    }
    return found;
}

// Where the stores `missing` names went, for the administrator: the search
// as a command, each folder found with its owner, its stores with their
// owners and times, and the step's own command that puts it back (none for
// a folder another installation keeps as its own).
std::string whereTheyWent(const fs::path& root, const Missing& missing, const std::vector<Found>& found)
{
    std::string text = "\nThis disk was searched for them, as this command searches it (as root):";
    for (const std::string& user : missing.users)
        text += "\n    " + findStoresCommand(missing.top, user);
    const auto ways = std::count_if(found.begin(), found.end(), [](const Found& f) { return !f.keptBy; });
    const bool copies = std::any_of(found.begin(), found.end(), [](const Found& f) { return f.copyOfThis.has_value(); });
    const bool others = std::any_of(found.begin(), found.end(), [](const Found& f) { return f.keptBy && !f.copyOfThis; });
    if (ways == 0)
        text += std::string(found.empty() ? "\nNone was found there."
                            : "\nNone was found there but in " +
                                  std::string(copies ? "snapshots or copies of this installation" : "") +
                                  (copies && others ? " and in " : "") +
                                  (others ? "the folders other installations keep as their own" : "") +
                                  " (named below), which are left where they are.") +
                " A move to another disk copies a folder there and removes it here: ask who moved it, or search the "
                "other disks (the same search from / without -xdev), move the folder found back onto this disk, and "
                "run this again.";
    std::map<fs::path, int> perPlace;
    bool several = false;
    for (const Found& f : found)
        several = (!f.keptBy && ++perPlace[f.place] > 1) || several;
    if (ways > 0)
        text += several ? "\nFound on this disk in more than one place: their owners and times tell which is this "
                          "installation's. For each folder to be put back, run as root the command under the one "
                          "that is this installation's, and no other:"
                        : "\nFound on this disk; the command under it, run as root, puts it back in its place:";
    for (const Found& f : found) {
        text += "\n" + f.folder.string() + " (the account " + accountName(f.owner) + "'s" +
                (f.copyOfThis ? ", in " + f.keptBy->string() + ", a snapshot or a copy of this installation: " +
                                    *f.copyOfThis
                 : f.keptBy   ? ", where the installation " + f.keptBy->string() + " keeps its own"
                              : "") +
                "), holding ";
        for (size_t i = 0; i < f.stores.size(); ++i)
            text += (i ? "; " : "") + f.stores[i].store.lexically_relative(f.folder).string() + " of the account " +
                    accountName(f.stores[i].owner) + ", changed " + timeText(f.stores[i].changed);
        text += f.copyOfThis ? ": the snapshot's copy as it was then, not moved away from here; it is left where it "
                               "is, and the work done since is not in it."
                : f.keptBy   ? ": that installation's own, which is left to it."
                             : ":\n    " + putBackCommand(root, f.folder);
    }
    if (ways > 0)
        text += "\nThe command moves whatever stands in the folder's place out of the way, to a free name beside it, " +
                std::string(std::any_of(found.begin(), found.end(), [](const Found& f) { return f.madeAnew; })
                                ? "makes the folder of the users' folders anew where a user's folder was found "
                                  "alone, "
                                : "") +
                "and puts the folder back, through folders it opens without following a link (a link made since "
                "this was printed stops it); then it does what this step does.";
    return text;
}

// The same, with the disk searched here; `wayBack` tells whether a folder
// was found that this step puts back.
std::string whereTheyWent(const fs::path& root, const Missing& missing, bool* wayBack = nullptr)
{
    const std::vector<Found> found = foundAway(missing, missing.top);
    if (wayBack)
        *wayBack = std::any_of(found.begin(), found.end(), [](const Found& f) { return !f.keptBy; });
    return whereTheyWent(root, missing, found);
}

// For users whose stores the search found nowhere to put back: the
// administrator's word that lets each user's next login make a new, empty
// store, which this step records (allowNewStore).
std::string newStoresText(const fs::path& root, const Missing& missing)
{
    std::string text = "\nWhere a user's in-process database is lost (found nowhere), the administrator's word lets the user's next login make a new, empty one, which names the work "
                       "not found; abstracts held for the user stay in the held store. The word, for each user:";
    for (const std::string& user : missing.users)
        if (!user.empty())
            text += "\n    " + newStoreCommand(root, user);
    return text;
}

// Puts the folder `target`, which the search for `missing` finds below
// itself, back in its place in the installation `root` (owner and group of
// the installation `owner`, `group`): what stands there moved out of the way
// first, both reached through folders opened without following a link. Says
// what was done.
std::string putBack(const fs::path& root, const Missing& missing, const fs::path& target, uid_t owner, gid_t group)
{
    const fs::path folder = normalised(target);
    if (!liesIn(missing.top, folder.parent_path()))
        throw InstallError(folder.string() + " lies outside " + missing.top.string() + ", the disk searched. Nothing "
                           "was changed.");
    OpenFolder from = [&] {
        try {
            const OpenFolder whole = openFolder(missing.top, folder);
            return openFolder(missing.top, folder.parent_path());
        } catch (const FolderRefused& e) {
            throw InstallError(folder.string() + " cannot be reached without following a link: " + e.what() +
                               " Nothing was changed.");
        }
    }();
    const std::vector<Found> found = foundAway(missing, folder);
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&](const Found& f) { return f.folder == folder && !f.keptBy; });
    if (it == found.end())
        throw InstallError(folder.string() + " is not a folder this installation misses (its name, what it holds, "
                           "or where it stands differs from what the search finds, or another installation keeps it "
                           "as its own). Nothing was changed.");
    const Found& f = *it;
    const auto failed = [&](const std::string& what, int error) {
        return InstallError("cannot " + what + ": " + std::strerror(error) + ".");
    };
    const std::string name = folder.filename().string();
    struct stat st {};
    if (::fstatat(from.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_dev != f.device || st.st_ino != f.inode)
        throw InstallError(folder.string() + " was replaced while it was looked at. Nothing was changed.");
    std::string done;
    const OpenFolder installation = openFolder(root, root);
    const std::string users = missing.folder.filename().string();
    if (f.madeAnew) {
        // The folder of the users' folders made anew, the installation's,
        // unless the installation's stands there: another moved out of the
        // way first.
        struct stat inst {};
        ::fstat(installation.fd(), &inst);
        const bool stands = ::fstatat(installation.fd(), users.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (stands && !(S_ISDIR(st.st_mode) && st.st_uid == owner && st.st_gid == group && (st.st_mode & S_ISVTX))) {
            const fs::path aside = freeNameBeside(missing.folder, ".refused");
            if (::renameat2(installation.fd(), users.c_str(), installation.fd(), aside.filename().c_str(),
                            RENAME_NOREPLACE) != 0)
                throw failed("move " + missing.folder.string() + " out of the way", errno);
            done += "Moved " + missing.folder.string() + " out of the way, to " + aside.string() + ". ";
        }
        if (!stands || !done.empty()) {
            if (::mkdirat(installation.fd(), users.c_str(), 0700) != 0)
                throw failed("make " + missing.folder.string(), errno);
            const int fd = ::openat(installation.fd(), users.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool given = fd >= 0 && ::fchown(fd, owner, group) == 0 &&
                               ::fchmod(fd, 0770 | S_ISVTX | (inst.st_mode & S_ISGID)) == 0;
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            if (!given)
                throw failed("give " + missing.folder.string() + " to the installation", error);
            done += "Made " + missing.folder.string() + ", the folder of the users' in-process folders, anew. ";
        }
    }
    const OpenFolder into = f.place == missing.folder ? openFolder(root, root) : openFolder(root, missing.folder);
    const std::string placeName = f.place.filename().string();
    if (::fstatat(into.fd(), placeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const fs::path aside = freeNameBeside(f.place, f.place == missing.folder ? ".refused" : ".empty");
        if (::renameat2(into.fd(), placeName.c_str(), into.fd(), aside.filename().c_str(), RENAME_NOREPLACE) != 0)
            throw failed("move " + f.place.string() + " out of the way", errno);
        done += "Moved " + f.place.string() + " out of the way, to " + aside.string() + ". ";
    }
    if (::renameat2(from.fd(), name.c_str(), into.fd(), placeName.c_str(), RENAME_NOREPLACE) != 0)
        throw failed("put " + folder.string() + " back as " + f.place.string() + " (" + done + "nothing else was "
                     "changed)", errno);
    ::fsync(into.fd());
    ::fsync(from.fd());
    return done + "Put " + folder.string() + " back in its place, " + f.place.string() + ".";
}

// A new, empty store in the folder of `user` in `users` (the folder of the
// users' folders, open), as the user's first login makes it, its folder
// owner's; "" when the folder is not there as a folder or holds a store.
// Says what was made.
std::string storeMadeFor(const OpenFolder& users, const std::string& user)
{
    const int fd = ::openat(users.fd(), user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    const OpenFolder folder(fd, users.path() / user);
    const struct stat& st = folder.status();
    const int out = ::openat(folder.fd(), kInProcessStore, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return {};
    const std::string image = inprocess::newInProcessStoreImage();
    const bool written = ::write(out, image.data(), image.size()) == static_cast<ssize_t>(image.size()) &&
                         ::fchown(out, st.st_uid, st.st_gid) == 0 && ::fchmod(out, 0660) == 0 && ::fsync(out) == 0;
    const int error = errno;
    ::close(out);
    if (!written) {
        ::unlinkat(folder.fd(), kInProcessStore, 0);
        throw InstallError("cannot make " + (folder.path() / kInProcessStore).string() + ": " + std::strerror(error));
    }
    ::fsync(folder.fd());
    return "Made a new, empty in-process database for user " + user + ", " +
           (folder.path() / kInProcessStore).string() + ", the account " + accountName(st.st_uid) +
           "'s, whose folder held none, although the databases count abstracts as the user's";
}

// Whose a file is, for the step's texts: "the account A's and the group
// G's, mode 0640".
std::string whoseText(const struct stat& st)
{
    return "the account " + accountName(st.st_uid) + "'s and the group " + groupName(st.st_gid) + "'s, mode " +
           modeText(st.st_mode);
}

// What a file is and whose: "a plain file of the account A and the group
// G, mode 0640".
std::string fileText(const struct stat& st)
{
    return kindOfFile(st.st_mode) + " of the account " + accountName(st.st_uid) + " and the group " +
           groupName(st.st_gid) + ", mode " + modeText(st.st_mode);
}

// The names of the file `file` (its disk and number) in the folder open as
// `fd` (named `folder`, and taken: closed here) and in the folders below it
// on the same disk, each reached through its parent without following a
// link, so that a folder swapped for a link meanwhile leads nowhere
// outside; the search goes no further once `wanted` are found.
void namesBelow(int fd, const fs::path& folder, const struct stat& file, size_t wanted, std::vector<fs::path>& found)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (name == "." || name == ".." || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != file.st_dev)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.push_back(name);
        else if (st.st_ino == file.st_ino)
            found.push_back(folder / name);
    }
    for (const std::string& name : folders) {
        if (found.size() >= wanted)
            break;
        const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0)
            namesBelow(below, folder / name, file, wanted, found);
    }
    ::closedir(dir);
}

// Quarnel.ini as the upgrade found it, held open from its look to its
// mend, so that what is changed is the file looked at: the file, and its
// names found in the installation (Quarnel.ini first). A name it has
// outside the installation (a snapshot backup's hard link, or another
// account's file an account of the group linked in) is not found: only
// their number is known.
class FoundIni {
public:
    FoundIni(int fd, const struct stat& status, std::vector<fs::path> namesWithin)
        : fd_(fd), status_(status), namesWithin_(std::move(namesWithin))
    {
    }
    FoundIni(FoundIni&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), status_(other.status_), namesWithin_(std::move(other.namesWithin_))
    {
    }
    FoundIni& operator=(FoundIni&&) = delete;
    ~FoundIni()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int fd() const { return fd_; }
    const struct stat& status() const { return status_; }
    const std::vector<fs::path>& namesWithin() const { return namesWithin_; }
    size_t namesOutside() const
    {
        const size_t all = status_.st_nlink;
        return all > namesWithin_.size() ? all - namesWithin_.size() : 0;
    }
    // "has 3 names in all (hard links), 1 of them not found in the
    // installation, and in it also <name>"
    std::string namesText() const
    {
        std::string text = "has " + std::to_string(status_.st_nlink) + " names in all (hard links), " +
                           std::to_string(namesOutside()) + " of them not found in the installation";
        for (size_t i = 1; i < namesWithin_.size(); ++i)
            text += (i == 1 ? ", and in it also " : ", ") + namesWithin_[i].string();
        return text;
    }

private:
    int fd_;
    struct stat status_;
    std::vector<fs::path> namesWithin_;
};

// Why a Quarnel.ini (`ini`) named outside the installation (`inst`: the
// installation folder's status) too is not taken as the installation's own
// file, whose owner, group or mode the upgrade may change: "" when it is.
// Such a file is the installation's where an earlier version could have
// made it so before a snapshot named it again: the installation's owner's
// and group's, or a registrar's (an account of the installation's group) of
// that group or of the registrar's own main group, as an earlier version's
// write-back left it. Any other is a file outside the installation that an
// account of the group may have linked in.
std::string whyNotTheInstallations(const struct stat& ini, const struct stat& inst)
{
    const std::string group =
        "the group " + groupName(ini.st_gid) + " is not the installation's group " + groupName(inst.st_gid);
    if (ini.st_uid == inst.st_uid)
        return ini.st_gid == inst.st_gid ? "" : group;
    if (!accountInGroup(ini.st_uid, inst.st_gid))
        return "the account " + accountName(ini.st_uid) + " is neither the installation's owner " +
               accountName(inst.st_uid) + " nor an account of its group " + groupName(inst.st_gid);
    const passwd* account = ::getpwuid(ini.st_uid);
    if (ini.st_gid == inst.st_gid || (account && ini.st_gid == account->pw_gid))
        return "";
    return group + ", nor the account " + accountName(ini.st_uid) + "'s main group";
}

// What the link in Quarnel.ini's place leads to (`to`, the installation
// `root` with its status `inst`), for the text, and whether that is the
// installation's own file, whose text a copy in Quarnel.ini's place may
// hold: a plain file of one name in the installation, reached without
// following a link, of the installation's group, which that group reads
// already. Any other file's text, copied there, would be the group's to
// read from then on (a file of another account, or of root alone, such as
// the generated passwords).
bool leadsToTheInstallationsOwn(const fs::path& root, const struct stat& inst, const fs::path& to,
                                std::string& what)
{
    struct stat st {};
    if (to == root) {
        what = "the installation folder itself";
        return false;
    }
    if (!liesIn(root, to)) {
        what = ::lstat(to.c_str(), &st) != 0 ? "where nothing stands" : fileText(st) + ", outside the installation";
        return false;
    }
    try {
        const OpenFolder folder = openFolder(root, to.parent_path());
        if (::fstatat(folder.fd(), to.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            what = "where nothing stands";
            return false;
        }
    } catch (const FolderRefused& e) {
        what = e.code().value() == ENOENT
                   ? "where nothing stands"
                   : "reached only through " + e.part().string() + ", " + whatStandsAt(e.part().c_str());
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_gid == inst.st_gid && (st.st_mode & S_IRGRP)) {
        what = "a plain file of one name in the installation that its group reads (" + whoseText(st) + ")";
        return true;
    }
    what = fileText(st) + ", in the installation";
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        what += ", with " + std::to_string(st.st_nlink) + " names in all (hard links)";
    else if (S_ISREG(st.st_mode))
        what += ", which the installation's group " + groupName(inst.st_gid) + " may not read";
    return false;
}

// The refusal of a Quarnel.ini of the installation `root` (`inst`: its
// folder's status) that is not a plain file (a link, a folder): a
// registrar's first login writes the user's keys into the file itself, in
// place, and the program reads and writes nothing through a link in its
// place. It names what stands there and what to do; it offers a command
// that copies a link's target in its place only where that is the
// installation's own file (leadsToTheInstallationsOwn).
InstallError notAPlainFile(const fs::path& root, const struct stat& inst)
{
    const fs::path ini = root / kIniFile;
    std::string text = ini.string() + " is " + whatStandsAt(ini.c_str()) + ", not a plain file: Quarnel reads and "
                       "writes no link or folder in its place, and a registrar's first login writes the user's keys "
                       "into Quarnel.ini itself, in place. Nothing was changed. ";
    const std::string moveAside = shellCommand({"mv", ini.string(), freeNameBeside(ini, ".refused").string()});
    std::error_code ec;
    const fs::path target = fs::read_symlink(ini, ec);
    if (ec || target.empty())
        return InstallError(text + "Move it out of the way and put the installation's Quarnel.ini back in its place "
                                   "from its backup:\n    " + moveAside + "\nThen run this again.");
    const fs::path to = normalised(root / target);
    std::string what;
    if (leadsToTheInstallationsOwn(root, inst, to, what))
        // The link itself is copied should it be replaced by another before
        // the command is run: the next run then refuses it again.
        return InstallError(text + "It leads to " + to.string() + ", " + what + ": where that is the "
                            "installation's Quarnel.ini, put that file itself in its place:\n    " +
                            shellCommand({"cp", "--no-dereference", "--remove-destination", to.string(),
                                          ini.string()}) +
                            "\notherwise move the link out of the way and put the installation's Quarnel.ini back "
                            "from its backup. Then run this again.");
    return InstallError(text + "It leads to " + to.string() + ", " + what + ": that is not the installation's own "
                        "file (a plain file of one name in the installation that its group reads), and its text is "
                        "not to be copied in its place. Move the link out of the way and put the installation's "
                        "Quarnel.ini back in its place from its backup:\n    " + moveAside + "\nThen run this again.");
}

// The installation's Quarnel.ini, held open as it stands. Refused, with
// what stands there and what to do, when it is not a plain file, or when it
// has names outside the installation and is not the installation's own
// (whyNotTheInstallations): its owner, group and mode are those of a file
// outside the installation too, and the step changes none of them. Nothing
// is changed.
FoundIni iniAsItStands(const fs::path& root)
{
    const fs::path ini = root / kIniFile;
    const OpenFolder installation = openFolder(root, root);
    const struct stat& inst = installation.status();
    const int fd = ::openat(installation.fd(), kIniFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        throw InstallError(root.string() + " holds no Quarnel installation: it has no " + kIniFile.string());
    if (fd < 0 && errno != ELOOP)
        throw InstallError("cannot open " + ini.string() + ": " + std::strerror(errno) + ". Nothing was changed.");
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        throw notAPlainFile(root, inst);
    }
    std::vector<fs::path> names;
    if (st.st_nlink > 1) {
        const int top = ::openat(installation.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top >= 0)
            namesBelow(top, root, st, st.st_nlink, names);
        // Quarnel.ini itself, found by the search too, comes first.
        names.erase(std::remove(names.begin(), names.end(), ini), names.end());
        std::sort(names.begin(), names.end());
    }
    names.insert(names.begin(), ini);
    FoundIni found(fd, st, std::move(names));
    const std::string why = found.namesOutside() > 0 ? whyNotTheInstallations(st, inst) : std::string();
    if (!why.empty())
        throw InstallError(ini.string() + " " + found.namesText() + ". It is " + whoseText(st) +
                           ", and not taken as the installation's own file: " + why + "; its owner, group and mode "
                           "are those of the file under its other names too. Nothing was changed. Move it out of the "
                           "way and put the installation's Quarnel.ini back in its place from its backup (the file "
                           "keeps its other names):\n    " +
                           shellCommand({"mv", ini.string(), freeNameBeside(ini, ".refused").string()}) +
                           "\nThen run this again.");
    return found;
}

// Waits for a registrar's first login that is writing into the file open as
// `fd` (IniFile::update holds its lock for a read, a write and two flushes
// of a small file), ten seconds at most: 0, or the error. A file system
// without locks has none to wait for.
int waitForTheWritesIn(int fd)
{
    for (int wait = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++wait) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            return 0;
        if ((errno != EWOULDBLOCK && errno != EINTR) || wait == 1000)
            return errno;
        ::usleep(10000);
    }
    return 0;
}

// Puts in Quarnel.ini's place in the installation folder (open as
// `installation`) a file of its own, the installation's owner's and group's,
// mode 0660, with the text of `ini`, which keeps its other names as it was.
// Under the lock of a first login's write, and only while the name still
// leads to `ini`: a login that writes meanwhile writes into the new file
// after it.
void giveAFileOfItsOwn(const OpenFolder& installation, const FoundIni& ini)
{
    const fs::path path = installation.path() / kIniFile;
    const struct stat& inst = installation.status();
    const auto failed = [&](const std::string& step, int error) {
        return InstallError("cannot give " + path.string() + " a file of its own (" + step +
                            "): " + std::strerror(error) + ". It was left as it is.");
    };
    if (const int error = waitForTheWritesIn(ini.fd()); error != 0)
        throw failed("lock it", error);
    struct stat named {};
    if (::fstatat(installation.fd(), kIniFile.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != ini.status().st_dev || named.st_ino != ini.status().st_ino)
        throw InstallError(path.string() + " was replaced while this step ran, and was left as it is. Run this "
                           "again.");
    std::string text;
    char buffer[8192];
    for (ssize_t n; (n = ::pread(ini.fd(), buffer, sizeof buffer, static_cast<off_t>(text.size()))) != 0;) {
        if (n < 0)
            throw failed("read it", errno);
        text.append(buffer, static_cast<size_t>(n));
    }
    // A new file under a name nothing stood at: whatever an account of the
    // group put under a name of its choice is neither written nor given.
    std::string made;
    int out = -1;
    for (int n = 0; out < 0; ++n) {
        made = "." + kIniFile.string() + ".upgrade-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        out = ::openat(installation.fd(), made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && (errno != EEXIST || n == 100))
            throw failed("make a new file beside it", errno);
    }
    const bool written = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fchown(out, inst.st_uid, inst.st_gid) == 0 && ::fchmod(out, 0660) == 0 &&
                         ::fsync(out) == 0;
    int error = errno;
    ::close(out);
    if (written && ::renameat(installation.fd(), made.c_str(), installation.fd(), kIniFile.c_str()) == 0) {
        ::fsync(installation.fd());
        return;
    }
    error = written ? errno : error;
    ::unlinkat(installation.fd(), made.c_str(), 0);
    throw failed("put it in place", error);
}

// Quarnel.ini (`ini`) as a registrar's first login needs it to write the
// user's keys in place: a plain file of the installation's owner and group
// with read and write for the group, mode 0660 as the set-up makes it. A
// file the installation alone names is given these; one named outside it
// too is left as it is under those names (a snapshot's copy, as it was
// taken), and the installation gets a file of its own in its place, with
// the same text. Says what was changed ("" when nothing was).
std::string iniForAFirstLogin(const OpenFolder& installation, const FoundIni& ini)
{
    const struct stat &inst = installation.status(), &st = ini.status();
    constexpr mode_t kGroupReadsAndWrites = S_IRGRP | S_IWGRP;
    if (st.st_uid == inst.st_uid && st.st_gid == inst.st_gid &&
        (st.st_mode & kGroupReadsAndWrites) == kGroupReadsAndWrites)
        return {};
    const std::string path = (installation.path() / kIniFile).string(), owner = accountName(inst.st_uid),
                      group = groupName(inst.st_gid);
    const std::string why = ", so that a registrar's first login may write the user's keys into it in place: ";
    // A registrar's file is what an earlier version's write-back left.
    const std::string was = whoseText(st) + (st.st_uid != inst.st_uid && accountInGroup(st.st_uid, inst.st_gid)
                                                 ? ", as an earlier version's write-back could leave it"
                                                 : "");
    if (ini.namesOutside() > 0) {
        giveAFileOfItsOwn(installation, ini);
        return "Gave " + path + " a file of its own, the installation's owner " + owner + "'s and group " + group +
               "'s, mode 0660, with the same text" + why + "the file that stood there, " + was + ", " +
               ini.namesText() + "; it keeps its other names and was left as it is.";
    }
    if (::fchown(ini.fd(), inst.st_uid, inst.st_gid) != 0 || ::fchmod(ini.fd(), 0660) != 0)
        throw InstallError("cannot give " + path + " to the installation's owner (run this as root): " +
                           std::strerror(errno) + ".");
    const bool owners = st.st_uid == inst.st_uid && st.st_gid == inst.st_gid;
    std::string done = "Gave " + path +
                       (owners ? " mode 0660, read and write for the installation's group " + group
                               : " to the installation's owner " + owner + " and group " + group + ", mode 0660") +
                       why + "it was " + (owners ? "mode " + modeText(st.st_mode) : was) + ".";
    for (size_t i = 1; i < ini.namesWithin().size(); ++i)
        done += (i == 1 ? " Its other names, all in the installation, share the change: " : ", ") +
                ini.namesWithin()[i].string();
    return ini.namesWithin().size() > 1 ? done + "." : done;
}

// The installation folder given the sticky bit, and its Quarnel.ini (`ini`,
// held open since the step looked at it) what a first login's write needs
// (iniForAFirstLogin): an account of the group may then move or replace
// nothing the installation folder holds (InProcess, the working folders,
// Quarnel.ini), and a registrar's first login writes the user's keys into
// Quarnel.ini in place. Says what was changed ("" when nothing was).
std::string stickyInstallationFolder(const fs::path& root, const FoundIni& ini)
{
    const OpenFolder installation = openFolder(root, root);
    const struct stat& inst = installation.status();
    std::string done;
    if (!(inst.st_mode & S_ISVTX)) {
        if (::fchmod(installation.fd(), (inst.st_mode & 07777) | S_ISVTX) != 0)
            throw InstallError("cannot give " + root.string() + " the sticky bit (run this as root): " +
                               std::strerror(errno) + ".");
        done = "Gave the installation folder " + root.string() + " the sticky bit: an account of its group may no "
               "longer move or replace what it holds (InProcess, the working folders, Quarnel.ini).";
    }
    if (const std::string given = iniForAFirstLogin(installation, ini); !given.empty())
        done += (done.empty() ? "" : " ") + given;
    return done;
}

} // namespace

namespace {

// The step; `putBackChosen`: the folder of the users' folders stands where
// the step's own put-back, asked for by the administrator, put it just now,
// and is taken as the installation's whatever stores stand elsewhere.
std::string upgrade(const fs::path& dir, const fs::path& searchFrom, const fs::path& putBackFolder,
                    bool putBackChosen)
{
    const fs::path root = normalised(dir);
    const fs::path ini = root / kIniFile;
    const FoundIni standing = iniAsItStands(root);
    using inikeys::InProcessAbstracts;
    const std::optional<std::string> value = ReadQuarnelIni(ini, InProcessAbstracts.section, InProcessAbstracts.key);
    if (!value)
        throw InstallError(ini.string() + " names no folder of the users' in-process folders (" +
                           std::string(InProcessAbstracts.key) + "in [" + std::string(InProcessAbstracts.section) +
                           "])");
    const fs::path folder = resolveIniPath(root.string(), *value, InProcessAbstracts.rule);
    InProcessRoot found = examineInProcessRoot(root, folder);
    const std::string fault = found.fault(inProcessRootKeyText(ini, *value));
    using State = InProcessRoot::State;
    if (found.state == State::Outside)
        throw InstallError(fault + " Nothing was changed. Set the key back to the installation's own folder "
                                   "(InProcessAbstracts=InProcess), then run this again.");
    // This step makes or changes the installation's own folder alone:
    // never one the key names instead (the installation folder itself, or a
    // folder of the group's).
    if (!isInstallationsOwn(root, folder))
        throw InstallError(inProcessRootKeyText(ini, *value) + " names " + folder.string() + ", which is " +
                           (folder.lexically_normal() == root || folder.lexically_normal() == root / ""
                                ? "the installation folder itself"
                                : whatStandsAt(folder.c_str())) +
                           ", not the installation's own folder of the users' in-process folders, " +
                           (root / "InProcess").string() + ": this step works on that folder alone. Nothing was "
                           "changed. Set the key back (InProcessAbstracts=InProcess), then run this again.");
    if (found.state == State::NotAFolder)
        throw InstallError(fault + " Nothing was changed.");
    const std::string owners = "the installation's owner " + accountName(found.owner) + " and group " +
                               groupName(found.group);
    const fs::path own = root / "InProcess";
    const fs::path top = searchFrom.empty() ? diskTopOf(root) : searchFrom;
    const auto storeIn = [&](const std::string& user) {
        struct stat st {};
        return found.open && ::fstatat(found.open->fd(), (user + "/" + kInProcessStore).c_str(), &st,
                                       AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    };
    UserIds inPlace;
    if (found.open)
        for (const std::string& name : found.open->names())
            if (storeIn(name))
                inPlace.insert(name);
    // What the databases know of registrars' work that no store in place
    // holds (an abstract is the work of the store that holds it): a user's
    // whose store is not in its folder went with the folder.
    inprocess::WorkByUser work, counted;
    std::string unreadable, unread;
    try {
        const std::set<int32_t> held = found.open ? heldByStores(*found.open, unread) : std::set<int32_t>{};
        const inprocess::KnownWork known = workKnownIn(root, ini);
        work = known.all(held);
        counted = known.all();
    } catch (const std::exception& e) {
        unreadable = e.what();
    }
    const bool genuineState = found.state == State::Installations || found.state == State::NoStickyBit;
    const bool stands = genuineState || !inPlace.empty();
    Missing missing{own, stands, {}, top};
    std::string list;
    for (const auto& [user, what] : work) {
        // Stored failures of no one's tie no user's folder to the folder
        // that stands.
        if (user.empty() ? stands : inPlace.count(user) > 0)
            continue;
        missing.users.insert(user);
        list += "\n" + (user.empty() ? std::string("(whose is unknown)") : (own / user / kInProcessStore).string()) +
                " (" + what.text() + ")";
    }
    list += unread;
    // A folder another account put in the place of the installation's,
    // with stores of the users in it of its own making, is not taken as the
    // installation's: the databases know of work of its users that their
    // stores there do not hold, or a store of one of its users, of the
    // installation's group, stands elsewhere on the disk, outside any other
    // installation, as another account's (the installation's, moved away).
    // A copy of the same account's is no sign of it.
    Missing elsewhere{own, false, inPlace, top};
    std::string replaced;
    if (found.state == State::OtherOwner)
        for (const std::string& user : inPlace)
            if (const auto known = work.find(user); known != work.end())
                replaced += "\n" + (folder / user / kInProcessStore).string() + " holds none of the work the "
                            "databases know of (" + known->second.text() + ")";
    // Stores elsewhere tell nothing where the databases show every user's
    // work in place in its store, or where the administrator chose this one.
    bool shownInPlace = false;
    for (const std::string& user : inPlace)
        shownInPlace = shownInPlace || counted.count(user) > 0;
    if (found.state == State::OtherOwner && !inPlace.empty() && replaced.empty() && !shownInPlace && !putBackChosen)
        for (const Found& f : foundAway(elsewhere, top))
            for (const FoundInProcessStore& store : f.stores) {
                struct stat here {};
                const std::string user = store.store.parent_path().filename().string();
                if (!f.keptBy && store.group == found.group && !withinAnotherInstallation(f.folder, root) &&
                    ::fstatat(found.open->fd(), (user + "/" + kInProcessStore).c_str(), &here, AT_SYMLINK_NOFOLLOW) ==
                        0 &&
                    here.st_uid != store.owner)
                    replaced += "\n" + (folder / user / kInProcessStore).string() + " is the account " +
                                accountName(here.st_uid) + "'s, and " + store.store.string() + " the account " +
                                accountName(store.owner) + "'s";
            }
    // A missing folder of an installation registrars have logged in to went
    // away with their stores, whatever the databases know.
    const UserIds loggedIn = found.state == State::Missing ? usersLoggedIn(ini) : UserIds{};
    // The folder put back first, then the step done again.
    const auto putBackAndGoOn = [&](const Missing& away) {
        const std::string back = putBack(root, away, putBackFolder, found.owner, found.group);
        return back + "\n" + upgrade(dir, searchFrom, {}, true);
    };
    std::string done;
    const auto changed = [&] {
        return done.empty() ? std::string("Nothing was changed.") : done + " Nothing else was changed.";
    };
    if (!missing.users.empty() && !stands) {
        if (!putBackFolder.empty())
            return putBackAndGoOn(missing);
        bool wayBack = false;
        const std::string where = whereTheyWent(root, missing, &wayBack);
        throw InstallError(fault +
                           "\nYet the installation's databases know of registrars' work in process whose in-process "
                           "databases are not in it:" + list + "\nThe folder was moved away with them" +
                           (found.state == State::OtherOwner ? ", and this one put in its place" : "") +
                           (wayBack ? ": they are not lost." : ", or they are lost: the search below found none this "
                                                               "step puts back.") +
                           " No folder was made, and nothing was changed." + where);
    }
    if (!replaced.empty()) {
        if (!putBackFolder.empty())
            return putBackAndGoOn(elsewhere);
        throw InstallError(fault + "\nYet it holds in-process databases of users that are not theirs as the "
                           "installation's would be:" + replaced + "\nThe installation's may have been moved away, "
                           "and this one put in its place: it is not taken as the installation's, and nothing was "
                           "changed." + whereTheyWent(root, elsewhere));
    }
    if (!loggedIn.empty()) {
        Missing gone{own, false, loggedIn, top};
        for (const auto& [user, what] : work)
            gone.users.insert(user);
        if (!putBackFolder.empty())
            return putBackAndGoOn(gone);
        std::string users;
        for (const std::string& user : loggedIn)
            users += (users.empty() ? "" : ", ") + user;
        struct stat inst {};
        ::stat(root.c_str(), &inst);
        throw InstallError(
            fault + " Yet registrars have logged in to this installation (" + users + ", as the sections of " +
            ini.string() + " show): their in-process folders were in it, with their work in process. It was moved "
            "away with them: no folder was made, and nothing was changed." + whereTheyWent(root, gone) +
            "\nWhere it is lost, and the registrars' work in process with it, make it anew as the installation's "
            "(the registrars then start with new, empty in-process databases), then run this again:\n    " +
            shellCommand({"install", "-d", "-o", accountName(found.owner), "-g", groupName(found.group), "-m",
                          (inst.st_mode & S_ISGID) ? "3770" : "1770", folder.string()}));
    }
    if (!missing.users.empty() && !putBackFolder.empty())
        return putBackAndGoOn(missing);
    if (!putBackFolder.empty())
        throw InstallError("Nothing is to be put back: the folder of the users' in-process folders, " +
                           folder.string() + ", and the stores of the registrars' work the databases know of are "
                           "in their places. Nothing was changed.");
    const std::string cannotRead =
        unreadable.empty() ? std::string()
                           : "Whether the installation's databases know of registrars' work in process whose "
                             "in-process databases are not in their folders cannot be read (" + unreadable + ").";
    if (found.state == State::Missing || found.state == State::OtherOwner) {
        // Made or taken over only where no other folder of the installation
        // holds users' folders: else one of those may be the installation's,
        // renamed, and this one another account's, put in its place (unless
        // the administrator's put-back chose this one, moving the other
        // aside).
        std::set<fs::path> others;
        for (const FoundInProcessStore& store : putBackChosen ? std::vector<FoundInProcessStore>{}
                                                               : inProcessStoresIn(root))
            if (const fs::path holder = store.store.parent_path().parent_path();
                holder.lexically_normal() != folder.lexically_normal())
                others.insert(holder);
        if (!others.empty()) {
            std::string list;
            for (const fs::path& o : others)
                list += "\n" + o.string();
            throw InstallError(fault + "\nOther folders of the installation hold users' in-process folders:" + list +
                               "\nOne of them may be the installation's, renamed, and " +
                               (found.state == State::Missing ? "none" : "this one another account's") +
                               " put in its place. Nothing was changed. Put the installation's back in place (mv), "
                               "then run this again.");
        }
        if (!cannotRead.empty())
            throw InstallError(fault + "\n" + cannotRead + " Nothing was changed.");
        struct stat inst {};
        if (::stat(root.c_str(), &inst) != 0)
            throw InstallError("cannot read " + root.string() + ": " + std::strerror(errno));
        const mode_t mode = 0770 | S_ISVTX | (inst.st_mode & S_ISGID);
        if (found.state == State::Missing) {
            const OpenFolder parent = openFolder(root, folder.parent_path());
            const std::string name = folder.filename().string();
            if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0)
                throw InstallError("cannot make " + folder.string() + ": " + std::strerror(errno) +
                                   ". Nothing was changed.");
            const int fd = ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                throw InstallError("cannot open " + folder.string() + ": " + std::strerror(errno));
            found.open.emplace(fd, folder);
        }
        const uid_t was = found.open->status().st_uid;
        if (::fchown(found.open->fd(), found.owner, found.group) != 0 || ::fchmod(found.open->fd(), mode) != 0)
            throw InstallError("cannot give " + folder.string() + " to " + owners + " (run this as root): " +
                               std::strerror(errno) + ".");
        done = found.state == State::Missing
                   ? "Made " + folder.string() + ", the folder of the users' in-process folders, " + owners +
                         "'s, with the sticky bit (mode " + modeText(mode) + ")."
                   : "Gave " + folder.string() + " to " + owners + " and the sticky bit (mode " + modeText(mode) +
                         "): it was the account " + accountName(was) +
                         "'s, as an earlier version of Quarnel made it at a registrar's first login. Each account may "
                         "now rename or remove only its own in-process folder there.";
    } else if (found.state == State::NoStickyBit) {
        const struct stat& st = found.open->status();
        if (::fchmod(found.open->fd(), (st.st_mode & 07777) | S_ISVTX) != 0)
            throw InstallError("cannot give " + folder.string() + " the sticky bit (run this as root, or as the "
                               "folder's owner): " + std::strerror(errno) + ". Nothing was changed.");
        done = "Gave " + folder.string() + " the sticky bit: each account may now rename or remove only its own "
               "in-process folder there.";
    }
    // A user's folder without its store where every abstract the databases
    // count as the user's is in another registrar's store (pulled back from
    // the held store): nothing of the user's is missing, and the login,
    // which reads no other registrar's store, finds the store it would make.
    for (const auto& [user, what] : counted)
        if (!user.empty() && !inPlace.count(user) && !work.count(user))
            if (const std::string made = storeMadeFor(*found.open, user); !made.empty())
                done += (done.empty() ? "" : "\n") + made + " (" + what.text() + "): they are all in other "
                        "registrars' in-process databases, pulled back from the held store, and none is missing.";
    if (const std::string sticky = stickyInstallationFolder(root, standing); !sticky.empty())
        done += (done.empty() ? "" : "\n") + sticky;
    const std::string open = usersFoldersOpenToOthers(*found.open);
    // The users' stores missing from their folders while the folder of the
    // users' folders stands: each went with its user's folder. What this
    // step makes the installation's is done all the same, so that no other
    // registrar waits for them.
    if (!missing.users.empty()) {
        bool wayBack = false;
        const std::string where = whereTheyWent(root, missing, &wayBack);
        throw InstallError((fault.empty() || !done.empty() ? "" : fault + "\n") +
                           "The installation's databases know of registrars' work in process whose in-process "
                           "databases are missing from their folders:" + list +
                           (wayBack ? "\nEach was moved away with its folder: they are not lost. "
                                    : "\nEach was moved away with its folder, or lost: the search below found none "
                                      "this step puts back. ") +
                           changed() + where + newStoresText(root, missing));
    }
    if (done.empty())
        done = "Nothing was needed: " + folder.string() + " is the installation's, with the sticky bit, and so is "
               "the installation folder.";
    if (!cannotRead.empty())
        done += "\n" + cannotRead;
    if (const std::string held = departedHeldDeliveries(root, ini); !held.empty())
        done += "\n" + held;
    return open.empty() ? done : done + "\n" + open;
}

} // namespace

std::string upgradeInstallation(const fs::path& dir, const fs::path& searchFrom, const fs::path& putBackFolder)
{
    return upgrade(dir, searchFrom, putBackFolder, false);
}

std::string allowNewStore(const fs::path& dir, const std::string& user)
{
    const fs::path root = normalised(dir);
    const fs::path ini = root / kIniFile;
    if (!isUserId(user))
        throw InstallError(user + " is not a user ID (three letters or digits). Nothing was changed.");
    using inikeys::InProcessAbstracts;
    const std::optional<std::string> value = ReadQuarnelIni(ini, InProcessAbstracts.section, InProcessAbstracts.key);
    if (!value)
        throw InstallError(ini.string() + " names no folder of the users' in-process folders. Nothing was changed.");
    const fs::path store = fs::path(resolveIniPath(root.string(), *value, InProcessAbstracts.rule)) / user /
                           kInProcessStore;
    struct stat st {};
    if (::lstat(store.c_str(), &st) == 0 || errno != ENOENT)
        throw InstallError(store.string() + " is " + whatStandsAt(store.c_str()) + ": a new store is made only "
                           "where none stands. Nothing was changed.");
    std::string known;
    try {
        known = workKnownIn(root, ini).of(user).text();
    } catch (const std::exception& e) {
        known = "what cannot be read (" + std::string(e.what()) + ")";
    }
    const std::string when = timeText(std::time(nullptr));
    writeQuarnelIniKey(ini, user, kUserNewStore, when);
    return "Recorded in " + ini.string() + " ([" + user + "] " + std::string(kUserNewStore) + "=" + when +
           "): the next login of user " + user + " makes a new, empty in-process database, " + store.string() +
           ", and names what of the user's work it does not hold" +
           (known.empty() ? ". The installation's databases know of no work of the user's that a store should hold."
                          : ": the installation's databases know of " + known + ".") +
           " Abstracts held for the user stay in the held store. That login takes the word out of Quarnel.ini; "
           "nothing else was changed.";
}

std::vector<std::string> otherMembersOfGroup(unsigned gid, unsigned owner)
{
    std::vector<std::string> members;
    std::string ownerName;
    if (const passwd* o = ::getpwuid(static_cast<uid_t>(owner)))
        ownerName = o->pw_name;
    if (const group* g = ::getgrgid(static_cast<gid_t>(gid)))
        for (char** m = g->gr_mem; m && *m; ++m)
            members.emplace_back(*m);
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_gid == static_cast<gid_t>(gid))
            members.emplace_back(p->pw_name);
    ::endpwent();
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    members.erase(std::remove(members.begin(), members.end(), ownerName), members.end());
    return members;
}

std::string sharedGroupNote(const fs::path& installation)
{
    struct stat st {};
    if (::stat(installation.c_str(), &st) != 0)
        return {};
    const std::vector<std::string> others = otherMembersOfGroup(st.st_gid, st.st_uid);
    if (others.empty())
        return {};
    const group* g = ::getgrgid(st.st_gid);
    const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
    std::string list;
    for (const std::string& o : others)
        list += (list.empty() ? "" : ", ") + o;
    return "Note: no --group was given, so the installation belongs to the group " + name +
           ", the main group of its owner. Other accounts are in that group (" + list +
           "): they can read and change the registry's data. Make the installation again with --group GROUP, "
           "the group of the registry's staff.";
}

} // namespace quarnel::setup
