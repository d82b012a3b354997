#include "Installation.h"

#include "Connection.h"
#include "ControlDatabase.h"
#include "DemoBundles.h"
#include "EditsInstallation.h"
#include "FieldDescription.h"
#include "Accounts.h"
#include "InProcessRoot.h"
#include "OpenFolder.h"
#include "PasswordHash.h"
#include "PgSupport.h"
#include "Registrations.h"
#include "StoredFailures.h"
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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
           "\nEach registrar's next login closes the registrar's own to every other account and refuses by name "
           "what in it has a second name or is another account's, with the commands that mend it.";
}

// The users whose work in process the installation's databases know of,
// each with what shows it: stored edit failures of theirs in the edits
// database, abstracts of bundles they took in still at work in the tracking
// database (Registrations::atWorkOf) when that is the installation's own
// file (on a server it is every workstation's, and a registrar's work there
// may be at another). Stored failures of no one's (an earlier version's) are
// under "". Both read as they are, nothing written.
std::map<std::string, std::string> workKnownIn(const fs::path& root, const fs::path& ini)
{
    std::map<std::string, std::string> known;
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
    const fs::path edits = resolveIniPath(root.string(), value(QuarnDbPath), QuarnDbPath.rule);
    {
        const auto db = open(connectionStringFor(edits));
        const inprocess::StoredFailures::Owners owners = inprocess::StoredFailures::owners(*db);
        for (const std::string& user : owners.users)
            known[user] = "stored edit failures of the user's abstracts in the edits database";
        if (owners.ownerless)
            known[""] = "stored edit failures of no user's, from an earlier version, in the edits database";
        db->close();
    }
    const std::string tracking = value(TrackingDbConnectionString);
    if (!pg::namesServer(tracking)) {
        const auto db = open(tracking);
        for (const auto& [user, count] : inprocess::Registrations(*db).atWork())
            if (!known.count(user))
                known[user] = std::to_string(count) + (count == 1 ? " abstract" : " abstracts") +
                              " of the user's bundles registered in the tracking database and neither released, "
                              "rejected nor held since";
        db->close();
    }
    return known;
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

// Whether `folder` holds folders alone, no file and no link, as a folder of
// the users' in-process folders does (a home folder, or a folder of other
// work, does not).
bool holdsFoldersAlone(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const OpenFolder open(fd, folder);
    try {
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

// Whether `path` is `folder` or lies below it, by their names.
bool within(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Where the in-process databases of `users` went ("" standing for a user
// whose is unknown), which the installation's databases know of work of and
// which are missing from `folder`, its folder of the users' in-process
// folders: `top` and the folders below it on its disk searched, and each
// folder found named with its owner, the stores it holds, and the commands
// that put it back. What went with them: each user's folder alone, when
// `folder` stands as the folder of the users' folders (`stands`: it is the
// installation's, or holds users' stores); else the folder of the users'
// folders, the found folder's parent, unless that holds other than folders
// (a user's folder moved alone there, then the folder of the users' folders
// lost: made anew for it, once for all such). Several may be found for one
// place (another installation's stores of the same user IDs): each is named
// with its commands, the administrator runs those of this installation's.
std::string whereTheyWent(const fs::path& folder, bool stands, const std::vector<std::string>& users,
                          const fs::path& top)
{
    std::set<std::string> named;
    bool anyUser = false;
    std::string text = "\nThis disk was searched for them, as this command searches it (as root):";
    for (const std::string& user : users) {
        text += "\n    " + findStoresCommand(top, user);
        if (user.empty())
            anyUser = true;
        else
            named.insert(user);
    }
    struct Found {
        fs::path folder, place;
        uid_t owner = 0;
        std::vector<FoundInProcessStore> stores;
        bool madeAnew = false;
    };
    std::vector<Found> found;
    const auto add = [&](const fs::path& from, const fs::path& place, const FoundInProcessStore& store, bool anew) {
        for (Found& f : found)
            if (f.folder == from) {
                f.stores.push_back(store);
                return;
            }
        struct stat st {};
        ::lstat(from.c_str(), &st);
        found.push_back({from, place, st.st_uid, {store}, anew});
    };
    const auto wanted = [&](const std::string& name) { return named.count(name) > 0 || (anyUser && isUserId(name)); };
    for (const FoundInProcessStore& store : inProcessStoresBelow(top, wanted)) {
        const fs::path user = store.store.parent_path(), parent = user.parent_path();
        const std::string id = user.filename().string();
        if (within(user, folder))
            continue;
        if (stands) {
            if (named.count(id))
                add(user, folder / id, store, false);
        } else if (!within(folder, parent) && holdsFoldersAlone(parent)) {
            add(parent, folder, store, false);
        } else {
            add(user, folder / id, store, true);
        }
    }
    if (found.empty())
        return text + "\nNone was found there. A move to another disk copies a folder there and removes it here: ask "
                      "who moved it, or search the other disks (the same search from / without -xdev), put the "
                      "folder found back in its place with mv -T, and run this again.";
    std::map<fs::path, int> perPlace;
    bool several = false;
    for (const Found& f : found)
        several = ++perPlace[f.place] > 1 || several;
    text += several ? "\nFound on this disk in more than one place: another installation's in-process databases of "
                      "the same user IDs may be among them, and their owners and times tell which is this "
                      "installation's. For each folder to be put back, run as root the commands under the one that "
                      "is this installation's, and no other's:"
                    : "\nFound on this disk; the commands under it, run as root, put it back in its place:";
    // What stands in a place moved out of the way, to a name nothing stands
    // at: a user's folder without a store (made at a login since) as an
    // empty one.
    const auto outOfTheWay = [&](const fs::path& place) {
        struct stat st {};
        if (::lstat(place.c_str(), &st) != 0)
            return std::string();
        const bool empty = place != folder && S_ISDIR(st.st_mode) &&
                           ::lstat((place / "Inproces.mdb").c_str(), &st) != 0 && errno == ENOENT;
        return "\n    " +
               shellCommand({"mv", place.string(), freeNameBeside(place, empty ? ".empty" : ".refused").string()});
    };
    // A user's folder found alone goes into the folder of the users' folders
    // made anew, once for all of them.
    if (std::any_of(found.begin(), found.end(), [](const Found& f) { return f.madeAnew; }))
        text += "\n" + folder.string() + " (the folder of the users' in-process folders), made anew first for a "
                "user's folder found alone:" + outOfTheWay(folder) + "\n    " +
                shellCommand({"mkdir", folder.string()});
    std::error_code ec;
    for (const Found& f : found) {
        // Where it stands as another installation's own (its InProcess, or
        // a user's folder there), which tells the administrator most.
        const fs::path inProcess = f.place == folder ? f.folder : f.folder.parent_path();
        const bool anothers = inProcess.filename() == "InProcess" &&
                              fs::is_regular_file(inProcess.parent_path() / kIniFile, ec);
        text += "\n" + f.folder.string() + " (the account " + accountName(f.owner) + "'s" +
                (anothers ? ", where the installation " + inProcess.parent_path().string() + " keeps its own" : "") +
                "), holding ";
        for (size_t i = 0; i < f.stores.size(); ++i)
            text += (i ? "; " : "") + f.stores[i].store.lexically_relative(f.folder).string() + " of the account " +
                    accountName(f.stores[i].owner) + ", changed " + timeText(f.stores[i].changed);
        text += f.madeAnew ? "; a user's folder alone, which goes into the folder of the users' folders made anew "
                             "(the commands under that first):"
                           : ":";
        if (!f.madeAnew)
            text += outOfTheWay(f.place);
        text += "\n    " + shellCommand({"mv", "-T", f.folder.string(), f.place.string()});
    }
    return text + "\nThen run this again.";
}

} // namespace

std::string upgradeInstallation(const fs::path& dir, const fs::path& searchFrom)
{
    const fs::path root = normalised(dir);
    const fs::path ini = root / kIniFile;
    if (!fs::is_regular_file(ini))
        throw InstallError(root.string() + " holds no Quarnel installation: it has no " + kIniFile.string());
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
    // Nothing is made or changed while the databases know of registrars'
    // work whose stores are not in their folders: moved away with them (the
    // folder of the users' folders, and another one, another account's, may
    // stand in its place), or each with its user's folder. Where each went
    // is searched for and named, with the commands that put it back.
    const bool inPlace = found.state == State::Installations || found.state == State::NoStickyBit;
    const auto storeIn = [&](const std::string& user) {
        struct stat st {};
        return found.open && ::fstatat(found.open->fd(), (user + "/Inproces.mdb").c_str(), &st,
                                       AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    };
    bool anyStore = false;
    if (found.open)
        for (const std::string& name : found.open->names())
            anyStore = anyStore || storeIn(name);
    std::map<std::string, std::string> work;
    std::string unreadable;
    try {
        work = workKnownIn(root, ini);
    } catch (const std::exception& e) {
        unreadable = e.what();
    }
    const bool stands = inPlace || anyStore;
    const fs::path own = root / "InProcess";
    std::vector<std::string> missing;
    std::string list;
    for (const auto& [user, what] : work) {
        // Stored failures of no one's tie no user's folder to the folder
        // that stands.
        if (user.empty() ? stands : storeIn(user))
            continue;
        missing.push_back(user);
        list += "\n" + (user.empty() ? std::string("(whose is unknown)") : (own / user / "Inproces.mdb").string()) +
                " (" + what + ")";
    }
    const fs::path top = searchFrom.empty() ? diskTopOf(root) : searchFrom;
    if (!missing.empty() && stands)
        throw InstallError((fault.empty() ? "" : fault + "\n") +
                           "The installation's databases know of registrars' work in process whose in-process "
                           "databases are missing from their folders:" + list +
                           "\nEach was moved away with its folder (or with the folder of the users' folders, and "
                           "another made in its place): they are not lost. Nothing was changed." +
                           whereTheyWent(own, true, missing, top));
    if (!missing.empty())
        throw InstallError(fault +
                           "\nYet the installation's databases know of registrars' work in process whose in-process "
                           "databases are not in it:" + list + "\nThe folder was moved away with them" +
                           (found.state == State::OtherOwner ? ", and this one put in its place" : "") +
                           ": they are not lost. No folder was made, and nothing was changed." +
                           whereTheyWent(own, false, missing, top));
    std::string done;
    const std::string cannotRead =
        unreadable.empty() ? std::string()
                           : "Whether the installation's databases know of registrars' work in process whose "
                             "in-process databases are not in their folders cannot be read (" + unreadable + ").";
    if (found.state == State::Missing || found.state == State::OtherOwner) {
        // Made or taken over only where no other folder of the installation
        // holds users' folders: else one of those may be the installation's,
        // renamed, and this one another account's, put in its place.
        std::set<fs::path> others;
        for (const FoundInProcessStore& store : inProcessStoresIn(root))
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
    const std::string open = usersFoldersOpenToOthers(*found.open);
    if (done.empty())
        done = "Nothing was needed: " + folder.string() + " is the installation's, with the sticky bit.";
    if (!cannotRead.empty())
        done += "\n" + cannotRead;
    return open.empty() ? done : done + "\n" + open;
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
