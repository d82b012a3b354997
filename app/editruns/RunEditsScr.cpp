#include "RunEditsScr.h"

#include "AppSession.h"
#include "Connection.h"
#include "EditRuns.h"
#include "ErrorReporter.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "VbHelpers.h"

#include <cmath>
#include <vector>

namespace quarnel::editruns {

namespace {

// How many abstracts' writes share one commit.
constexpr int32_t kAbstractsPerCommit = 100;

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
// kAbstractsPerCommit abstracts and when the run ends, also when it ends
// on a failure: what was stored stays stored. Each abstract's own writes
// are nested inside it.
class GroupedCommits {
public:
    explicit GroupedCommits(std::vector<Connection*> dbs) : dbs_(std::move(dbs)) { begin(); }
    ~GroupedCommits()
    {
        try {
            commit();
        } catch (...) {
            for (Connection* db : dbs_)
                while (db->transactionLevel() > 0)
                    db->rollbackTrans();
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
    int32_t steps_ = 0;
    bool open_ = false;
};

struct InProcessRow {
    int32_t absRefId = 0;
    std::string record;
    int32_t editsError = 0;
};

} // namespace

void RunEditsScr(EditRuns& runs, bool erringOnly, RunEditsProgress& progress)
{
    shell::AppSession& s = runs.session();
    EditRunSession& run = runs.runSession();
    try {
        ProgressShown shown(progress);
        if (s.gCurrentUser)
            s.gCurrentUser->setStatus("Running KETREL ...");
        runs.lists().ComputeSortFieldValues(-1);

        std::vector<InProcessRow> rows;
        {
            auto rs = Recordset::create();
            rs->open("SELECT AbsRefID, Abstract, EditsError FROM tblProcessHeld ORDER BY SortFieldValue, AbsRefID",
                     s.gInProcessDB, adOpenStatic, adLockReadOnly);
            for (; !rs->eof(); rs->moveNext())
                rows.push_back({rs->value(0).toInt32(), rs->value(1).concatText(), rs->value(2).toInt32()});
            rs->close();
        }
        const auto n = static_cast<int32_t>(rows.size());
        progress.SetEditSetName(run.gEditSet ? run.gEditSet->EditSetName() : std::string());

        {
            GroupedCommits commits({s.gEditDB.get(), s.gInProcessDB.get()});
            for (int32_t i = 1; i <= n; ++i) {
                InProcessRow& row = rows[static_cast<size_t>(i - 1)];
                progress.BringToFront();
                if (progress.Percent() < 100)
                    progress.SetPercent(static_cast<int32_t>(std::lround(i * 100.0 / n)));
                if (run.gEditsEngine)
                    run.gEditsEngine->setRecordLayout(s.gNAACCRLayout);
                const int32_t count = runs.RunEdits_Batch(row.record, true);
                if (!erringOnly || row.editsError != 0)
                    s.gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = ? WHERE AbsRefID = ?",
                                            {Variant(count), Variant(row.absRefId)});
                commits.stepDone();
            }
        }
        runs.failures().ClearReleasedEditsErrors();
        runs.lists().RecordErringAbstracts();
        runs.lists().RecordAllAbstracts();
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception&) {
        shell::ReportFatalError(shell::kAppModule, "RunEditsScr",
                                "Error while Running KETREL / Getting Abstracts from database.");
    }
}

} // namespace quarnel::editruns
