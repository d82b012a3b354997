/*
 * Turns user ids, group ids and file modes into words for messages, and tests group membership.
 * The two text builders at the end combine the name lookups with the file's status. An id without
 * an account or group entry appears as its decimal number.
 */
#include "Accounts.h"

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace quarnel {

std::string groupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    return g ? std::string(g->gr_name) : std::to_string(gid);
}

std::string accountName(uid_t uid)
{
    const passwd* p = ::getpwuid(uid);
    return p ? std::string(p->pw_name) : std::to_string(uid);
}

bool accountInGroup(uid_t uid, gid_t gid)
{
    const passwd* p = ::getpwuid(uid);
    if (!p)
        return false;
    // The primary group is tested separately because the group's member list need not name
    // accounts that have it as their primary group.
    if (p->pw_gid == gid)
        return true;
    // Copied because getpwuid returns storage that a later lookup may overwrite.
    const std::string name = p->pw_name;
    if (const group* g = ::getgrgid(gid))
        for (char* const* member = g->gr_mem; member && *member; ++member)
            if (name == *member)
                return true;
    return false;
}

std::string kindOfFile(mode_t mode)
{
    if (S_ISREG(mode))
        return "a plain file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

std::string ownershipText(const struct stat& file)
{
    // The mask leaves at most four octal digits, so mode 0640 prints as "0640" and fits with its
    // terminator.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
    return "It belongs to the account " + accountName(file.st_uid) + " and the group " + groupName(file.st_gid) +
           ", mode " + mode + ".";
}

std::string whatStandsAt(const char* path)
{
    struct stat st {};
    // lstat describes a link itself, even when its target is gone. Any failure, not just an absent
    // path, gives "nothing".
    if (::lstat(path, &st) != 0)
        return "nothing";
    std::string what = kindOfFile(st.st_mode);
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path, target.data(), target.size());
        // readlink adds no terminator, so n alone marks the end of the target.
        if (n > 0)
            what += " (to " + target.substr(0, static_cast<size_t>(n)) + ")";
    }
    return what + " of the account " + accountName(st.st_uid);
}

} // namespace quarnel
