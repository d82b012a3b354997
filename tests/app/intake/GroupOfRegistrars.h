#pragma once

#include "PlantedName.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Two registrars of one installation's group, played as root: a registrar
// and a colleague who may rename what the installation's folders hold (they
// are group-writable, without the sticky bit) and edit Quarnel.ini.
namespace quarnel::intake::test {

// The two accounts, each with a main group of its own, and their group:
// numbers no account or group of this computer has.
struct TwoRegistrars {
    TwoRegistrars();
    gid_t group, registrarOwn, colleagueOwn;
    quarnel::test::Account registrar, colleague;
};

// Gives `p` (never followed, when a link) to `uid`:`gid` with `mode`.
void give(const std::filesystem::path& p, uid_t uid, gid_t gid, mode_t mode);

// The installation's folders and files given to `group` (folders 0770, with
// the set-group-id bit when asked; files 0660; the installation folder and
// InProcess with the sticky bit as well), the folders above it passable.
void shareWithGroup(const std::filesystem::path& root, gid_t group, bool setGroupId);

// The installation folder `root` without the sticky bit, as an earlier
// version made it: an account of the group may move or replace what it
// holds, as the tests of what a colleague plants there do.
void asAnEarlierVersionLeftIt(const std::filesystem::path& root);

// The administrator's commands a box gives, each on a line of its own
// (indented after "as root:"), as they stand.
std::vector<std::string> commandsOf(const std::string& box);

// Every entry under `folder` with its owner, mode and contents (a hash).
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

} // namespace quarnel::intake::test
