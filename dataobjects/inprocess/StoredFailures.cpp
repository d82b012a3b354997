#include "StoredFailures.h"

#include "VbHelpers.h"

namespace quarnel::inprocess {

namespace {

constexpr const char* kTable = "ImportEditResult";
// The abstracts still at work, for the conditions of a bundle's end (a
// table of the connection's own, gone when it closes).
constexpr const char* kAtWork = "temp.tblAtWork";

} // namespace

void StoredFailures::upgrade(Connection& editDb)
{
    if (!editDb.tableName(kTable))
        return;
    if (!editDb.columnName(kTable, "UserID"))
        editDb.execute("ALTER TABLE ImportEditResult ADD COLUMN UserID TEXT");
    if (!editDb.columnName(kTable, "AccumulateBatch")) {
        editDb.execute("ALTER TABLE ImportEditResult ADD COLUMN AccumulateBatch TEXT");
        editDb.execute("CREATE INDEX IF NOT EXISTS ImportEditResultByBatch ON ImportEditResult (AccumulateBatch)");
    }
}

StoredFailures::Dispositions StoredFailures::dispositionsOf(const std::vector<int32_t>& absRefIds)
{
    Dispositions saved;
    SqlStatement st(db_, std::string("SELECT ID, Disposition FROM ImportEditResult WHERE AbsRefID = ? AND ") + ownRows(),
                    {Variant(0), Variant(user_)});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(id), Variant(user_)});
        while (st.step())
            saved.emplace_back(st.column(0), st.column(1));
    }
    return saved;
}

StoredFailures::Dispositions StoredFailures::markedDispositions()
{
    Dispositions saved;
    SqlStatement st(db_,
                    std::string("SELECT ID, Disposition FROM ImportEditResult WHERE Disposition = 'Release' AND ") +
                        ownRows(),
                    {Variant(user_)});
    while (st.step())
        saved.emplace_back(st.column(0), st.column(1));
    return saved;
}

void StoredFailures::restore(const Dispositions& saved)
{
    SqlStatement put(db_, "UPDATE ImportEditResult SET Disposition = ? WHERE ID = ?", {Variant(""), Variant(0)});
    for (const auto& [id, disposition] : saved) {
        put.rebind({disposition, id});
        put.step();
    }
}

void StoredFailures::setDisposition(int32_t absRefId, const std::string& disposition)
{
    db_.execute(std::string("UPDATE ImportEditResult SET Disposition = ? WHERE AbsRefID = ? AND ") + ownRows(),
                {Variant(disposition), Variant(absRefId), Variant(user_)});
}

void StoredFailures::unmarkAll()
{
    db_.execute(std::string("UPDATE ImportEditResult SET Disposition = 'InProcess' WHERE Disposition = 'Release' AND ") +
                    ownRows(),
                {Variant(user_)});
}

void StoredFailures::takeOver(const std::vector<int32_t>& absRefIds, const std::string& disposition)
{
    // A row of an accumulation under way stays with it.
    SqlStatement st(db_, "UPDATE ImportEditResult SET UserID = ?, Disposition = ? WHERE AbsRefID = ? AND "
                         "AccumulateBatch IS NULL",
                    {Variant(user_), Variant(disposition), Variant(0)});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(user_), Variant(disposition), Variant(id)});
        st.step();
    }
}

bool StoredFailures::any()
{
    return !db_.scalar(std::string("SELECT 1 FROM ImportEditResult WHERE ") + ownRows() + " LIMIT 1", {Variant(user_)})
                .isEmpty();
}

int32_t StoredFailures::markedAbstracts()
{
    return vb::CLng(db_.scalar(std::string("SELECT COUNT(DISTINCT AbsRefID) FROM ImportEditResult WHERE Disposition = "
                                           "'Release' AND ") +
                                   ownRows(),
                               {Variant(user_)}));
}

std::vector<int32_t> StoredFailures::markedIds()
{
    return idList(db_, std::string("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE Disposition = 'Release' AND ") +
                           ownRows(),
                  {Variant(user_)});
}

int32_t StoredFailures::messagesToFix()
{
    return vb::CLng(db_.scalar(std::string("SELECT COUNT(*) FROM ImportEditResult WHERE Fix = 0 AND Disposition = "
                                           "'InProcess' AND ") +
                                   ownRows(),
                               {Variant(user_)}));
}

int32_t StoredFailures::unfixedOf(int32_t absRefId)
{
    return vb::CLng(db_.scalar(std::string("SELECT COUNT(*) FROM ImportEditResult WHERE AbsRefID = ? AND Fix = 0 AND ") +
                                   ownRows(),
                               {Variant(absRefId), Variant(user_)}));
}

Variant StoredFailures::firstDisposition(int32_t absRefId)
{
    return db_.scalar(std::string("SELECT Disposition FROM ImportEditResult WHERE AbsRefID = ? AND ") + ownRows() +
                          " ORDER BY ID LIMIT 1",
                      {Variant(absRefId), Variant(user_)});
}

std::vector<int32_t> StoredFailures::abstractsWithRows()
{
    return idList(db_, std::string("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE ") + ownRows(),
                  {Variant(user_)});
}

void StoredFailures::noteAtWork(const std::set<int32_t>& atWork)
{
    db_.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kAtWork + " (AbsRefID INTEGER PRIMARY KEY)");
    db_.execute(std::string("DELETE FROM ") + kAtWork);
    SqlStatement add(db_, std::string("INSERT OR IGNORE INTO ") + kAtWork + " (AbsRefID) VALUES (?)", {Variant(0)});
    for (int32_t id : atWork) {
        add.rebind({Variant(id)});
        add.step();
    }
}

const char* StoredFailures::endedRows()
{
    return "(UserID = ? OR UserID IS NULL) AND IFNULL(AbsRefID, -1) NOT IN (SELECT AbsRefID FROM temp.tblAtWork)";
}

int32_t StoredFailures::markForBatch(const std::string& batch)
{
    return db_.execute(std::string("UPDATE ImportEditResult SET AccumulateBatch = ? WHERE AccumulateBatch IS NULL AND ") +
                           endedRows(),
                       {Variant(batch), Variant(user_)});
}

void StoredFailures::dropBatch(const std::string& batch)
{
    db_.execute(std::string("DELETE FROM ImportEditResult WHERE ") + batchRows(), {Variant(batch)});
}

void StoredFailures::dropEnded()
{
    db_.execute(std::string("DELETE FROM ImportEditResult WHERE ") + endedRows(), {Variant(user_)});
}

void StoredFailures::dropOf(const std::vector<int32_t>& absRefIds)
{
    SqlStatement drop(db_, "DELETE FROM ImportEditResult WHERE AbsRefID = ?", {Variant(0)});
    for (int32_t id : absRefIds) {
        drop.rebind({Variant(id)});
        drop.step();
    }
}

} // namespace quarnel::inprocess
