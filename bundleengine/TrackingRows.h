#pragma once

#include "Connection.h"
#include "ModGlobal.h"
#include "Variant.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The rows the bundle engine adds to the tracking database: an abstract's
// registration (for inprocess::Registrations, in its columns' order) and its
// processing events (with the statement that adds them).
namespace quarnel::engine {

// The registration row of abstract `absRefId` of bundle `bundleId` from its
// identifying fields as the record holds them: texts cut at their first NUL
// and trimmed, dates as "yyyy-mm-dd" or NULL when not a calendar date, the
// behaviour column empty.
std::vector<Variant> registrationRow(int32_t absRefId, int32_t bundleId,
                                     const std::array<std::string, kIdentifyingFields.size()>& fields);

// The statement that adds one Abstract_Processing_Event row, with the
// comment column when `track`'s table has one.
std::string eventInsert(Connection& track);

// The row for eventInsert's statement, timed by the clock now; an empty
// comment goes in as the empty text.
std::vector<Variant> eventRow(bool withComment, int32_t absRefId, int16_t code, const std::string& user,
                              const Variant& comment);

// Which of the abstracts `absRefIds` have an event of `code` logged already
// (a few hundred abstracts a query).
std::set<int32_t> withEvent(Connection& track, const std::vector<int32_t>& absRefIds, int16_t code);

} // namespace quarnel::engine
