/*
 * Prepares folders that two accounts of one group share, and records a folder's state so that
 * tests can compare it before and after. shareWithGroup lays down owners and modes;
 * asAnEarlierVersionLeftIt must come after it, since it takes off a sticky bit set there. Changing
 * owners needs root.
 */
#include "GroupOfRegistrars.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace fs = std::filesystem;

namespace quarnel::intake::test {

namespace {

uid_t unusedAccount(uid_t after = 61000)
{
    uid_t uid = after + 1;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

} // namespace

// Members are initialised in the order the header declares them, and later ones read earlier ones,
// so that order must stay. The colleague's search starts past the registrar's uid: 61001 and 61002
// when both are free.
TwoRegistrars::TwoRegistrars()
    : group(quarnel::test::unusedGroup()), registrarOwn(quarnel::test::unusedGroup(group)),
      colleagueOwn(quarnel::test::unusedGroup(registrarOwn)), registrar{unusedAccount(), registrarOwn, "registrar"},
      colleague{unusedAccount(registrar.uid), colleagueOwn, "colleague"}
{
}

void give(const fs::path& p, uid_t uid, gid_t gid, mode_t mode)
{
    // Owner first, mode last: a change of owner may clear set-id bits.
    ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

void shareWithGroup(const fs::path& root, gid_t group, bool setGroupId)
{
    // The temporary folder itself is left alone: for /tmp/a/inst only /tmp/a gains the search bit.
    for (fs::path up = root.parent_path(); up != fs::temp_directory_path() && up != up.root_path();
         up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    const mode_t folders = setGroupId ? 02770 : 0770;
    // As the installation tool makes it: an account of the group moves or
    // replaces nothing the installation folder holds.
    give(root, 0, group, folders | S_ISVTX);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        give(e.path(), 0, group, e.is_directory() ? folders : 0660);
    // As the installation tool makes it: each may rename only its own
    // in-process folder.
    if (fs::is_directory(fs::symlink_status(root / "InProcess")))
        give(root / "InProcess", 0, group, folders | S_ISVTX);
}

void asAnEarlierVersionLeftIt(const fs::path& root)
{
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    // The mask drops the sticky bit and keeps set-group-id: 03770 becomes 02770.
    ASSERT_EQ(::chmod(root.c_str(), st.st_mode & 06777), 0);
}

std::vector<std::string> commandsOf(const std::string& box)
{
    std::vector<std::string> commands;
    for (size_t from = 0; from < box.size();) {
        size_t end = box.find('\n', from);
        if (end == std::string::npos)
            end = box.size();
        std::string line = box.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("    ", 0) == 0)
            commands.push_back(line.substr(4));
        // Without a final newline `end` is the box's size, so this ends the loop.
        from = end + 1;
    }
    return commands;
}

std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // A private file of mode 0600 reads "61001 33152 " and its hash, 33152 being 0100600 with
        // the file type.
        entries[e.path().lexically_relative(folder).string()] =
            std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) +
            (S_ISREG(st.st_mode) ? " " + std::to_string(std::hash<std::string>()(quarnel::test::readFile(e.path())))
                                 : std::string());
    }
    return entries;
}

} // namespace quarnel::intake::test
