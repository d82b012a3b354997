#pragma once

#include "AsciiCase.h"
#include "Connection.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Where a registrar's work in process is, as the installation's databases
// know it, for the one question asked of them: a user's in-process store is
// missing (moved away with its folder, or its folder removed): may a new,
// empty one be made, or does work of the user's wait somewhere?
//
// An abstract is the work of the store that holds it, whoever took it in.
// The edits database says whose store holds each erring abstract: the owner
// of its stored failures, which a pull back hands on. A tracking file of the
// installation's own names the abstracts of each registrar's bundles not
// released, rejected or handed on by a hold since; an abstract a colleague
// pulled back after a Hold All leaves no trace there, and no failures when it
// passes, so only the stores themselves tell where it went. So the work of a
// user whose store is missing is what the databases know of the user's and
// none of the stores that can be read holds: the login and the removed
// user's box read what the registrar's account may, the upgrade step (run as
// root) every store of the installation.
//
// On a server the tracking database is every workstation's: a registrar's
// bundles there may be at work at another one, so it is not read.
namespace quarnel::inprocess {

struct UsersWork {
    // Abstracts whose stored failures are the user's, and abstracts of
    // bundles the user took in still at work (those not among the first).
    std::set<int32_t> failing, registered;

    bool empty() const { return failing.empty() && registered.empty(); }
    // In words for a box ("" when empty): what shows the work.
    std::string text() const;
};

// By user ID, matched without regard to case (each as the databases first
// spell it).
using WorkByUser = std::map<std::string, UsersWork, ascii::LessNoCase>;

class KnownWork {
public:
    // Reads both databases once: `editDb` (none, or one without stored
    // failures, tells nothing) and `trackDb`, read only when it is a file.
    KnownWork(Connection* editDb, Connection* trackDb);

    // The user's work known that no store read holds (`held`: the
    // abstracts the stores read hold). Stored failures of no one's, from
    // an earlier version, are the user "".
    UsersWork of(const std::string& user, const std::set<int32_t>& held = {}) const;
    // The same for every user who has any.
    WorkByUser all(const std::set<int32_t>& held = {}) const;

private:
    WorkByUser known_;
};

} // namespace quarnel::inprocess
