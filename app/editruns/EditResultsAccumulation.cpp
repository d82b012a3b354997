#include "EditResultsAccumulation.h"

#include "Connection.h"
#include "SqlStatement.h"

#include <cstdio>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace quarnel::editruns {

namespace {

// Source columns of ImportEditResult, in the order of the target's columns.
constexpr const char* kCopySql =
    "SELECT errornumber, ErrorField, ErrFieldNumber, ErrorMessage, Fix, OldValue, NewValue, EditName, EditSet, "
    "project, AbsRefID, status, Disposition, RepHosp, OriginalError FROM ImportEditResult WHERE ID <= ? ORDER BY ID";
constexpr int kCopiedColumns = 15;
constexpr int kAbsRefIdColumn = 10;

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

// The bundle each of `ids` was registered in, as the tracking database
// says; an abstract it does not know is left out.
std::unordered_map<int32_t, int32_t> registeredBundles(Connection& trackDb, const std::set<int32_t>& ids)
{
    constexpr size_t kPerStatement = 500;
    std::unordered_map<int32_t, int32_t> bundles;
    std::vector<Variant> params;
    const auto lookUp = [&] {
        std::string sql = "SELECT AbsRefID, BundleId FROM Abstract_Registration WHERE AbsRefID IN (";
        for (size_t i = 0; i < params.size(); ++i)
            sql += i ? ",?" : "?";
        SqlStatement st(trackDb, sql + ")", params);
        while (st.step())
            bundles[st.column(0).toInt32()] = st.column(1).toInt32();
        params.clear();
    };
    for (int32_t id : ids) {
        params.emplace_back(id);
        if (params.size() == kPerStatement)
            lookUp();
    }
    if (!params.empty())
        lookUp();
    return bundles;
}

// Copies the rows of ImportEditResult up to `lastId` and names the batch in
// the tracking database, in one tracking-database transaction. Each row is
// stamped with the bundle its abstract was registered in: rows of an
// earlier bundle still in the table (a bundle whose end was cut short) keep
// their own bundle. `bundleId`, the bundle the accumulation was started
// for, stamps only rows of abstracts the tracking database does not know.
void copyBatch(Connection& editDb, Connection& trackDb, const std::string& target, const Variant& bundleId,
               const Variant& lastId, const std::string& batch)
{
    std::vector<std::vector<Variant>> rows;
    std::set<int32_t> abstracts;
    {
        SqlStatement source(editDb, kCopySql, {lastId});
        while (source.step()) {
            std::vector<Variant> row;
            row.reserve(kCopiedColumns + 1);
            for (int i = 0; i < kCopiedColumns; ++i)
                row.push_back(source.column(i));
            if (!row[kAbsRefIdColumn].isNull() && !row[kAbsRefIdColumn].isEmpty())
                abstracts.insert(row[kAbsRefIdColumn].toInt32());
            rows.push_back(std::move(row));
        }
    }
    const std::unordered_map<int32_t, int32_t> bundles = registeredBundles(trackDb, abstracts);
    for (std::vector<Variant>& row : rows) {
        const Variant& id = row[kAbsRefIdColumn];
        const auto own = id.isNull() || id.isEmpty() ? bundles.end() : bundles.find(id.toInt32());
        row.push_back(own != bundles.end() ? Variant(own->second) : bundleId);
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
