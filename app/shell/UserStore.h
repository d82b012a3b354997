#pragma once

#include "Connection.h"
#include "HeldStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The user table UserPassword and the administrator password AdminPass of
// the tracking database. Password columns hold hashes (PasswordHash.h). A
// save that another workstation's lock keeps out is retried a bounded number
// of times (retryWhileLocked); the last failure reaches the caller.
namespace quarnel::shell {

struct UserRow {
    std::string userid;
    std::string username;
    std::string passwordHash;
};

// Every user; ordered by username when `byName`, else in table order (the
// order they were added; by user id on a server, which keeps no such order).
std::vector<UserRow> ListUsers(Connection& trackDB, bool byName);

// Whether the user exists and the password matches its stored hash. The user
// id and the password are matched without regard to letter case, as the
// stored-text comparison of the user table did. A matching hash made at a
// lower cost than new hashes get is replaced by a fresh one.
bool CheckPassword(Connection& trackDB, const std::string& userId, const std::string& password);

// Refused with a message for the caller: the id is already taken.
class DuplicateUserId : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses (std::invalid_argument) an id that is not three letters or digits.
void AddUser(Connection& trackDB, const std::string& name, const std::string& id, const std::string& password);
void ChangePassword(Connection& trackDB, const std::string& id, const std::string& password);
// Refused with a message for the caller: abstracts wait for the user in the
// held store, which no one else can pull back; nothing was deleted.
class AbstractsHeldForUser : public std::runtime_error {
public:
    AbstractsHeldForUser(const std::string& id, int32_t held);
};

// The words of a box for abstracts that wait for `id` in the held store:
// how many ("2 abstracts wait for EVE in the held store, and only EVE can
// pull them back"), and what the user does to pass them on to a colleague
// once logged in.
std::string heldForUserText(const std::string& id, int32_t held);
std::string passHeldOnText(int32_t held);

// Deletes the user's row, unless abstracts wait for the user in the held
// store (AbstractsHeldForUser); the look at the held store and the delete
// are one step, which no hold or pull of another workstation comes between.
// Returns the abstracts the tracking database shows set aside for the user
// in registrars' stores (HeldStore::setAsideFor): their release holds each
// for the registrar who releases it instead.
std::vector<inprocess::SetAsideFor> DeleteUser(Connection& trackDB, const std::string& id);
// The words of the box that names them, once the user is deleted.
std::string setAsideForDeletedUserText(const std::string& id, const std::vector<inprocess::SetAsideFor>& setAside);

// The stored administrator password hash; nothing when the table has no row.
std::optional<std::string> GetAdminPassword(Connection& trackDB);
// Stores the hash of the password (the table holds one row).
void SaveAdminPassword(Connection& trackDB, const std::string& password);

} // namespace quarnel::shell
