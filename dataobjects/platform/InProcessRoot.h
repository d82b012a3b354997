#pragma once

#include "OpenFolder.h"
#include "PlatformApi.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The folder of the users' in-process folders ("InProcess", named by the key
// InProcessAbstracts of [SystemDefaultDirs]). Each registrar's folder in it is
// the registrar's alone, and it keeps them so only while it is the
// installation's: a folder of the installation (no link on the way below the
// installation folder) that belongs to the installation folder's owner and
// group and has the sticky bit, so that an account of the group renames or
// removes nothing in it but its own. Its owner may rename anything in it,
// and the installation folder is the group's to write: a colleague can put a
// folder of the colleague's in its place, or the key can name one. The
// login, the start-up and the upgrade of an installation read it so.
namespace quarnel {

struct QUARNEL_PLATFORM_API InProcessRoot {
    enum class State {
        Installations,   // as it must be
        Outside,         // outside the installation folder
        Missing,         // nothing stands there
        NotAFolder,      // a link on the way, or something else than a folder
        OtherOwner,      // another owner or group than the installation folder's
        NoStickyBit,     // the installation's, without the sticky bit
        InstallationFolder,   // the installation folder itself
    };
    std::filesystem::path installation;
    std::filesystem::path folder;
    State state = State::Installations;
    // The folder opened (Installations, OtherOwner, NoStickyBit,
    // InstallationFolder).
    std::optional<OpenFolder> open;
    // The installation folder's owner and group.
    uid_t owner = 0;
    gid_t group = 0;
    // What stands in the way (NotAFolder), or what it is (Outside).
    std::string standing;

    bool installations() const { return state == State::Installations; }
    // What is wrong with it, in sentences that name it ("" when nothing is);
    // `key`: how the key that names it reads, for a folder outside and for
    // the installation folder itself.
    std::string fault(const std::string& key) const;
};

// Examines `folder`, the folder of the users' in-process folders of the
// installation whose program folder is `installation`, opening it with no
// link followed below the installation folder. A failure to read other than
// these states raises std::system_error.
QUARNEL_PLATFORM_API InProcessRoot examineInProcessRoot(const std::filesystem::path& installation,
                                                       const std::filesystem::path& folder);

// How the key reads in a text: "the key InProcessAbstracts in
// [SystemDefaultDirs] of <ini> (\"<value>\")".
QUARNEL_PLATFORM_API std::string inProcessRootKeyText(const std::filesystem::path& ini, const std::string& value);

// Whether `folder` is the installation's own folder of the users' in-process
// folders, "InProcess" in the installation folder (the key's value read as
// a path: "InProcess", "./InProcess/" or the full path of that folder).
QUARNEL_PLATFORM_API bool isInstallationsOwn(const std::filesystem::path& installation,
                                             const std::filesystem::path& folder);

// The top folder of the file system that holds `installation` (a rename
// never takes a folder off its file system): where a search for a folder
// moved away from the installation starts.
QUARNEL_PLATFORM_API std::filesystem::path diskTopOf(const std::filesystem::path& installation);

// The command (run as root) that prints every ".../<userId>/Inproces.mdb"
// in `top` and below on its file system (diskTopOf), any user's when
// `userId` is empty: the search inProcessStoresBelow makes.
QUARNEL_PLATFORM_API std::string findStoresCommand(const std::filesystem::path& top, const std::string& userId);

// An in-process database ("Inproces.mdb") found: the file, its owner and
// its folder's, when it was last changed, and its group.
struct FoundInProcessStore {
    std::filesystem::path store;
    uid_t owner = 0;
    uid_t folderOwner = 0;
    time_t changed = 0;
    gid_t group = 0;
};
// The in-process databases in the installation folder and the folders below
// it, down to four levels, no link followed, in an order that does not
// change; the template in its Mdbs folder left out, and folders this account
// may not read passed by.
QUARNEL_PLATFORM_API std::vector<FoundInProcessStore> inProcessStoresIn(const std::filesystem::path& installation);

// The in-process databases "<name>/Inproces.mdb" in `top` and every folder
// below it on the same file system, for each folder name `name` that
// `wanted` accepts: no link followed, no other file system entered, folders
// this account may not read passed by, sorted by path. The search
// findStoresCommand shows, made by the program itself.
QUARNEL_PLATFORM_API std::vector<FoundInProcessStore>
inProcessStoresBelow(const std::filesystem::path& top, const std::function<bool(const std::string&)>& wanted);
// The same below the folder `top`, open: a folder reached without following
// a link, whose path may be longer than a path can name.
QUARNEL_PLATFORM_API std::vector<FoundInProcessStore>
inProcessStoresBelow(const OpenFolder& top, const std::function<bool(const std::string&)>& wanted);

// A name beside `path` that nothing stands at, for what a command moves out
// of the way: the path and `suffix`, and a number when that is taken.
QUARNEL_PLATFORM_API std::filesystem::path freeNameBeside(const std::filesystem::path& path,
                                                         const std::string& suffix);

} // namespace quarnel
