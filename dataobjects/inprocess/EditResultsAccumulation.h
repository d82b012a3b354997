#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::inprocess {

// The end of a bundle: the user's rows of ImportEditResult (edits database)
// whose abstracts are no longer at work (`atWork`: those in the user's
// store, in process or set aside) are copied into editresults_accumulate of
// the shared tracking database, each stamped with the id of the bundle its
// abstract was registered in, and leave ImportEditResult. The rows of the
// abstracts still at work stay, as do those of other registrars of the
// installation (the edits database is the installation's): every stored
// failure is accumulated once, when its abstract has left every store, under
// its own bundle. `bundleId` (the finished bundle; none in held mode) stamps
// only rows of abstracts the tracking database does not know. The copies
// kept for the user's reports of failures another registrar took over
// (StoredFailures::takeOver) go with the marking of the batch.
//
// The rows go a batch of at most `rowsPerBatch` at a time, so that memory
// and each transaction hold one batch, however many rows there are. The two
// databases share no transaction, so each batch's steps are ordered and
// journaled: its rows are first marked with a random batch name, noted with
// the user and the bundle in the edits database, then the copy commits in
// one tracking-database transaction together with that name in
// editresults_accumulate_batch, then the batch's rows and its note leave the
// edits database together. A process stopped anywhere leaves, of the batch
// under way, either no copy (its rows are still all in ImportEditResult) or a
// committed copy whose name the tracking database knows, so the next call, or
// CompletePendingAccumulation at the next start, finishes the work with no
// row lost or copied twice (the rows of the batches not begun wait for the
// next call). A failure part-way leaves nothing of its batch in
// editresults_accumulate. An installation without editresults_accumulate
// copies nothing and only removes the rows. Failures reach the caller.
void AccumulateEditResults(Connection& editDb, Connection& trackDb, const std::string& user,
                           const std::set<int32_t>& atWork, std::optional<int32_t> bundleId,
                           int32_t rowsPerBatch = 20000);

// Finishes the user's accumulations a stopped process left noted in the
// edits database: a copy that did not commit is made again under the bundle
// it was started for, then the copied rows leave ImportEditResult.
void CompletePendingAccumulation(Connection& editDb, Connection& trackDb, const std::string& user);

// The accumulations under way that hold stored failures of abstracts back
// at work (pulled back from the held store, by whoever), each with whether
// its copy has committed; read from the tracking database before the edits
// database's transaction that takes the rows back (backAtWork).
struct AccumulationsOf {
    std::vector<std::pair<std::string, bool>> batches;   // name, copy committed
};
AccumulationsOf accumulationsOf(Connection& editDb, Connection& trackDb, const std::vector<int32_t>& absRefIds);

// In the caller's transaction of the edits database: the abstracts' stored
// failures leave the accumulations under way, so that a failure leaves the
// edits database only while its abstract is in no registrar's store. Rows a
// batch has not copied yet stay with the abstracts (their registrar's end of
// a bundle accumulates them later); rows a batch has copied already were
// accumulated while the abstract was in no store, and leave the table now,
// as the batch's end would take them, before the abstract is worked on.
void backAtWork(Connection& editDb, const AccumulationsOf& batches, const std::vector<int32_t>& absRefIds);

// Those of `absRefIds` whose failures the tracking database holds
// accumulated with the disposition `disposition` (as the stored failures
// spell it); none without editresults_accumulate.
std::set<int32_t> accumulatedAs(Connection& trackDb, const std::set<int32_t>& absRefIds,
                                const std::string& disposition);

// Whether an accumulation of the user's is noted and not yet finished.
bool AccumulationPending(Connection& editDb, const std::string& user);

} // namespace quarnel::inprocess
