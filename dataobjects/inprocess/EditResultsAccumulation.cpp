#include "EditResultsAccumulation.h"

#include "Connection.h"
#include "Registrations.h"
#include "ServerAccess.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "UniqueToken.h"

#include <algorithm>
#include <set>
#include <map>
#include <vector>

namespace quarnel::inprocess {

namespace {

// The stored failures' columns copied, in the order of the target's columns.
constexpr const char* kCopiedColumnNames =
    "errornumber, ErrorField, ErrFieldNumber, ErrorMessage, Fix, OldValue, NewValue, EditName, EditSet, "
    "project, AbsRefID, status, Disposition, RepHosp, OriginalError";
constexpr int kCopiedColumns = 15;
constexpr int kAbsRefIdColumn = 10;
// Rows sent to the tracking database a statement.
constexpr size_t kRowsPerInsert = 200;

// The copies under way, in the edits database: a batch's name, the bundle
// it was started for and the user whose rows it holds (the rows themselves
// carry the batch's name). An older version's note named its rows by the
// last ID instead (LastID), for every user.
constexpr const char* kJournal = "tblAccumulateJournal";
// The batches whose copy committed, in the tracking database (written in the
// same transaction as the copied rows).
constexpr const char* kBatches = "editresults_accumulate_batch";

// The journal as this version keeps it; a note an older version left (its
// rows named by the last ID) has its rows marked with its batch name.
void ensureJournal(Connection& editDb)
{
    if (!editDb.tableName(kJournal)) {
        editDb.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kJournal +
                       " (Batch TEXT, BundleId INTEGER, LastID INTEGER, UserID TEXT)");
        return;
    }
    if (!editDb.columnName(kJournal, "UserID"))
        editDb.execute(std::string("ALTER TABLE ") + kJournal + " ADD COLUMN UserID TEXT");
    std::vector<std::pair<std::string, Variant>> older;
    {
        SqlStatement st(editDb, std::string("SELECT Batch, LastID FROM ") + kJournal + " WHERE LastID IS NOT NULL");
        while (st.step())
            older.emplace_back(st.column(0).concatText(), st.column(1));
    }
    if (older.empty())
        return;
    inOneTransaction(editDb, [&] {
        for (const auto& [batch, lastId] : older)
            inprocess::StoredFailures(editDb, std::string()).markRowsUpTo(lastId, batch);
        editDb.execute(std::string("UPDATE ") + kJournal + " SET LastID = NULL WHERE LastID IS NOT NULL");
    });
}

// The batch's rows and its note leave the edits database together.
void dropCopied(Connection& editDb, const std::string& batch)
{
    inOneTransaction(editDb, [&] {
        inprocess::StoredFailures(editDb, std::string()).dropBatch(batch);
        editDb.execute(std::string("DELETE FROM ") + kJournal + " WHERE Batch = ?", {Variant(batch)});
    });
}

// The marker has done its work once the source rows are gone.
void forgetBatch(Connection& trackDb, const std::string& batch)
{
    trackDb.execute(std::string("DELETE FROM ") + kBatches + " WHERE batch = ?", {Variant(batch)});
}

// Copies the rows of the batch and names the batch in the tracking database,
// in one tracking-database transaction. Each row is stamped with the bundle
// its abstract was registered in; `bundleId`, the bundle the accumulation
// was started for (Null in held mode), stamps only rows of abstracts the
// tracking database does not know.
void copyBatch(Connection& editDb, Connection& trackDb, const std::string& target, const Variant& bundleId,
               const std::string& batch)
{
    std::vector<std::vector<Variant>> rows;
    std::set<int32_t> abstracts;
    inprocess::StoredFailures(editDb, std::string()).eachOfBatch(batch, kCopiedColumnNames, [&](SqlStatement& source) {
        std::vector<Variant> row;
        row.reserve(kCopiedColumns + 1);
        for (int i = 0; i < kCopiedColumns; ++i)
            row.push_back(source.column(i));
        if (!row[kAbsRefIdColumn].isNull() && !row[kAbsRefIdColumn].isEmpty())
            abstracts.insert(row[kAbsRefIdColumn].toInt32());
        rows.push_back(std::move(row));
    });
    const std::map<int32_t, int32_t> bundles = inprocess::Registrations(trackDb).bundlesOf(abstracts);
    for (std::vector<Variant>& row : rows) {
        const Variant& id = row[kAbsRefIdColumn];
        const auto own = id.isNull() || id.isEmpty() ? bundles.end() : bundles.find(id.toInt32());
        row.push_back(own != bundles.end() ? Variant(own->second) : bundleId);
    }
    Transaction tx(trackDb);
    insertRows(trackDb,
               "INSERT INTO " + quoteIdentifier(target) +
                   " (errornumber, errorfield, errfieldnumber, errormessage, fix, oldvalue, newvalue, editname, editset, "
                   "project, absrefid, status, disposition, rephosp, originalerror, bundleid) VALUES "
                   "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               rows, kRowsPerInsert);
    trackDb.execute(std::string("INSERT INTO ") + kBatches + " (batch) VALUES (?)", {Variant(batch)});
    tx.commit();
}

bool batchCommitted(Connection& trackDb, const std::string& batch)
{
    return trackDb.tableName(kBatches) &&
           trackDb.scalar(std::string("SELECT COUNT(*) FROM ") + kBatches + " WHERE batch = ?", {Variant(batch)})
                   .toInt32() > 0;
}

} // namespace

void CompletePendingAccumulation(Connection& editDb, Connection& trackDb, const std::string& user)
{
    if (!editDb.tableName(kJournal))
        return;
    ensureJournal(editDb);
    struct Pending {
        std::string batch;
        Variant bundleId;
    };
    std::vector<Pending> pending;
    {
        SqlStatement journal(editDb, std::string("SELECT Batch, BundleId FROM ") + kJournal +
                                         " WHERE UserID = ? OR UserID IS NULL",
                             {Variant(user)});
        while (journal.step())
            pending.push_back({journal.column(0).concatText(), journal.column(1)});
    }
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    for (const Pending& p : pending) {
        // A copy that never committed is made again, under the bundle it was
        // started for.
        if (!batchCommitted(trackDb, p.batch) && target)
            copyBatch(editDb, trackDb, *target, p.bundleId, p.batch);
        dropCopied(editDb, p.batch);
        forgetBatch(trackDb, p.batch);
    }
}

AccumulationsOf accumulationsOf(Connection& editDb, Connection& trackDb, const std::vector<int32_t>& absRefIds)
{
    AccumulationsOf of;
    if (absRefIds.empty() || !inprocess::StoredFailures::kept(editDb))
        return of;
    for (const std::string& batch : inprocess::StoredFailures(editDb, std::string()).batchesOf(absRefIds))
        of.batches.emplace_back(batch, batchCommitted(trackDb, batch));
    return of;
}

void backAtWork(Connection& editDb, const AccumulationsOf& batches, const std::vector<int32_t>& absRefIds)
{
    inprocess::StoredFailures failures(editDb, std::string());
    for (const auto& [batch, committed] : batches.batches) {
        if (committed)
            failures.dropOfBatch(batch, absRefIds);
        else
            failures.leaveBatch(batch, absRefIds);
    }
}

std::set<int32_t> accumulatedAs(Connection& trackDb, const std::set<int32_t>& absRefIds,
                                const std::string& disposition)
{
    std::set<int32_t> found;
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    if (!target || absRefIds.empty())
        return found;
    SqlStatement st(trackDb,
                    "SELECT 1 FROM " + quoteIdentifier(*target) + " WHERE absrefid = ? AND disposition = ? LIMIT 1",
                    {Variant(0), Variant(disposition)});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(id), Variant(disposition)});
        if (st.step())
            found.insert(id);
    }
    return found;
}

bool AccumulationPending(Connection& editDb, const std::string& user)
{
    if (!editDb.tableName(kJournal))
        return false;
    ensureJournal(editDb);
    return !editDb
                .scalar(std::string("SELECT 1 FROM ") + kJournal + " WHERE UserID = ? OR UserID IS NULL LIMIT 1",
                        {Variant(user)})
                .isEmpty();
}

void AccumulateEditResults(Connection& editDb, Connection& trackDb, const std::string& user,
                           const std::set<int32_t>& atWork, std::optional<int32_t> bundleId, int32_t rowsPerBatch)
{
    CompletePendingAccumulation(editDb, trackDb, user);
    inprocess::StoredFailures failures(editDb, user);
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    if (!target) {
        inOneTransaction(editDb, [&] {
            failures.noteAtWork(atWork);
            failures.dropEnded();
            failures.dropHandedOver();
        });
        return;
    }
    pg::requireServerTable(trackDb, kBatches);   // made on a server by its owner's upgrade
    if (!trackDb.tableName(kBatches))
        trackDb.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kBatches + " (batch TEXT PRIMARY KEY)");
    ensureJournal(editDb);
    inOneTransaction(editDb, [&] {
        failures.noteAtWork(atWork);
        // What the user's bundle handed over was reported with it (or the
        // reports were declined): the copies have done their work.
        failures.dropHandedOver();
    });
    // A batch at a time, until no row is left to take: neither memory nor a
    // transaction of either database holds more than one batch of rows.
    for (;;) {
        // 1. The batch's rows are marked and the batch noted beside them.
        const std::string batch = uniqueToken();
        bool any = false;
        inOneTransaction(editDb, [&] {
            any = failures.markForBatch(batch, std::max(rowsPerBatch, 1)) > 0;
            if (any)
                editDb.execute(std::string("INSERT INTO ") + kJournal +
                                   " (Batch, BundleId, LastID, UserID) VALUES (?, ?, NULL, ?)",
                               {Variant(batch), bundleId ? Variant(*bundleId) : Variant::null(), Variant(user)});
        });
        if (!any)
            return;
        // 2. The copy commits with its batch name; 3. the copied rows and the
        // note leave the edits database; 4. the name is forgotten.
        copyBatch(editDb, trackDb, *target, bundleId ? Variant(*bundleId) : Variant::null(), batch);
        dropCopied(editDb, batch);
        forgetBatch(trackDb, batch);
    }
}

} // namespace quarnel::inprocess
