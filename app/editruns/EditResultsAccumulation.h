#pragma once

#include <cstdint>
#include <optional>

namespace quarnel {
class Connection;
}

namespace quarnel::editruns {

// The end of a bundle: every row of ImportEditResult (edits database) is
// copied, stamped with the finished bundle's id, into editresults_accumulate
// of the shared tracking database, and ImportEditResult is emptied so that
// the next bundle starts from an empty table.
//
// The copy is one tracking-database transaction, and ImportEditResult is
// emptied only after it has committed: a failure part-way leaves nothing in
// editresults_accumulate and every row in ImportEditResult, so a retry adds
// no duplicate. An installation without editresults_accumulate, or a call
// with no active bundle, copies nothing and only empties the table. Failures
// reach the caller.
void AccumulateEditResults(Connection& editDb, Connection& trackDb, std::optional<int32_t> bundleId);

} // namespace quarnel::editruns
