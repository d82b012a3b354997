#pragma once

#include "Connection.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace quarnel::inprocess {

// The stored failures of an edits database from before its rows had an
// owner (an installation upgraded while registrars had work under way),
// each given once to the registrar whose it is, at that registrar's login:
//
//  - the rows of an abstract in the user's store (in process or set aside,
//    `atWork`, read only when there is any such row) become the user's;
//  - the rows of an abstract in the held store become those of the
//    registrar who held it: that registrar's end of the bundle reports it
//    held and accumulates them, unless the one it is held for pulls it back
//    first and takes them over;
//  - the rows of an abstract that has left every store, for a release file
//    or RejAbs.BUN (its rows say "Released", "Rejected" or "R"), become
//    those of the registrar who released or rejected it, when the tracking
//    database's events name one registrar only.
//
// The others stay without owner, seen by no one: their abstracts are in
// another registrar's store (that registrar's login gives them), or nothing
// tells whose they are. Done in one transaction of the edits database.
void giveOwnerlessFailures(Connection& editDb, Connection& trackDb, const std::string& user,
                           const std::function<std::set<int32_t>()>& atWork);

} // namespace quarnel::inprocess
