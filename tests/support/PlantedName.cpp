/*
 * Lets a test meet files and accounts that are not its own. Accounts are taken from the computer's
 * account and group lists, or made up from numbers those lists do not use, and runAs plays one of
 * them in a forked child. PlantedName::plant puts an obstacle at a path with a private file beside
 * it; the code under test then runs, and the expect methods compare the disk with what was
 * planted. ScopedUmask and expectOwnFile cover the modes of files the process writes itself.
 */
#include "PlantedName.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/wait.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::test {

std::optional<Account> otherAccount()
{
    std::optional<Account> found;
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_uid != ::geteuid()) {
            // Copied at once, because getpwent hands out storage that later look-ups overwrite.
            found = Account{p->pw_uid, p->pw_gid, p->pw_name};
            break;
        }
    ::endpwent();
    return found;
}

std::optional<GroupOfTwo> twoAccountsOfOneGroup()
{
    // Filled first by main group, then by the groups' member lists, so an account that is in both
    // stands twice under the same group.
    std::map<gid_t, std::vector<Account>> byGroup;
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_uid != 0 && p->pw_uid != ::geteuid())
            byGroup[p->pw_gid].push_back(Account{p->pw_uid, p->pw_gid, p->pw_name});
    ::endpwent();
    ::setgrent();
    while (const group* g = ::getgrent())
        for (char* const* member = g->gr_mem; member && *member; ++member)
            if (const passwd* p = ::getpwnam(*member); p && p->pw_uid != 0 && p->pw_uid != ::geteuid())
                byGroup[g->gr_gid].push_back(Account{p->pw_uid, p->pw_gid, p->pw_name});
    ::endgrent();
    // Goes by ascending group number. Comparing with the front entry is enough: if a list holds
    // two different accounts, at least one differs from its first. The uid test also passes over
    // an account listed twice.
    for (const auto& [gid, accounts] : byGroup)
        for (const Account& second : accounts)
            if (second.uid != accounts.front().uid)
                return GroupOfTwo{gid, accounts.front(), second};
    return std::nullopt;
}

namespace {
constexpr gid_t kMadeUpGroupsFrom = 62000;
} // namespace

Account madeUpAccount(gid_t group, uid_t after)
{
    uid_t uid = after + 1;
    // Counts up from the number after `after`: with 60000 it tries 60001, and takes 60002 if that
    // one has an entry.
    while (::getpwuid(uid))
        ++uid;
    return Account{uid, group, std::to_string(uid)};
}

GroupOfTwo madeUpGroupOfTwo()
{
    // Above the numbers unusedGroup gives a test for its accounts' own
    // groups.
    const gid_t group = unusedGroup(kMadeUpGroupsFrom);
    const Account first = madeUpAccount(group);
    // Starting the second search at the first uid keeps the two apart, as nothing enters the first
    // in the account list: 60001 and 60002 on a computer that has neither.
    return GroupOfTwo{group, first, madeUpAccount(group, first.uid)};
}

std::optional<Account> accountOutsideGroup(gid_t group)
{
    // Only the listed members are collected here; accounts with the group as their main one are
    // ruled out by pw_gid below. A group without an entry leaves the list empty.
    std::vector<std::string> members;
    if (const struct group* g = ::getgrgid(group))
        for (char* const* member = g->gr_mem; member && *member; ++member)
            members.emplace_back(*member);
    std::optional<Account> found;
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_uid != 0 && p->pw_uid != ::geteuid() && p->pw_gid != group &&
            std::find(members.begin(), members.end(), p->pw_name) == members.end()) {
            found = Account{p->pw_uid, p->pw_gid, p->pw_name};
            break;
        }
    ::endpwent();
    return found;
}

gid_t unusedGroup(gid_t after)
{
    gid_t gid = after + 1;
    while (::getgrgid(gid))
        ++gid;
    return gid;
}

int runAs(const Account& account, gid_t own, gid_t group, const std::function<int()>& body)
{
    // Output still buffered would be copied into the child and printed twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const gid_t groups[] = {group};
        // The groups go first, since giving up root's uid also gives up the right to change them.
        // Setting the real, effective and saved ids together leaves no way back to root, and
        // setgroups replaces the list inherited from the parent.
        if (::setgroups(1, groups) != 0 || ::setresgid(own, own, own) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0)
            ::_exit(102);
        int rc = 1;
        try {
            rc = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "as %s: %s\n", account.name.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "as %s: an exception\n", account.name.c_str());
        }
        // _exit skips the exit handlers and static destructors copied from the parent, and with
        // them the flushing of stdio, which is therefore done by hand.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    // Tries again when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // 102 is reserved for a child that could not become the account, so `body` must not return it.
    // Only the low eight bits of a result survive: 256 arrives as 0.
    return WIFEXITED(status) && WEXITSTATUS(status) != 102 ? WEXITSTATUS(status) : -1;
}

std::optional<PlantedName> PlantedName::plant(Planted kind, const fs::path& at)
{
    // Made for each kind, so expectPrivateFileUntouched works for all of them: "a.csv" gets
    // "a.csv.private".
    const fs::path privateFile = at.string() + ".private";
    writeFile(privateFile, kUsersOwn);
    fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
    uid_t owner = ::geteuid();
    switch (kind) {
    case Planted::Link:
        fs::create_symlink(privateFile, at);
        break;
    case Planted::OtherAccountsFile: {
        const std::optional<Account> other = otherAccount();
        if (!other || ::geteuid() != 0)
            return std::nullopt;
        writeFile(at, kOtherAccountsText);
        if (::chown(at.c_str(), other->uid, other->gid) != 0)
            return std::nullopt;
        // Set explicitly because the umask trims the mode at creation: under 007 a file asked for
        // as 0666 comes out as 0660.
        fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        owner = other->uid;
        break;
    }
    case Planted::Folder:
        fs::create_directory(at);
        break;
    }
    return PlantedName(kind, at, privateFile, owner);
}

void PlantedName::expectPrivateFileUntouched() const
{
    const std::string now = readFile(private_);
    EXPECT_TRUE(now == kUsersOwn) << private_ << " was written: " << now.size() << " bytes";
    EXPECT_EQ(fs::status(private_).permissions(), fs::perms::owner_read | fs::perms::owner_write) << private_;
}

void PlantedName::expectUntouched() const
{
    expectPrivateFileUntouched();
    struct stat st {};
    // lstat looks at the name itself; stat would follow a planted link and report the private
    // file.
    ASSERT_EQ(::lstat(at_.c_str(), &st), 0) << at_ << " is gone";
    switch (kind_) {
    case Planted::Link:
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << at_;
        EXPECT_EQ(fs::read_symlink(at_), private_);
        break;
    case Planted::OtherAccountsFile:
        EXPECT_TRUE(S_ISREG(st.st_mode)) << at_;
        EXPECT_EQ(st.st_uid, owner_) << at_;
        // The mask drops the file type bits: 0100666 becomes 0666.
        EXPECT_EQ(st.st_mode & 07777, 0666u) << at_;
        EXPECT_EQ(readFile(at_), kOtherAccountsText) << at_;
        break;
    case Planted::Folder:
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << at_;
        EXPECT_TRUE(folderEntries(at_).empty()) << at_;
        break;
    }
}

// umask can only be read by setting it, so the old value is caught here. It belongs to the whole
// process, other threads included.
ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(previous_); }

void expectOwnFile(const fs::path& path, mode_t mode, const std::optional<std::string>& contents)
{
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path << " is not there";
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path << " is not a plain file";
    EXPECT_EQ(st.st_uid, ::geteuid()) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path << std::oct << ": mode 0" << (st.st_mode & 07777);
    // Skipped for anything but a plain file, since reading would follow a link.
    if (contents && S_ISREG(st.st_mode)) {
        EXPECT_EQ(readFile(path), *contents) << path;
    }
}

} // namespace quarnel::test
