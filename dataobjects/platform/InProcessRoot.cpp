/*
 * Judges whether the folder that holds the users' folders is fit for them, puts a fault into
 * words, and searches the disk for their stores. examineInProcessRoot settles on one state and
 * keeps the folder it opened; fault later words that state from what was kept, without examining
 * the folder again. Of the two searches, inProcessStoresIn walks by path to a fixed depth, while
 * inProcessStoresBelow goes from descriptor to descriptor with no depth limit and stays on one
 * file system.
 */
#include "InProcessRoot.h"

#include "Accounts.h"
#include "ShellText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreName = "Inproces.mdb";
// Counts the installation folder as the first level: a store at a/b/c/Inproces.mdb is still found,
// one at a/b/c/d/Inproces.mdb is not.
constexpr int kLevels = 4;

std::string modeText(mode_t mode)
{
    char text[8];
    // The mask leaves at most four octal digits, so the text fits the buffer; the sticky bit shows
    // as the leading 1, as in 1770.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

InProcessRoot examineInProcessRoot(const fs::path& installation, const fs::path& folder)
{
    InProcessRoot root;
    root.installation = installation;
    root.folder = folder;
    struct stat inst {};
    if (::stat(installation.c_str(), &inst) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + installation.string());
    root.owner = inst.st_uid;
    root.group = inst.st_gid;
    // Settled before anything is opened, so for this state open stays empty.
    if (!liesIn(installation, folder)) {
        root.state = InProcessRoot::State::Outside;
        root.standing = whatStandsAt(folder.c_str());
        return root;
    }
    try {
        root.open.emplace(openFolder(installation, folder));
    } catch (const FolderRefused& e) {
        // Only a missing folder, a link or something that is no folder becomes a state. Any other
        // error, such as a refused permission, goes on to the caller, so that an unreadable folder
        // is not reported as missing.
        const int cause = e.code().value();
        if (cause != ENOENT && cause != ELOOP && cause != ENOTDIR)
            throw;
        root.state = cause == ENOENT ? InProcessRoot::State::Missing : InProcessRoot::State::NotAFolder;
        root.standing = e.what();
        return root;
    }
    // The first test that fits decides: a folder with another owner and no sticky bit is reported
    // as OtherOwner. When none fits, the state keeps its default, Installations.
    const struct stat& st = root.open->status();
    // The installation folder has the sticky bit and the installation's
    // owner too, yet holds the installation's own files and folders.
    if (st.st_dev == inst.st_dev && st.st_ino == inst.st_ino)
        root.state = InProcessRoot::State::InstallationFolder;
    else if (st.st_uid != root.owner || st.st_gid != root.group)
        root.state = InProcessRoot::State::OtherOwner;
    else if (!(st.st_mode & S_ISVTX))
        root.state = InProcessRoot::State::NoStickyBit;
    return root;
}

std::string inProcessRootKeyText(const fs::path& ini, const std::string& value)
{
    return "the key InProcessAbstracts in [SystemDefaultDirs] of " + ini.string() + " (\"" + value + "\")";
}

std::string InProcessRoot::fault(const std::string& key) const
{
    const std::string named = "The folder of the users' in-process folders, " + folder.string() + ", ";
    switch (state) {
    case State::Installations: return {};
    case State::Outside:
        return named + "lies outside the installation folder " + installation.string() + ": " + key +
               " names it, and it is " + standing + ". The registrars' work in process is kept only in the "
               "installation's own folder, where no other account can reach it.";
    case State::Missing: return named + "is missing.";
    case State::InstallationFolder:
        return named + "is the installation folder itself: " + key + " names it. The registrars' folders are kept "
               "only in the installation's own folder of the users' in-process folders.";
    case State::NotAFolder:
        return named + "cannot be reached as a folder of the installation: " + standing;
    case State::OtherOwner: {
        // Needs open to be filled; examineInProcessRoot sets this state only after the folder was
        // opened.
        const struct stat& st = open->status();
        return named + "is not the installation's: it belongs to the account " + accountName(st.st_uid) +
               " and the group " + groupName(st.st_gid) + " (mode " + modeText(st.st_mode) +
               "), and the installation folder to the account " + accountName(owner) + " and the group " +
               groupName(group) + ". Whoever owns it may rename the registrars' folders in it and put folders of "
               "their own in their place.";
    }
    case State::NoStickyBit:
        return named + "lacks the sticky bit: every account of the installation's group " + groupName(group) +
               " may rename the registrars' folders in it and put a link or a folder of its own in their place.";
    }
    return {};
}

bool isInstallationsOwn(const fs::path& installation, const fs::path& folder)
{
    // Drops a trailing slash, which would otherwise make the paths differ: /opt/q/./InProcess/
    // becomes /opt/q/InProcess/ and then /opt/q/InProcess. The disk is not asked, so a link that
    // leads to the folder does not count as it.
    const auto plain = [](const fs::path& p) {
        fs::path normal = p.lexically_normal();
        return normal.has_filename() ? normal : normal.parent_path();
    };
    return plain(folder) == plain(installation / "InProcess");
}

fs::path diskTopOf(const fs::path& installation)
{
    fs::path top = installation.lexically_normal();
    // With a trailing slash left on, the first step up would only take off the slash and stay in
    // the same folder.
    if (!top.has_filename() && top.has_parent_path())
        top = top.parent_path();
    struct stat here {};
    if (::stat(top.c_str(), &here) != 0)
        return "/";
    // Climbs while the parent is on the same device. For /srv/app/q with a file system mounted at
    // /srv, it stops at /srv, because / has another device number.
    while (top != top.root_path()) {
        struct stat up {};
        if (::stat(top.parent_path().c_str(), &up) != 0 || up.st_dev != here.st_dev)
            break;
        top = top.parent_path();
    }
    return top;
}

std::string findStoresCommand(const fs::path& top, const std::string& userId)
{
    // The * in -path matches slashes too, so one pattern finds the user's folder at any depth. It
    // goes through shellWord because the shell must hand it to find unexpanded.
    return "find " + shellWord(top.string()) + " -xdev " +
           (userId.empty() ? std::string("-name ") + kStoreName
                           : "-path " + shellWord("*/" + userId + "/" + kStoreName));
}

std::vector<FoundInProcessStore> inProcessStoresIn(const fs::path& installation)
{
    std::vector<FoundInProcessStore> found;
    const fs::path temp = fs::path(installation) / "Mdbs" / kStoreName;
    std::error_code ec;
    fs::recursive_directory_iterator it(installation, fs::directory_options::skip_permission_denied, ec);
    // An error in the walk ends the loop, and the stores found up to then are returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        // Asked before is_directory, which follows a link and would take a link to a folder for a
        // folder.
        if (entry.is_symlink(kind)) {
            it.disable_recursion_pending();
            continue;
        }
        if (entry.is_directory(kind)) {
            if (it.depth() + 1 >= kLevels)
                it.disable_recursion_pending();
            continue;
        }
        if (entry.path().filename() != kStoreName || entry.path() == temp)
            continue;
        struct stat store {}, folder {};
        if (::lstat(entry.path().c_str(), &store) != 0 || !S_ISREG(store.st_mode) ||
            ::lstat(entry.path().parent_path().c_str(), &folder) != 0)
            continue;
        // The group is not filled in by this search and stays 0; storesBelow does fill it.
        found.push_back({entry.path(), store.st_uid, folder.st_uid, store.st_mtime});
    }
    std::sort(found.begin(), found.end(),
              [](const FoundInProcessStore& a, const FoundInProcessStore& b) { return a.store < b.store; });
    return found;
}

namespace {

// The stores below the folder open as `fd` (`folder`, whose name `named`
// says whether its store is wanted), each folder below opened through its
// parent without following a link, so that no path is looked up whole:
// however long it grows, the search goes as deep as find does. A folder
// swapped for a link or a mount meanwhile is passed by.
void storesBelow(int fd, const fs::path& folder, bool named, dev_t disk,
                 const std::function<bool(const std::string&)>& wanted, std::vector<FoundInProcessStore>& found)
{
    struct stat self {};
    // The function owns fd from here on: it is closed below when the folder is refused, otherwise
    // closedir closes it. The device is compared again because something may have been mounted on
    // the folder since its parent was read.
    DIR* dir = ::fstat(fd, &self) == 0 && self.st_dev == disk ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const bool store = named && name == kStoreName;
        // Some file systems report no entry type, so DT_UNKNOWN goes on to fstatat, which decides.
        // Other entries are dropped here without that call.
        if (!store && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && st.st_dev == disk)
            folders.push_back(name);
        else if (store && S_ISREG(st.st_mode))
            found.push_back({folder / name, st.st_uid, self.st_uid, st.st_mtime, st.st_gid});
    }
    // The folder stays open during this loop, since openat starts from its descriptor; the search
    // therefore holds one descriptor for each level it is deep.
    for (const std::string& name : folders) {
        const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0)
            storesBelow(below, folder / name, wanted(name), disk, wanted, found);
    }
    ::closedir(dir);
}

} // namespace

std::vector<FoundInProcessStore> inProcessStoresBelow(const fs::path& top,
                                                      const std::function<bool(const std::string&)>& wanted)
{
    const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A top folder that cannot be opened gives the same empty result as one without stores.
    if (fd < 0)
        return {};
    return inProcessStoresBelow(OpenFolder(fd, top), wanted);
}

std::vector<FoundInProcessStore> inProcessStoresBelow(const OpenFolder& top,
                                                      const std::function<bool(const std::string&)>& wanted)
{
    std::vector<FoundInProcessStore> found;
    // Opening "." gives a descriptor with a read position of its own, which a dup would share with
    // top. storesBelow closes this one and leaves top's open.
    const int fd = ::openat(top.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return found;
    // The top folder's own name is put to wanted as well, so a store lying directly in it can
    // count.
    storesBelow(fd, top.path(), wanted(top.path().filename().string()), top.status().st_dev, wanted, found);
    std::sort(found.begin(), found.end(),
              [](const FoundInProcessStore& a, const FoundInProcessStore& b) { return a.store < b.store; });
    return found;
}

fs::path freeNameBeside(const fs::path& path, const std::string& suffix)
{
    for (int n = 1;; ++n) {
        const fs::path candidate = path.string() + suffix + (n > 1 ? std::to_string(n) : "");
        struct stat st {};
        // lstat makes a link that leads nowhere count as taken. For the suffix ".old" the names
        // tried are x.old, x.old2, x.old3. The name is found free but not reserved.
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
}

} // namespace quarnel
