#include "EditResultsAccumulation.h"

#include "Connection.h"
#include "SqlStatement.h"

#include <cstdio>
#include <random>
#include <vector>

namespace quarnel::editruns {

namespace {

// Source columns of ImportEditResult, in the order of the target's columns.
constexpr const char* kCopySql =
    "SELECT errornumber, ErrorField, ErrFieldNumber, ErrorMessage, Fix, OldValue, NewValue, EditName, EditSet, "
    "project, AbsRefID, status, Disposition, RepHosp, OriginalError FROM ImportEditResult WHERE ID <= ? ORDER BY ID";
constexpr int kCopiedColumns = 15;

// The copy under way, in the edits database: its batch name and the last
// ImportEditResult ID it covers.
constexpr const char* kJournal = "tblAccumulateJournal";
// The batches whose copy committed, in the tracking database (written in the
// same transaction as the copied rows).
constexpr const char* kBatches = "editresults_accumulate_batch";

std::string newBatchName()
{
    std::random_device device;
    std::mt19937_64 rng((static_cast<uint64_t>(device()) << 32) ^ device());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return text;
}

// Empties ImportEditResult up to `lastId` and forgets the journaled batch,
// in one edits-database transaction.
void dropCopied(Connection& editDb, const Variant& lastId)
{
    Transaction tx(editDb);
    editDb.execute("DELETE FROM ImportEditResult WHERE ID <= ?", {lastId});
    editDb.execute(std::string("DELETE FROM ") + kJournal);
    tx.commit();
}

// The marker has done its work once the source rows are gone.
void forgetBatch(Connection& trackDb, const std::string& batch)
{
    trackDb.execute(std::string("DELETE FROM ") + kBatches + " WHERE batch = ?", {Variant(batch)});
}

// Copies the rows of ImportEditResult up to `lastId`, stamped with
// `bundleId`, and names the batch in the tracking database, in one
// tracking-database transaction.
void copyBatch(Connection& editDb, Connection& trackDb, const std::string& target, const Variant& bundleId,
               const Variant& lastId, const std::string& batch)
{
    std::vector<std::vector<Variant>> rows;
    {
        SqlStatement source(editDb, kCopySql, {lastId});
        while (source.step()) {
            std::vector<Variant> row;
            row.reserve(kCopiedColumns + 1);
            for (int i = 0; i < kCopiedColumns; ++i)
                row.push_back(source.column(i));
            row.push_back(bundleId);
            rows.push_back(std::move(row));
        }
    }
    Transaction tx(trackDb);
    if (!rows.empty()) {
        SqlStatement insert(trackDb,
                            "INSERT INTO " + quoteIdentifier(target) +
                                " (errornumber, errorfield, errfieldnumber, errormessage, fix, oldvalue, newvalue, "
                                "editname, editset, project, absrefid, status, disposition, rephosp, originalerror, "
                                "bundleid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            rows.front());
        insert.step();
        for (std::size_t i = 1; i < rows.size(); ++i) {
            insert.rebind(rows[i]);
            insert.step();
        }
    }
    trackDb.execute(std::string("INSERT INTO ") + kBatches + " (batch) VALUES (?)", {Variant(batch)});
    tx.commit();
}

} // namespace

void CompletePendingAccumulation(Connection& editDb, Connection& trackDb)
{
    if (!editDb.tableName(kJournal))
        return;
    std::string batch;
    Variant bundleId, lastId;
    {
        SqlStatement journal(editDb, std::string("SELECT Batch, BundleId, LastID FROM ") + kJournal);
        if (!journal.step())
            return;
        batch = journal.column(0).concatText();
        bundleId = journal.column(1);
        lastId = journal.column(2);
    }
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    const bool committed =
        trackDb.tableName(kBatches) &&
        trackDb.scalar(std::string("SELECT COUNT(*) FROM ") + kBatches + " WHERE batch = ?", {Variant(batch)})
                .toInt32() > 0;
    // A copy that never committed is made again, under the bundle it was
    // started for.
    if (!committed && target)
        copyBatch(editDb, trackDb, *target, bundleId, lastId, batch);
    dropCopied(editDb, lastId);
    forgetBatch(trackDb, batch);
}

void AccumulateEditResults(Connection& editDb, Connection& trackDb, std::optional<int32_t> bundleId)
{
    CompletePendingAccumulation(editDb, trackDb);
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    const Variant lastId = editDb.scalar("SELECT MAX(ID) FROM ImportEditResult");
    if (target && bundleId && !lastId.isNull()) {
        if (!trackDb.tableName(kBatches))
            trackDb.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kBatches + " (batch TEXT PRIMARY KEY)");
        editDb.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kJournal +
                       " (Batch TEXT, BundleId INTEGER, LastID INTEGER)");
        // 1. The batch is noted beside its source rows.
        const std::string batch = newBatchName();
        {
            Transaction tx(editDb);
            editDb.execute(std::string("DELETE FROM ") + kJournal);
            editDb.execute(std::string("INSERT INTO ") + kJournal + " (Batch, BundleId, LastID) VALUES (?, ?, ?)",
                           {Variant(batch), Variant(*bundleId), lastId});
            tx.commit();
        }
        // 2. The copy commits with its batch name; 3. the copied rows and
        // the note leave the edits database; 4. the name is forgotten.
        copyBatch(editDb, trackDb, *target, Variant(*bundleId), lastId, batch);
        dropCopied(editDb, lastId);
        forgetBatch(trackDb, batch);
        return;
    }
    editDb.execute("DELETE FROM ImportEditResult");
}

} // namespace quarnel::editruns
