#pragma once

#include <cstdint>
#include <optional>

namespace quarnel {
class Connection;
}

namespace quarnel::editruns {

// The end of a bundle: every row of ImportEditResult (edits database) is
// copied, stamped with the id of the bundle its abstract was registered in,
// into editresults_accumulate of the shared tracking database, and
// ImportEditResult is emptied so that the next bundle starts from an empty
// table. Rows a cut-short end of an earlier bundle left behind thus keep
// their own bundle; `bundleId` (the finished bundle) stamps only rows of
// abstracts the tracking database does not know.
//
// The two databases share no transaction, so the steps are ordered and
// journaled: the batch is first noted in the edits database (a random batch
// name, the bundle's id and the last row's ID), then the copy commits in one
// tracking-database transaction together with that name in
// editresults_accumulate_batch, then
// the copied rows and the note leave the edits database together. A process
// stopped anywhere leaves either no copy (the rows are still all in
// ImportEditResult) or a committed copy whose name the tracking database
// knows, so the next call, or CompletePendingAccumulation at the next start,
// finishes the work with no row lost or copied twice. A failure part-way
// leaves nothing in editresults_accumulate. An installation without
// editresults_accumulate, or a call with no active bundle, copies nothing and
// only empties the table. Failures reach the caller.
void AccumulateEditResults(Connection& editDb, Connection& trackDb, std::optional<int32_t> bundleId);

// Finishes an accumulation a stopped process left noted in the edits
// database: a copy that did not commit is made again under the bundle it was
// started for, then the copied rows leave ImportEditResult.
void CompletePendingAccumulation(Connection& editDb, Connection& trackDb);

} // namespace quarnel::editruns
