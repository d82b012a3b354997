#include "RunEditsScr.h"

#include "Connection.h"
#include "EditRuns.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <cmath>
#include <set>
#include <vector>

namespace quarnel::editruns {

namespace {

// How many abstracts' writes share one commit.
constexpr int32_t kAbstractsPerCommit = 1000;

class ProgressShown {
public:
    explicit ProgressShown(RunEditsProgress& p) : p_(p) { p_.Show(); }
    ~ProgressShown() { p_.Unload(); }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    RunEditsProgress& p_;
};

// An outer transaction on both databases, committed every
// kAbstractsPerCommit abstracts and when the run ends (finish), also when it
// ends on a failure: what was stored stays stored. Each abstract's own
// writes are nested inside it. A commit that fails at the end is the run's
// failure (its results are not all stored); one that fails on the way of
// another failure leaves what is open rolled back.
class GroupedCommits {
public:
    explicit GroupedCommits(std::vector<Connection*> dbs) : dbs_(std::move(dbs))
    {
        for (Connection* db : dbs_)
            levels_.push_back(db->transactionLevel());
        begin();
    }
    ~GroupedCommits()
    {
        try {
            commit();
        } catch (...) {
        }
        for (size_t i = 0; i < dbs_.size(); ++i)
            try {
                while (dbs_[i]->transactionLevel() > levels_[i])
                    dbs_[i]->rollbackTrans();
            } catch (...) {
                // A destructor never throws; the connection was closed or lost.
            }
    }
    GroupedCommits(const GroupedCommits&) = delete;
    GroupedCommits& operator=(const GroupedCommits&) = delete;

    void stepDone()
    {
        if (++steps_ % kAbstractsPerCommit == 0) {
            commit();
            begin();
        }
    }
    void finish() { commit(); }

private:
    void begin()
    {
        for (Connection* db : dbs_)
            db->beginTrans();
        open_ = true;
    }
    void commit()
    {
        if (!open_)
            return;
        open_ = false;
        for (Connection* db : dbs_)
            db->commitTrans();
    }

    std::vector<Connection*> dbs_;
    std::vector<int32_t> levels_;
    int32_t steps_ = 0;
    bool open_ = false;
};

// The layout's values are put in for the last abstract of the run only
// (every other abstract's would be replaced unseen by the next one's).
class DeferredValues {
public:
    explicit DeferredValues(EditRuns& runs) : runs_(runs) { runs_.setLayoutValuesDeferred(true); }
    ~DeferredValues() { runs_.setLayoutValuesDeferred(false); }
    DeferredValues(const DeferredValues&) = delete;
    DeferredValues& operator=(const DeferredValues&) = delete;

    void finish(const std::string& lastRecord)
    {
        runs_.setLayoutValuesDeferred(false);
        runs_.PopulateRecordValues(lastRecord);
    }

private:
    EditRuns& runs_;
};

} // namespace

void RunEditsScr(EditRuns& runs, bool erringOnly, RunEditsProgress& progress)
{
    shell::SessionStores& stores = runs.stores();
    shell::SessionObjects& objects = runs.objects();
    EditRunSession& run = runs.runSession();
    shell::ReportedCall(shell::kAppModule, "RunEditsScr",
                        "Error while Running KETREL / Getting Abstracts from database.", [&] {
        ProgressShown shown(progress);
        if (objects.gCurrentUser)
            objects.gCurrentUser->setStatus("Running KETREL ...");
        runs.lists().ComputeSortFieldValues(-1);

        // The ids and counts in working order; each record is read when its
        // turn comes, so the store is never held in memory whole.
        inprocess::InProcessTables store(*stores.gInProcessDB);
        const std::vector<inprocess::AbstractCount> rows = store.countsInWorkingOrder();
        const auto n = static_cast<int32_t>(rows.size());
        // An abstract marked for release keeps its mark (no error count)
        // through the run: a count written here and cleared again after the
        // run would leave it unmarked in the store, while its edit results
        // say marked, should the run stop in between.
        const std::vector<int32_t> markedIds =
            inprocess::StoredFailures(*stores.gEditDB, runs.inProcess().gUserId).markedIds();
        const std::set<int32_t> marked(markedIds.begin(), markedIds.end());
        progress.SetEditSetName(run.gEditSet ? run.gEditSet->EditSetName() : std::string());

        {
            EditFailureStore::Batch statements(runs.failures());
            inprocess::AbstractReader readRecord(store);
            inprocess::ErrorCountWriter storeCount(store);
            DeferredValues deferred(runs);
            GroupedCommits commits({stores.gEditDB.get(), stores.gInProcessDB.get()});
            for (int32_t i = 1; i <= n; ++i) {
                const inprocess::AbstractCount& row = rows[static_cast<size_t>(i - 1)];
                progress.BringToFront();
                if (progress.Percent() < 100)
                    progress.SetPercent(static_cast<int32_t>(std::lround(i * 100.0 / n)));
                std::string record = readRecord.read(row.absRefId).value_or(std::string());
                if (run.gEditsEngine)
                    run.gEditsEngine->setRecordLayout(objects.gNAACCRLayout);
                const int32_t count = runs.RunEdits_Batch(record, true);
                if (i == n)
                    deferred.finish(record);
                // An unchanged count is left as it is stored.
                if ((!erringOnly || row.editsError != 0) && count != row.editsError &&
                    !(row.editsError == 0 && marked.count(row.absRefId))) {
                    storeCount.write(row.absRefId, count);
                }
                commits.stepDone();
            }
            commits.finish();
        }
        runs.failures().ClearReleasedEditsErrors();
        runs.lists().RecordErringAbstracts();
        runs.lists().RecordAllAbstracts();
    });
}

} // namespace quarnel::editruns
