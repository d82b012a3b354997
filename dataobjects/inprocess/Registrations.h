#pragma once

#include "Connection.h"

#include <cstdint>
#include <map>
#include <set>

namespace quarnel::inprocess {

// The bundle each of `absRefIds` was registered in, as the tracking
// database's registrations say; an abstract it does not know is left out.
// Read a few hundred numbers a statement.
std::map<int32_t, int32_t> registeredBundles(Connection& trackDb, const std::set<int32_t>& absRefIds);

} // namespace quarnel::inprocess
