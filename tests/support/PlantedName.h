#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// What another account may have put under a name the program is about to
// write, in a folder both can write (a report, release or raw folder on a
// shared disk): a link to one of the user's private files, a file of its
// own that every account may read and write, or a folder. Each writer's
// test runs over all three and looks at what was written where, and with
// what mode.
namespace quarnel::test {

enum class Planted { Link, OtherAccountsFile, Folder };

struct PlantedCase {
    Planted kind;
    const char* label;
};

inline constexpr PlantedCase kPlantedCases[] = {
    {Planted::Link, "a link to the user's private file"},
    {Planted::OtherAccountsFile, "another account's file, mode 0666"},
    {Planted::Folder, "a folder"},
};

// An account of this computer other than the one running the test (the
// first of the account list), with its main group.
struct Account {
    uid_t uid;
    gid_t gid;
    std::string name;
};
std::optional<Account> otherAccount();

// Two accounts of one group (its accounts' main group, or its list of
// members), root and the account running the test left out: a test run as
// root works as the registrars of an installation of that group with them.
// Which accounts and group these are depends on the computer (the group may
// be one every account shares, "users"): a test that does not need the
// computer's account list to know its accounts takes madeUpGroupOfTwo.
struct GroupOfTwo {
    gid_t group;
    Account first, second;
};
std::optional<GroupOfTwo> twoAccountsOfOneGroup();

// An account of `group` that the computer does not have: a user number
// above `after` that no account has, named by its number as the program
// names an account it cannot look up. Played through runAs it needs no
// entry of its own (the process's credentials make it the account, of the
// groups runAs gives it); a look-up by number finds nothing, so the
// program takes it for an account of no group (accountInGroup).
Account madeUpAccount(gid_t group, uid_t after = 60000);

// Two made-up accounts (madeUpAccount) of a group that the computer does
// not have (above 62000, none unusedGroup gives by default): accounts of
// one group whatever accounts the computer has, the group shared with no
// account of the computer.
GroupOfTwo madeUpGroupOfTwo();

// An account of this computer that is not of `group` (neither its main
// group nor listed as its member), root and the account running the test
// left out: played with the group in its process's credentials, it is a
// registrar who has left the group (gpasswd -d) in a session begun before.
std::optional<Account> accountOutsideGroup(gid_t group);

// A group number that no group of this computer has, above `after`: the
// own group of an account the test plays.
gid_t unusedGroup(gid_t after = 60000);

// Runs `body` in a child process as `account`, whose process group is
// `own` and which is of `group` as well (an account given to the group with
// usermod -a -G, its own group another): the child's exit status (body's
// result; 1 when it threw, the reason on standard error), -1 when it did not
// exit normally or could not become the account (only root can).
int runAs(const Account& account, gid_t own, gid_t group, const std::function<int()>& body);

// The contents the plants hold, to tell them from what the program writes.
inline constexpr const char* kUsersOwn = "the user's own";
inline constexpr const char* kOtherAccountsText = "another account's file";

// A name planted in a folder: `at`, and beside it the user's private file
// that the link leads to (the name with ".private" added, mode 0600).
class PlantedName {
public:
    // Plants `kind` at `at`. False when this process cannot give a file to
    // another account (only root can): the caller skips that case.
    static std::optional<PlantedName> plant(Planted kind, const std::filesystem::path& at);

    // Nothing was written through the plant or into it: the link still
    // leads to the private file, which holds what it held with its mode; the
    // other account's file is as it was, its owner and mode too; the folder
    // is an empty folder.
    void expectUntouched() const;
    // The private file is as it was (whatever became of the name itself).
    void expectPrivateFileUntouched() const;

    Planted kind() const { return kind_; }
    const std::filesystem::path& at() const { return at_; }
    const std::filesystem::path& privateFile() const { return private_; }

private:
    PlantedName(Planted kind, std::filesystem::path at, std::filesystem::path privateFile, uid_t owner)
        : kind_(kind), at_(std::move(at)), private_(std::move(privateFile)), owner_(owner)
    {
    }
    Planted kind_;
    std::filesystem::path at_;
    std::filesystem::path private_;
    uid_t owner_;
};

// Sets the process's umask for one test (the program runs under 007).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// `path` is a plain file (not a link) of this process's user with exactly
// `mode`, holding `contents` when given.
void expectOwnFile(const std::filesystem::path& path, mode_t mode,
                   const std::optional<std::string>& contents = std::nullopt);

} // namespace quarnel::test
