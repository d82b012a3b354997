/*
 * Keeps the failures found by edits in ImportEditResult, from their storing through their
 * dispositions to their reporting and deletion when a bundle ends. StoredFailures works on them by
 * user, abstract or batch, while FailureWriter stores and updates them during edit runs with
 * statements it keeps prepared. Work on ended rows needs an order: noteAtWork fills a temporary
 * table that the condition from endedRows reads, so it comes first and on the same connection.
 * Rows with an AccumulateBatch belong to an accumulation, and several statements pass them by. The
 * copies in tblHandedOverFailures keep a registrar's report whole after a colleague takes
 * abstracts over, and the report queries read both tables together.
 */
#include "StoredFailures.h"

#include "VbHelpers.h"

#include <algorithm>
#include <set>

namespace quarnel::inprocess {

namespace {

// The SQL below mostly writes the table names out, so a change here alone would reach the checks
// for the table but not the statements.
constexpr const char* kTable = "ImportEditResult";
// The abstracts still at work, for the conditions of a bundle's end (a
// table of the connection's own, gone when it closes).
constexpr const char* kAtWork = "temp.tblAtWork";
// The copies of original failures a registrar's bundle handed over to
// another registrar (see takeOver).
constexpr const char* kHandedOver = "tblHandedOverFailures";

// A statement over many abstracts names a few hundred of them at a time
// ("AbsRefID IN (?, ...)"), so that the database is asked a few times, not
// once per abstract.
constexpr size_t kPerStatement = 500;

// Runs `run` over the abstracts a slice at a time, with the slice's
// condition ("AbsRefID IN (?, ...)") and its parameters.
void inSlices(const std::vector<int32_t>& absRefIds,
              const std::function<void(const std::string& condition, std::vector<Variant> params)>& run)
{
    // 1,200 abstracts give slices of 500, 500 and 200; an empty list never calls `run`.
    for (size_t from = 0; from < absRefIds.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, absRefIds.size() - from);
        std::string condition = "AbsRefID IN (";
        std::vector<Variant> params;
        // Leaves room for the two values a caller may add, such as a disposition and the user.
        params.reserve(n + 2);
        for (size_t i = 0; i < n; ++i) {
            condition += i ? ",?" : "?";
            params.emplace_back(absRefIds[from + i]);
        }
        // The parameters stand in the order of the condition's places. A caller adds its own
        // before or after them, according to where its places stand in the statement.
        run(condition + ")", std::move(params));
    }
}

// Runs `sql` (the abstract's number, then `other`) once for each abstract,
// prepared once.
void forEachAbstract(Connection& db, const std::string& sql, const std::vector<int32_t>& absRefIds,
                     const Variant& other)
{
    // The 0 only fills the first place until the loop binds an abstract. `sql` must have exactly
    // two places, the abstract's first.
    SqlStatement st(db, sql, {Variant(0), other});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(id), other});
        st.step();
    }
}

} // namespace

// These texts are what the Disposition column holds, and some queries below repeat them as
// literals ('Release', 'InProcess', 'Lost'), so both must change together. The texts of InProcess
// and PulledBack differ only in the case of one letter; whether SQL takes them as equal depends on
// the column's collation.
const char* textOf(Disposition d)
{
    switch (d) {
    case Disposition::InProcess: return "InProcess";
    case Disposition::PulledBack: return "Inprocess";
    case Disposition::Release: return "Release";
    case Disposition::Released: return "Released";
    case Disposition::Rejected: return "Rejected";
    case Disposition::Held: return "H";
    case Disposition::SetAsideRejected: return "R";
    case Disposition::Lost: return "Lost";
    }
    // Reached only by a value outside the enumeration, as the switch covers the named ones.
    return "InProcess";
}

// Each step looks first whether its column, index or table is there, so it can run again on a
// database already brought up to date.
void StoredFailures::upgrade(Connection& editDb)
{
    if (!editDb.tableName(kTable))
        return;
    if (!editDb.columnName(kTable, "UserID"))
        editDb.execute("ALTER TABLE ImportEditResult ADD COLUMN UserID TEXT");
    // The index covers only rows that have a batch, so rows outside an accumulation add nothing to
    // it.
    if (!editDb.columnName(kTable, "AccumulateBatch")) {
        editDb.execute("ALTER TABLE ImportEditResult ADD COLUMN AccumulateBatch TEXT");
        editDb.execute("CREATE INDEX IF NOT EXISTS ImportEditResultByBatch ON ImportEditResult (AccumulateBatch) "
                       "WHERE AccumulateBatch IS NOT NULL");
    }
    // Serves the search for rows without an owner (see ownerless) and shrinks as giveOwnerless
    // fills them in.
    editDb.execute("CREATE INDEX IF NOT EXISTS ImportEditResultOwnerless ON ImportEditResult (AbsRefID) "
                   "WHERE UserID IS NULL");
    // The primary key lets takeOver skip a copy that is already there, and it begins with the two
    // columns by which takeOver deletes copies.
    if (!editDb.tableName(kHandedOver))
        editDb.execute("CREATE TABLE IF NOT EXISTS tblHandedOverFailures (ID INTEGER NOT NULL, UserID TEXT NOT NULL, "
                       "TakenBy TEXT, BundleId INTEGER, AbsRefID INTEGER, EditSet TEXT COLLATE NOCASE, EditName TEXT "
                       "COLLATE NOCASE, ErrorMessage TEXT COLLATE NOCASE, ErrorField TEXT, OldValue TEXT, NewValue "
                       "TEXT, Fix INTEGER NOT NULL DEFAULT 0, RepHosp TEXT, PRIMARY KEY (UserID, AbsRefID, ID))");
}

// Not a plain question: when the table is there, it is also upgraded, so after a true answer the
// other methods find their columns.
bool StoredFailures::kept(Connection& editDb)
{
    if (!editDb.tableName(kTable))
        return false;
    upgrade(editDb);
    return true;
}

// Reads a database as it stands, without upgrading it. Where UserID is missing, NULL is selected
// in its place and the abstracts come under the empty name, as do rows without an owner. Rows (A,
// 7), (A, 7) and (NULL, 9) give A: {7} and the empty name: {9}.
std::map<std::string, std::set<int32_t>> StoredFailures::inStores(Connection& editDb)
{
    std::map<std::string, std::set<int32_t>> found;
    if (!editDb.tableName(kTable))
        return found;
    const bool owned = editDb.columnName(kTable, "UserID").has_value();
    // NULL NOT IN (...) is NULL, not true, so rows without a disposition need the condition of
    // their own to be found.
    SqlStatement st(editDb, std::string("SELECT DISTINCT ") + (owned ? "UserID" : "NULL") +
                                ", AbsRefID FROM ImportEditResult WHERE AbsRefID IS NOT NULL AND "
                                "(Disposition IS NULL OR Disposition NOT IN (?, ?, ?))",
                    {Variant(textOf(Disposition::Released)), Variant(textOf(Disposition::Rejected)),
                     Variant(textOf(Disposition::Lost))});
    while (st.step()) {
        const Variant user = st.column(0);
        found[user.isNull() ? std::string() : user.concatText()].insert(st.column(1).toInt32());
    }
    return found;
}

// Takes the snapshot that restore puts back: the ID and disposition of each row, nulls included,
// in no set order.
StoredFailures::Dispositions StoredFailures::dispositionsOf(const std::vector<int32_t>& absRefIds)
{
    Dispositions saved;
    inSlices(absRefIds, [&](const std::string& condition, std::vector<Variant> params) {
        // The user comes last because the condition on the own rows stands after the slice's.
        params.emplace_back(user_);
        SqlStatement st(db_, "SELECT ID, Disposition FROM ImportEditResult WHERE " + condition + " AND " + ownRows(),
                        params);
        while (st.step())
            saved.emplace_back(st.column(0), st.column(1));
    });
    return saved;
}

// The same kind of snapshot, of the rows marked for release. unmarkAll changes exactly these rows,
// so to be able to undo it the snapshot has to be taken before.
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

// Puts each saved disposition back by row ID, then carries it on to rows stored after the
// snapshot. With rows 10 (null), 11 and 12 (both Release) saved for an abstract, a row 15 added
// since, in no batch, becomes Release, while row 10 goes back to null.
void StoredFailures::restore(const Dispositions& saved)
{
    SqlStatement put(db_, "UPDATE ImportEditResult SET Disposition = ? WHERE ID = ?", {Variant(""), Variant(0)});
    SqlStatement owner(db_, "SELECT AbsRefID, UserID FROM ImportEditResult WHERE ID = ?", {Variant(0)});
    // Of each abstract (and owner) the rows were saved for: its first saved
    // row with a disposition, that disposition, and its last saved row.
    struct Saved {
        // The two numbers mean something only once the Variant that belongs to them is filled: an
        // empty lastRow or disposition stands for none seen yet.
        double first = 0, last = 0;
        Variant lastRow, disposition;
    };
    std::map<std::pair<int32_t, std::string>, Saved> abstracts;
    for (const auto& [id, disposition] : saved) {
        put.rebind({disposition, id});
        put.step();
        owner.rebind({id});
        // A row deleted since, or one without an abstract or owner, has no later rows that could
        // follow it: the comparisons with = would match nothing on null.
        if (!owner.step() || owner.column(0).isNull() || owner.column(1).isNull())
            continue;
        const double row = id.toDouble();
        Saved& a = abstracts[{owner.column(0).toInt32(), owner.column(1).concatText()}];
        // The saved rows may come in any order, so first and last are found by comparing IDs, not
        // by position.
        if (a.lastRow.isEmpty() || row > a.last) {
            a.last = row;
            a.lastRow = id;
        }
        if (!disposition.isNull() && !disposition.isEmpty() && (a.disposition.isEmpty() || row < a.first)) {
            a.first = row;
            a.disposition = disposition;
        }
    }
    // A run of the edits since then (a correction) stored the failures it
    // found with the disposition of the abstract's first row as it stood:
    // those rows take the one put back.
    SqlStatement follow(db_, "UPDATE ImportEditResult SET Disposition = ? WHERE AbsRefID = ? AND UserID = ? AND ID > ? "
                             "AND AccumulateBatch IS NULL",
                        {Variant(""), Variant(0), Variant(""), Variant(0)});
    // Where no saved row had a disposition there is nothing to pass on, and the later rows keep
    // what they have.
    for (const auto& [abstract, a] : abstracts)
        if (!a.disposition.isEmpty()) {
            follow.rebind({a.disposition, Variant(abstract.first), Variant(abstract.second), a.lastRow});
            follow.step();
        }
}

void StoredFailures::setDisposition(int32_t absRefId, Disposition disposition)
{
    db_.execute(std::string("UPDATE ImportEditResult SET Disposition = ? WHERE AbsRefID = ? AND ") + ownRows(),
                {Variant(textOf(disposition)), Variant(absRefId), Variant(user_)});
}

void StoredFailures::setDisposition(const std::vector<int32_t>& absRefIds, Disposition disposition)
{
    inSlices(absRefIds, [&](const std::string& condition, std::vector<Variant> params) {
        // The disposition's place stands in SET, ahead of the slice's condition, and the user's at
        // the end.
        params.insert(params.begin(), Variant(textOf(disposition)));
        params.emplace_back(user_);
        db_.execute("UPDATE ImportEditResult SET Disposition = ? WHERE " + condition + " AND " + ownRows(), params);
    });
}

void StoredFailures::unmarkAll()
{
    db_.execute(std::string("UPDATE ImportEditResult SET Disposition = 'InProcess' WHERE Disposition = 'Release' AND ") +
                    ownRows(),
                {Variant(user_)});
}

// For each abstract the copy must come before the change of owner, since it finds the rows by
// their old UserID. When B takes abstract 7 from A, A gets copies marked as taken by B, B's own
// copies for 7 are deleted, and the rows then belong to B as pulled back.
void StoredFailures::takeOver(const std::vector<int32_t>& absRefIds, const std::map<int32_t, int32_t>& bundleOf)
{
    // The bundle's report is its registrar's: the original failures taken
    // from another registrar stay listed there (a row taken over already,
    // by a run cut short, is not copied again). The user's own copy of a row
    // that comes back is no longer needed.
    SqlStatement copy(db_,
                      "INSERT OR IGNORE INTO tblHandedOverFailures (ID, UserID, TakenBy, BundleId, AbsRefID, EditSet, "
                      "EditName, ErrorMessage, ErrorField, OldValue, NewValue, Fix, RepHosp) SELECT ID, UserID, ?, ?, "
                      "AbsRefID, EditSet, EditName, ErrorMessage, ErrorField, OldValue, NewValue, Fix, RepHosp FROM "
                      "ImportEditResult WHERE AbsRefID = ? AND AccumulateBatch IS NULL AND OriginalError <> 0 AND "
                      "UserID IS NOT NULL AND UserID <> ?",
                      {Variant(user_), Variant::null(), Variant(0), Variant(user_)});
    SqlStatement back(db_, "DELETE FROM tblHandedOverFailures WHERE UserID = ? AND AbsRefID = ?",
                      {Variant(user_), Variant(0)});
    // A row of an accumulation under way stays with it.
    const Variant pulled(textOf(Disposition::PulledBack));
    SqlStatement st(db_, "UPDATE ImportEditResult SET UserID = ?, Disposition = ? WHERE AbsRefID = ? AND "
                         "AccumulateBatch IS NULL",
                    {Variant(user_), pulled, Variant(0)});
    for (int32_t id : absRefIds) {
        // An abstract without a bundle gets a copy with a null BundleId, which the reports'
        // comparison with = does not match.
        const auto bundle = bundleOf.find(id);
        copy.rebind({Variant(user_), bundle == bundleOf.end() ? Variant::null() : Variant(bundle->second), Variant(id),
                     Variant(user_)});
        copy.step();
        back.rebind({Variant(user_), Variant(id)});
        back.step();
        // This does not look at the old owner, so rows that had none become the user's too, though
        // no copy was made of them.
        st.rebind({Variant(user_), pulled, Variant(id)});
        st.step();
    }
}

// IFNULL makes a row without a disposition count; compared as NULL it would be left out.
bool StoredFailures::any()
{
    return !db_.scalar(std::string("SELECT 1 FROM ImportEditResult WHERE ") + ownRows() +
                           " AND IFNULL(Disposition, '') <> 'Lost' LIMIT 1",
                       {Variant(user_)})
                .isEmpty();
}

// An abstract counts once however many of its rows are marked. Marked 3, 5 and 8 against 5, 8 and
// 9 in process gives 2.
int32_t StoredFailures::markedAbstracts(const std::set<int32_t>& inProcess)
{
    const std::vector<int32_t> marked = markedIds();
    return static_cast<int32_t>(
        std::count_if(marked.begin(), marked.end(), [&](int32_t id) { return inProcess.count(id) > 0; }));
}

// One row at Release is enough to list an abstract here, whereas markedForRelease goes by its
// first row alone.
std::vector<int32_t> StoredFailures::markedIds()
{
    return idList(db_, std::string("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE Disposition = 'Release' AND ") +
                           ownRows(),
                  {Variant(user_)});
}

// Rows at any other disposition, or at none, do not count, while unfixedOf counts an abstract's
// unfixed rows whatever their disposition.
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

// The row with the lowest ID speaks for the whole abstract. With no row, or a null disposition in
// the first, the answer is false, even if a later row says Release.
bool StoredFailures::markedForRelease(int32_t absRefId)
{
    const Variant first =
        db_.scalar(std::string("SELECT Disposition FROM ImportEditResult WHERE AbsRefID = ? AND ") + ownRows() +
                       " ORDER BY ID LIMIT 1",
                   {Variant(absRefId), Variant(user_)});
    return !first.isEmpty() && !first.isNull() && first.concatText() == textOf(Disposition::Release);
}

std::vector<int32_t> StoredFailures::abstractsWithRows()
{
    return idList(db_, std::string("SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE ") + ownRows(),
                  {Variant(user_)});
}

// Replaces the list of an earlier call; without the emptying, an abstract that has ended since
// would still pass for one at work. After an empty set, all the user's rows except Lost ones count
// as ended.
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

// Takes one parameter, the user, and can only be prepared once noteAtWork has made the table. The
// -1 stands in for a missing abstract: NULL NOT IN a filled list is never true, so such a row
// would never end. With 4 and 6 at work, rows of 9 and rows without an abstract have ended; those
// of 4 have not.
const char* StoredFailures::endedRows()
{
    return "UserID = ? AND IFNULL(AbsRefID, -1) NOT IN (SELECT AbsRefID FROM temp.tblAtWork) AND "
           "IFNULL(Disposition, '') <> 'Lost'";
}

// Takes the oldest ended rows not yet in a batch, so repeated calls work through the rest: 1,200
// rows at 500 a call go as 500, 500 and 200. The limit sits in a subquery because SQLite accepts
// LIMIT directly on an UPDATE only when built with that option.
int32_t StoredFailures::markForBatch(const std::string& batch, int32_t rows)
{
    return db_.execute(std::string("UPDATE ImportEditResult SET AccumulateBatch = ? WHERE ID IN (SELECT ID FROM "
                                   "ImportEditResult WHERE AccumulateBatch IS NULL AND ") +
                           endedRows() + " ORDER BY ID LIMIT ?)",
                       {Variant(batch), Variant(user_), Variant(rows)});
}

namespace {

// Rows about to leave the table leave their last fix and new value with the
// copies another registrar's report keeps of them.
void passOnToHandedOver(Connection& db, const std::string& leaving, const std::vector<Variant>& params)
{
    // Must run before the rows are deleted, with the same condition, because the values are read
    // from the rows themselves. The outer WHERE matters: a copy whose row is already gone would
    // otherwise get a null Fix, which its column refuses.
    db.execute(std::string("UPDATE tblHandedOverFailures SET Fix = (SELECT i.Fix FROM ImportEditResult i WHERE i.ID = "
                           "tblHandedOverFailures.ID), NewValue = (SELECT i.NewValue FROM ImportEditResult i WHERE "
                           "i.ID = tblHandedOverFailures.ID) WHERE ID IN (SELECT ID FROM ImportEditResult WHERE ") +
                   leaving + ")",
               params);
}

} // namespace

void StoredFailures::dropBatch(const std::string& batch)
{
    passOnToHandedOver(db_, batchRows(), {Variant(batch)});
    db_.execute(std::string("DELETE FROM ImportEditResult WHERE ") + batchRows(), {Variant(batch)});
}

// Looks at rows of any owner. The set removes the batches several abstracts share and returns the
// names sorted.
std::vector<std::string> StoredFailures::batchesOf(const std::vector<int32_t>& absRefIds)
{
    std::set<std::string> batches;
    SqlStatement st(db_, "SELECT DISTINCT AccumulateBatch FROM ImportEditResult WHERE AbsRefID = ? AND "
                         "AccumulateBatch IS NOT NULL",
                    {Variant(0)});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(id)});
        while (st.step())
            batches.insert(st.column(0).concatText());
    }
    return {batches.begin(), batches.end()};
}

// The rows stay stored and only lose their batch, which opens them again to markForBatch and the
// other statements that ask for a null AccumulateBatch.
void StoredFailures::leaveBatch(const std::string& batch, const std::vector<int32_t>& absRefIds)
{
    forEachAbstract(db_,
                    std::string("UPDATE ImportEditResult SET AccumulateBatch = NULL WHERE AbsRefID = ? AND ") +
                        batchRows(),
                    absRefIds, Variant(batch));
}

// The abstract's place has to come before the batch's, the order in which forEachAbstract binds
// them.
void StoredFailures::dropOfBatch(const std::string& batch, const std::vector<int32_t>& absRefIds)
{
    forEachAbstract(db_, std::string("DELETE FROM ImportEditResult WHERE AbsRefID = ? AND ") + batchRows(), absRefIds,
                    Variant(batch));
}

// The condition does not ask about batches, so ended rows already marked for one go as well.
void StoredFailures::dropEnded()
{
    passOnToHandedOver(db_, endedRows(), {Variant(user_)});
    db_.execute(std::string("DELETE FROM ImportEditResult WHERE ") + endedRows(), {Variant(user_)});
}

// Removes the user's copies for all bundles at once, so any report that still needs them has to be
// made before.
void StoredFailures::dropHandedOver()
{
    db_.execute("DELETE FROM tblHandedOverFailures WHERE UserID = ?", {Variant(user_)});
}

bool StoredFailures::anyEnded()
{
    return !db_.scalar(std::string("SELECT 1 FROM ImportEditResult WHERE ") + endedRows() + " LIMIT 1", {Variant(user_)})
                .isEmpty();
}

// Unlike markForBatch this goes by ID alone, whoever owns the rows and whatever their disposition.
// Rows stored after lastId stay out, and a null lastId marks nothing, as no comparison with null
// is true.
void StoredFailures::markRowsUpTo(const Variant& lastId, const std::string& batch)
{
    db_.execute("UPDATE ImportEditResult SET AccumulateBatch = ? WHERE AccumulateBatch IS NULL AND ID <= ?",
                {Variant(batch), lastId});
}

// `columns` goes into the SQL as it is, and `take` reads the values by their position in it.
// `take` should leave the stepping to the loop, or rows would be passed over.
void StoredFailures::eachOfBatch(const std::string& batch, const char* columns,
                                 const std::function<void(SqlStatement&)>& take)
{
    SqlStatement st(db_, std::string("SELECT ") + columns + " FROM ImportEditResult WHERE " + batchRows() + " ORDER BY ID",
                    {Variant(batch)});
    while (st.step())
        take(st);
}

namespace {

// The rows a bundle's reports take: the user's ended rows, and the copies
// of the bundle's original failures handed over to another registrar, with
// the fix and new value the row has now while it is still stored. Three
// parameters: the user (twice) and the bundle.
std::string reported()
{
    // A copy whose row is still stored shows that row's values: a copy with Fix 0 reports 1 once
    // the row is fixed. When the join finds no row, the copy's own values count, as
    // passOnToHandedOver left them. The constant 1 for OriginalError holds because takeOver copies
    // only original failures.
    return std::string("(SELECT ID, AbsRefID, RepHosp, EditSet, EditName, ErrorMessage, ErrorField, Fix, OldValue, "
                       "NewValue, OriginalError FROM ImportEditResult WHERE ") +
           StoredFailures::endedRows() +
           " UNION ALL SELECT h.ID, h.AbsRefID, h.RepHosp, h.EditSet, h.EditName, h.ErrorMessage, h.ErrorField, "
           "CASE WHEN i.ID IS NULL THEN h.Fix ELSE i.Fix END, h.OldValue, CASE WHEN i.ID IS NULL THEN h.NewValue ELSE "
           "i.NewValue END, 1 FROM tblHandedOverFailures h LEFT JOIN ImportEditResult i ON i.ID = h.ID WHERE "
           "h.UserID = ? AND h.BundleId = ?) AS reported";
}

// A query of the reported rows: their source first, then the query's own
// condition.
std::string ofReported(const std::string& select, const std::string& where, const std::string& rest = {})
{
    return select + " FROM " + reported() + " WHERE " + where + rest;
}

} // namespace

std::vector<Variant> StoredFailures::reportParams(const Variant& bundle, std::vector<Variant> more) const
{
    // The order follows the text of the query, where the source with its three places stands
    // before the condition. originalCount for bundle 12 thus binds the user, the user, 12 and the
    // edit set.
    std::vector<Variant> params{Variant(user_), Variant(user_), bundle};
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

// The edit set is compared with =, so a null one counts nothing.
int32_t StoredFailures::originalCount(const Variant& bundle, const Variant& editSet, bool fixedOnly)
{
    return vb::CLng(db_.scalar(ofReported("SELECT COUNT(*)", std::string("EditSet = ? AND OriginalError <> 0") +
                                                                 (fixedOnly ? " AND Fix <> 0" : "")),
                               reportParams(bundle, {editSet})));
}

// Distinct goes by the pair: an abstract whose rows carry two RepHosp values is listed twice, and
// eachOriginalOf takes the pair back to find the rows of each.
std::vector<std::pair<Variant, Variant>> StoredFailures::originalAbstracts(const Variant& bundle, const Variant& editSet)
{
    std::vector<std::pair<Variant, Variant>> out;
    SqlStatement st(db_, ofReported("SELECT DISTINCT AbsRefID, RepHosp", "EditSet = ? AND OriginalError <> 0",
                                    " ORDER BY RepHosp, AbsRefID"),
                    reportParams(bundle, {editSet}));
    while (st.step())
        out.emplace_back(st.column(0), st.column(1));
    return out;
}

// IS, unlike =, also matches null with null, so a pair from originalAbstracts with a null in it
// still finds its rows.
void StoredFailures::eachOriginalOf(const Variant& bundle, const Variant& editSet, const Variant& absRefId,
                                    const Variant& repHosp, const std::function<void(SqlStatement&)>& take)
{
    SqlStatement st(db_, ofReported("SELECT ErrorMessage, ErrorField, EditName, Fix, OldValue, NewValue",
                                    "EditSet = ? AND OriginalError <> 0 AND AbsRefID IS ? AND RepHosp IS ?",
                                    " ORDER BY ID"),
                    reportParams(bundle, {editSet, absRefId, repHosp}));
    while (st.step())
        take(st);
}

// As in markedForRelease the lowest ID decides, but only among ended rows, so noteAtWork must have
// run.
Variant StoredFailures::endedDisposition(const Variant& absRefId)
{
    return db_.scalar(std::string("SELECT Disposition FROM ImportEditResult WHERE ") + endedRows() +
                          " AND AbsRefID IS ? ORDER BY ID LIMIT 1",
                      {Variant(user_), absRefId});
}

// A copy already there is not replaced, so it keeps the first taker. If B takes an abstract from A
// and C then takes it from B, A's copies still name B, and B's name C.
Variant StoredFailures::handedOverTo(const Variant& bundle, const Variant& absRefId)
{
    return db_.scalar("SELECT TakenBy FROM tblHandedOverFailures WHERE UserID = ? AND BundleId = ? AND AbsRefID IS ? "
                      "ORDER BY ID LIMIT 1",
                      {Variant(user_), bundle, absRefId});
}

// The most frequent edit comes first; edits with equal counts come in no fixed order.
std::vector<std::pair<Variant, int32_t>> StoredFailures::originalByEdit(const Variant& bundle)
{
    std::vector<std::pair<Variant, int32_t>> out;
    SqlStatement st(db_, ofReported("SELECT EditName, COUNT(*) AS errorcount", "OriginalError <> 0",
                                    " GROUP BY EditName ORDER BY COUNT(*) DESC"),
                    reportParams(bundle, {}));
    while (st.step())
        out.emplace_back(st.column(0), st.column(1).toInt32());
    return out;
}

// The disposition is that of the abstract's first row whoever owns it, so it may come from a row
// that has an owner. Rows without an abstract are left out; giveOwnerless could not reach them by
// number.
std::vector<std::pair<int32_t, Variant>> StoredFailures::ownerless()
{
    std::vector<std::pair<int32_t, Variant>> out;
    SqlStatement st(db_, "SELECT AbsRefID, (SELECT f.Disposition FROM ImportEditResult f WHERE f.AbsRefID = "
                         "o.AbsRefID ORDER BY f.ID LIMIT 1) FROM (SELECT DISTINCT AbsRefID FROM ImportEditResult "
                         "WHERE UserID IS NULL AND AbsRefID IS NOT NULL) AS o ORDER BY AbsRefID");
    while (st.step())
        out.emplace_back(st.column(0).toInt32(), st.column(1));
    return out;
}

// Only rows still without an owner change, so a second call with another name does not move the
// abstract's rows again.
void StoredFailures::giveOwnerless(int32_t absRefId, const std::string& owner)
{
    db_.execute("UPDATE ImportEditResult SET UserID = ? WHERE UserID IS NULL AND AbsRefID = ?",
                {Variant(owner), Variant(absRefId)});
}

// MIN passes over nulls, and over no rows at all the query still yields one row holding null, so a
// caller has to reckon with null.
Variant StoredFailures::anEditSet()
{
    // The copies handed over count as well: a bundle whose every abstract a
    // colleague pulled back and released leaves the user no row of its own.
    return db_.scalar(std::string("SELECT MIN(EditSet) FROM (SELECT EditSet FROM ImportEditResult WHERE ") + ownRows() +
                          " UNION ALL SELECT EditSet FROM tblHandedOverFailures WHERE UserID = ?) AS e",
                      {Variant(user_), Variant(user_)});
}

// SUM counts the fixed rows, as Fix <> 0 is 1 or 0: with Fix 1, 1 and 0 it gives 2 against a count
// of 3, and the abstract is left out.
std::vector<int32_t> StoredFailures::fullyFixed()
{
    return idList(db_, std::string("SELECT AbsRefID FROM ImportEditResult WHERE ") + ownRows() +
                           " GROUP BY AbsRefID HAVING SUM(Fix <> 0) = COUNT(*)",
                  {Variant(user_)});
}

// The rows stay stored, but inStores no longer lists them.
void StoredFailures::markReleased(const std::vector<int32_t>& absRefIds)
{
    setDisposition(absRefIds, Disposition::Released);
}

// Deletes the abstracts' rows whatever their owner or batch; dropOwnOf is the narrower one,
// leaving colleagues' rows and those of an accumulation.
void StoredFailures::dropOf(const std::vector<int32_t>& absRefIds)
{
    SqlStatement drop(db_, "DELETE FROM ImportEditResult WHERE AbsRefID = ?", {Variant(0)});
    for (int32_t id : absRefIds) {
        drop.rebind({Variant(id)});
        drop.step();
    }
}

void StoredFailures::dropOwnOf(const std::vector<int32_t>& absRefIds)
{
    forEachAbstract(db_, "DELETE FROM ImportEditResult WHERE AbsRefID = ? AND UserID = ? AND AccumulateBatch IS NULL",
                    absRefIds, Variant(user_));
}

// ---------------------------------------------------------------- the edit runs' storing

namespace {

// New failures go in a few rows a statement: one statement is written whole
// or not at all, so an abstract's rows need no transaction of their own.
constexpr size_t kRowsPerInsert = 8;
// One less than the 14 columns of the insert, as Fix is written as a constant 0. A new column with
// a value changes this number, the places and the list of values together.
constexpr size_t kValuesPerRow = 13;

} // namespace

// Holds statements prepared on first use and kept as long as the writer. inserts[n - 1] is the
// statement for n rows, since each number of rows needs its own SQL.
struct FailureWriter::Statements {
    std::unique_ptr<SqlStatement> select, reported, fixed;
    std::vector<std::unique_ptr<SqlStatement>> inserts = std::vector<std::unique_ptr<SqlStatement>>(kRowsPerInsert);
};

namespace {

// Once a slot is filled, `sql` is no longer looked at, so a slot must always be used with the same
// text. The slot keeps ownership of the statement returned.
SqlStatement& use(Connection& db, std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                  const std::vector<Variant>& params)
{
    if (!slot)
        slot = std::make_unique<SqlStatement>(db, sql, params);
    else
        slot->rebind(params);
    return *slot;
}

} // namespace

FailureWriter::FailureWriter(Connection& editDb, std::string user)
    : db_(editDb), user_(std::move(user)), st_(std::make_unique<Statements>())
{
}

// Defined here because the unique_ptr can only delete Statements where the type is complete.
FailureWriter::~FailureWriter() = default;

// The order by ID puts the rows in the order restore and markedForRelease go by, the first one
// deciding for the abstract.
std::vector<StoredFailure> FailureWriter::rowsOf(int32_t absRefId)
{
    static const std::string sql = std::string("SELECT ID, ErrorMessage, ErrFieldNumber, Fix, Disposition FROM "
                                               "ImportEditResult WHERE AbsRefID = ? AND ") +
                                   StoredFailures::ownRows() + " ORDER BY ID";
    // The IDs read from this pass through a double, here and in the two updates below, which is
    // exact up to 2^53.
    SqlStatement& select = use(db_, st_->select, sql, {Variant(absRefId), user_});
    std::vector<StoredFailure> rows;
    while (select.step())
        rows.push_back({static_cast<int64_t>(select.column(0).toDouble()), select.column(1).concatText(),
                        select.column(2).concatText(), select.column(3).toBool(), select.column(4)});
    return rows;
}

void FailureWriter::add(const std::vector<NewFailure>& failures)
{
    const auto insert = [&](size_t from, size_t rows) {
        std::unique_ptr<SqlStatement>& slot = st_->inserts[rows - 1];
        std::string sql;
        // The text is built only for an empty slot, as `use` ignores it afterwards. Three rows use
        // slot 2 and bind 39 values.
        if (!slot) {
            sql = "INSERT INTO ImportEditResult (ErrFieldNumber, OldValue, ErrorField, ErrorMessage, EditName, "
                  "EditSet, RecordId, AbsRefID, status, RepHosp, OriginalError, Fix, Disposition, UserID) VALUES ";
            for (size_t r = 0; r < rows; ++r)
                sql += r == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)";
        }
        std::vector<Variant> values;
        values.reserve(rows * kValuesPerRow);
        for (size_t r = from; r < from + rows; ++r) {
            const NewFailure& f = failures[r];
            // The values must keep the order of the column list above, with Fix left out between
            // the original flag and the disposition.
            values.insert(values.end(), {Variant(f.fieldNumbers), Variant(f.oldValues), Variant(f.fieldNames),
                                         Variant(f.message), Variant(f.editName), f.editSet, f.recordId,
                                         Variant(f.absRefId), Variant(int32_t(f.status ? 1 : 0)), f.repHosp,
                                         Variant(int32_t(f.original ? 1 : 0)), f.disposition, user_});
        }
        use(db_, slot, sql, values).step();
    };
    // Without this, zero rows would reach the insert and rows - 1 would wrap round to a huge
    // index.
    if (failures.empty())
        return;
    if (failures.size() <= kRowsPerInsert) {
        insert(0, failures.size());
        return;
    }
    // More than eight failures take several statements, so a transaction holds them together. Nine
    // failures run the one-row statement nine times, and no further statement has to be prepared
    // for a remainder.
    Transaction tx(db_);
    for (size_t r = 0; r < failures.size(); ++r)
        insert(r, 1);
    tx.commit();
}

// Opens a stored failure again that a later run still finds. NewValue is left as it was.
void FailureWriter::reportedAgain(int64_t id)
{
    use(db_, st_->reported, "UPDATE ImportEditResult SET status = 0, Fix = 0 WHERE ID = ?",
        {Variant(static_cast<double>(id))})
        .step();
}

// The new value goes in with the fix in one statement, so the reports, which read both from the
// stored row, do not see one without the other.
void FailureWriter::fixed(int64_t id, const std::string& newValues)
{
    use(db_, st_->fixed, "UPDATE ImportEditResult SET status = 1, Fix = 1, NewValue = ? WHERE ID = ?",
        {Variant(newValues), Variant(static_cast<double>(id))})
        .step();
}

} // namespace quarnel::inprocess
