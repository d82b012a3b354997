/*
 * Holds the SQL through which the in-process store is read and changed: the abstracts in process
 * (tblProcessHeld), those set aside (tblProcessHeldTemp), the status record (AbsStatus), the
 * release work list (Temp) and the note tables made on first use. An abstract comes in by takeIn
 * or a TransferWriter, is checked and marked through its two error counts, may move to the
 * set-aside table and back, and leaves by remove or an AbstractRemover. The note tables share one
 * list of definitions, and a method that does not itself make or look for its table needs the
 * matching ensure method called beforehand. The classes at the end keep prepared statements for
 * runs over many abstracts.
 */
#include "InProcessTables.h"

#include "AsciiCase.h"
#include "VbHelpers.h"

#include <stdexcept>
#include <string_view>

namespace quarnel::inprocess {

namespace {

// These names are pasted unquoted into the statements below, so each has to stay a plain word that
// is no SQL keyword.
constexpr const char* kTransferJournal = "tblTransferJournal";
constexpr const char* kDispositionJournal = "tblDispositionJournal";
constexpr const char* kReservedBlock = "tblReservedBlock";
constexpr const char* kReleaseJournal = "tblReleaseJournal";
constexpr const char* kEventJournal = "tblEventJournal";
// The users whose work list (Temp) is released: its abstracts are all in
// their release files (made with the release journal).
constexpr const char* kReleasedWorkLists = "tblReleasedWorkList";

// The tables made on first use (a store made from an earlier schema lacks
// them until then), each by its one definition.
struct FirstUseTable {
    const char* name;
    // The bracketed column list, placed after the name as it stands.
    const char* columns;
};
// foreignSchemaOf holds a store's tables against these definitions, layout and letter case aside.
// If a column list changes here, tables already made in stores count as changed unless the old
// form is added to kEarlierForms.
constexpr FirstUseTable kFirstUseTables[] = {
    {kTransferJournal, "(AbsRefID INTEGER NOT NULL PRIMARY KEY)"},
    {kReservedBlock, "(BundleId INTEGER NOT NULL, FirstAbsRefID INTEGER NOT NULL, Count INTEGER NOT NULL)"},
    {kDispositionJournal, "(Token TEXT)"},
    {kEventJournal, "(AbsRefID INTEGER, Event TEXT, EventsBefore INTEGER)"},
    {kReleaseJournal, "(FileName TEXT, \"User\" TEXT, StartLength INTEGER, PRIMARY KEY (FileName, \"User\"))"},
    {kReleasedWorkLists, "(\"User\" TEXT PRIMARY KEY)"},
};

// IF NOT EXISTS lets the statement run before every use: a table that is already there stays as it
// is, rows included.
std::string made(const FirstUseTable& table)
{
    return std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " " + table.columns;
}

// The statement that makes the table `name` of kFirstUseTables.
std::string made(const char* name)
{
    // The string_view makes this a comparison of characters; two const char pointers would be
    // compared by address.
    for (const FirstUseTable& table : kFirstUseTables)
        if (std::string_view(table.name) == name)
            return made(table);
    // Reached only when a caller passes a name that is not in the list, which is a mistake in the
    // program and not a state of the store.
    throw std::logic_error(std::string("no table ") + name + " is made on first use");
}

// A column of the row of a note table (made on demand) that `where`
// selects; nothing when the table or the row is not there, or the value is
// Null.
std::optional<Variant> notedValue(Connection& db, const char* table, const char* column, const char* where,
                                  const std::vector<Variant>& params)
{
    // SQLite refuses a statement that names a missing table, so its presence is asked before the
    // query is put together.
    if (!db.tableName(table))
        return std::nullopt;
    const Variant v =
        db.scalar(std::string("SELECT ") + column + " FROM " + table + " WHERE " + where, params);
    // No row comes back as Empty and a stored NULL as Null; both mean that nothing is noted.
    if (v.isEmpty() || v.isNull())
        return std::nullopt;
    return v;
}

// The status record is the first row a plain query of AbsStatus returns.
constexpr const char* kFirstStatusRow = "(SELECT rowid FROM AbsStatus LIMIT 1)";

// A column name cannot be bound as a parameter, so it goes into the SQL text. Taking it from this
// fixed list keeps caller text out of the statement.
const char* columnOf(StatusField field)
{
    switch (field) {
    case StatusField::Held: return "held";
    case StatusField::SortField: return "SortField";
    case StatusField::ActiveBundleId: return "ActiveBundleId";
    case StatusField::Released: return "Released";
    case StatusField::TextEdit: return "TextEdit";
    }
    // The fallback for a value that none of the cases names.
    return "held";
}

// Each row's number and count, for a query of those two columns.
std::vector<AbstractCount> abstractCounts(Connection& db, const char* sql)
{
    std::vector<AbstractCount> out;
    SqlStatement st(db, sql);
    while (st.step())
        out.push_back({st.column(0).toInt32(), st.column(1).toInt32()});
    return out;
}

} // namespace

// ---------------------------------------------------------------- abstracts in process

bool InProcessTables::isEmpty() { return db_.scalar("SELECT 1 FROM tblProcessHeld LIMIT 1").isEmpty(); }

int32_t InProcessTables::count() { return vb::CLng(db_.scalar("SELECT count(*) FROM tblProcessHeld")); }

bool InProcessTables::contains(int32_t absRefId)
{
    return db_.scalar("SELECT COUNT(*) FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)}).toInt32() > 0;
}

// A number that is not in process gives an Empty Variant, which is distinct from the Null of a row
// without a record.
Variant InProcessTables::abstractText(int32_t absRefId)
{
    return db_.scalar("SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

// Covers abstracts in process and set aside alike; a number found in both tables appears once.
std::set<int32_t> InProcessTables::idsAtWork()
{
    std::set<int32_t> ids;
    SqlStatement st(db_, "SELECT AbsRefID FROM tblProcessHeld UNION SELECT AbsRefID FROM tblProcessHeldTemp");
    while (st.step())
        ids.insert(st.column(0).toInt32());
    return ids;
}

// The order is by sort value and then by number, so that equal sort values still have one fixed
// order. The other working-order queries sort the same way, which makes this the record of the
// first number idsInWorkingOrder returns.
std::string InProcessTables::firstInWorkingOrder()
{
    return db_.scalar("SELECT Abstract FROM tblProcessHeld ORDER BY SortFieldValue, AbsRefID LIMIT 1").concatText();
}

// Without ORDER BY, SQLite promises no order; callers that depend on one need one of the ordered
// variants below.
std::vector<int32_t> InProcessTables::ids() { return idList(db_, "SELECT AbsRefID FROM tblProcessHeld"); }

std::vector<int32_t> InProcessTables::idsInStoredOrder()
{
    return idList(db_, "SELECT AbsRefID FROM tblProcessHeld ORDER BY rowid");
}

std::vector<int32_t> InProcessTables::idsInWorkingOrder()
{
    return idList(db_, "SELECT AbsRefId FROM tblProcessHeld ORDER BY SortFieldValue, AbsRefID");
}

std::vector<int32_t> InProcessTables::erringIdsInWorkingOrder()
{
    return idList(db_, "SELECT AbsRefId FROM tblProcessHeld WHERE EditsError <> 0 ORDER BY SortFieldValue, AbsRefID");
}

// An abstract marked for release has a count of 0 and so is included. A NULL count is in neither
// this list nor the erring one, because in SQL a comparison with NULL is not true.
std::vector<int32_t> InProcessTables::releasableIds()
{
    return idList(db_, "SELECT DISTINCT AbsRefID FROM tblProcessHeld WHERE EditsError = 0");
}

std::vector<AbstractCount> InProcessTables::countsInWorkingOrder()
{
    return abstractCounts(db_, "SELECT AbsRefID, EditsError FROM tblProcessHeld ORDER BY SortFieldValue, AbsRefID");
}

std::vector<AbstractCount> InProcessTables::countsByNumber()
{
    return abstractCounts(db_, "SELECT AbsRefID, EditsError FROM tblProcessHeld ORDER BY AbsRefID");
}

// False means that no row has this number: SQLite counts a matched row as changed even when the
// new text equals the old.
bool InProcessTables::writeAbstract(int32_t absRefId, const std::string& record)
{
    return db_.execute("UPDATE tblProcessHeld SET Abstract = ? WHERE AbsRefID = ?",
                       {Variant(record), Variant(absRefId)}) > 0;
}

// PrevEditsError stays as it was. After a nonzero count is written here, storeMark answers
// Unmarked whatever the previous count is.
void InProcessTables::setErrorCount(int32_t absRefId, int32_t editsError)
{
    db_.execute("UPDATE tblProcessHeld SET EditsError = ? WHERE AbsRefID = ?",
                {Variant(editsError), Variant(absRefId)});
}

// Unlike markForRelease, this does not keep the old count: an abstract with counts 3 and 0 ends
// with 0 and 0, for which storeMark answers CannotTell.
void InProcessTables::clearErrorCount(int32_t absRefId)
{
    db_.execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID = ?", {Variant(absRefId)});
}

// The mark is not stored by itself but read from the two counts. With EditsError 3 the abstract is
// Unmarked; with EditsError 0 and PrevEditsError 3 it is Marked, its errors having been moved
// aside; with both 0 it has no errors to tell by, and the answer is CannotTell, as it is for a
// number without a row.
InProcessTables::StoreMark InProcessTables::storeMark(int32_t absRefId)
{
    SqlStatement st(db_, "SELECT EditsError, PrevEditsError FROM tblProcessHeld WHERE AbsRefID = ?",
                    {Variant(absRefId)});
    if (!st.step())
        return StoreMark::CannotTell;
    // A NULL count is taken as 0, here and for the previous count.
    const int32_t count = st.column(0).isNull() ? 0 : st.column(0).toInt32();
    const int32_t previous = st.column(1).isNull() ? 0 : st.column(1).toInt32();
    if (count != 0)
        return StoreMark::Unmarked;
    return previous != 0 ? StoreMark::Marked : StoreMark::CannotTell;
}

// Records a new count while keeping the mark, by writing it where markForRelease would have moved
// it. A marked abstract now found to have 2 errors gets 0 and 2 and stays Marked; one found to
// have none gets 0 and 0, which storeMark cannot tell from an unmarked one.
void InProcessTables::setMarkedErrorCount(int32_t absRefId, int32_t editsError)
{
    db_.execute("UPDATE tblProcessHeld SET EditsError = 0, PrevEditsError = ? WHERE AbsRefID = ?",
                {Variant(editsError), Variant(absRefId)});
}

void InProcessTables::markForRelease(int32_t absRefId)
{
    // SQL works out both right-hand sides from the row as it was, so PrevEditsError receives the
    // old count: 3 and 0 become 0 and 3. The test for a nonzero count keeps a second marking from
    // turning 0 and 3 into 0 and 0, which would lose the count unmarkAll restores.
    db_.execute("UPDATE tblProcessHeld SET PrevEditsError = EditsError, EditsError = 0 "
                "WHERE AbsRefID = ? AND EditsError <> 0",
                {Variant(absRefId)});
}

void InProcessTables::markAllForRelease()
{
    db_.execute("UPDATE tblProcessHeld SET PrevEditsError = EditsError, EditsError = 0 WHERE EditsError <> 0");
}

// Both ends belong to the range; when first is greater than last, no row is marked.
void InProcessTables::markRangeForRelease(int32_t first, int32_t last)
{
    db_.execute("UPDATE tblProcessHeld SET PrevEditsError = EditsError, EditsError = 0 "
                "WHERE AbsRefID BETWEEN ? AND ? AND EditsError <> 0",
                {Variant(first), Variant(last)});
}

void InProcessTables::unmarkAll()
{
    // The reverse of marking: 0 and 3 become 3 and 0. Rows with no previous count are passed over,
    // since an unmarked abstract with 3 and 0 would otherwise lose its 3 errors.
    db_.execute("UPDATE tblProcessHeld SET EditsError = PrevEditsError, PrevEditsError = 0 WHERE PrevEditsError <> 0");
}

// OR IGNORE skips a row that would break a uniqueness or NOT NULL rule of the table, without an
// error. SortFieldValue is not set here; computeSortValues fills it in.
void InProcessTables::takeIn(int32_t absRefId, const Variant& abstract, const Variant& editsError)
{
    db_.execute("INSERT OR IGNORE INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, ?)",
                {Variant(absRefId), abstract, editsError});
}

// A plain INSERT, so a conflict with a row already there is an error and not passed over as in
// takeIn. The empty sort value comes before every other text in working order until
// computeSortValues replaces it.
void InProcessTables::appendTransferred(int32_t absRefId, const std::string& abstract)
{
    db_.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                {Variant(absRefId), Variant(abstract)});
}

int32_t InProcessTables::remove(int32_t absRefId)
{
    return db_.execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

// The numbers are collected before the first update, so no query is walking the table while its
// rows change. valueOf runs inside the transaction, once for each abstract found; a number without
// a row is skipped.
void InProcessTables::computeSortValues(std::optional<int32_t> absRefId,
                                       const std::function<std::string(const std::string& record)>& valueOf)
{
    // One abstract at a time, so that a large store is never held in memory
    // whole; a value that does not change is not written again (a second run
    // over the same abstracts rewrites none of their pages).
    const std::vector<int32_t> which = absRefId ? std::vector<int32_t>{*absRefId} : ids();
    Transaction tx(db_);
    // The values given here and for the update are placeholders; both statements are rebound
    // before they are stepped.
    SqlStatement get(db_, "SELECT Abstract, SortFieldValue FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)});
    SqlStatement put(db_, "UPDATE tblProcessHeld SET SortFieldValue = ? WHERE AbsRefID = ?", {Variant(""), Variant(0)});
    for (const int32_t id : which) {
        get.rebind({Variant(id)});
        if (!get.step())
            continue;
        std::string value = valueOf(get.column(0).concatText());
        const Variant stored = get.column(1);
        // A stored value that yields no text pointer cannot be compared and is written anew.
        if (const std::string* held = stored.heldText(); held != nullptr && *held == value)
            continue;
        put.rebind({Variant(std::move(value)), Variant(id)});
        put.step();
    }
    tx.commit();
}

// ---------------------------------------------------------------- set aside

const char* letterOf(SetAsideStatus status)
{
    switch (status) {
    case SetAsideStatus::Held: return "H";
    case SetAsideStatus::Rejected: return "R";
    case SetAsideStatus::Other: break;
    }
    // setAsideStatusOf turns this sign back into Other, so a status written and read again is
    // unchanged. A query for Other finds the rows stored with this sign, not those with some
    // different letter.
    return "?";
}

// Letter case does not matter: "h" and "H" both give Held. Any text other than the two letters,
// the empty one included, gives Other.
SetAsideStatus setAsideStatusOf(const std::string& letter)
{
    const std::string l = vb::UCase(letter);
    return l == "H" ? SetAsideStatus::Held : l == "R" ? SetAsideStatus::Rejected : SetAsideStatus::Other;
}

// Writes the set-aside row alone; the abstract's row in tblProcessHeld stays until it is removed
// separately.
void InProcessTables::setAside(const SetAsideAbstract& a)
{
    db_.execute("INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, EditsError, Status, heldfor, HeldBy, DateHeld) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {Variant(a.absRefId), Variant(a.abstract), Variant(a.editsError), Variant(letterOf(a.status)), a.heldFor,
                 Variant(a.heldBy), Variant(a.dateHeld)});
}

int32_t InProcessTables::setAsideCount()
{
    return db_.scalar("SELECT COUNT(*) FROM tblProcessHeldTemp").toInt32();
}

int32_t InProcessTables::setAsideCount(SetAsideStatus status)
{
    return vb::CLng(
        db_.scalar("SELECT count(*) FROM tblProcessHeldTemp WHERE Status = ?", {Variant(letterOf(status))}));
}

std::vector<int32_t> InProcessTables::setAsideIds(SetAsideStatus status)
{
    return idList(db_, "SELECT AbsRefID FROM tblProcessHeldTemp WHERE Status = ?", {Variant(letterOf(status))});
}

std::vector<SetAsideAbstract> InProcessTables::setAsideInOrder()
{
    std::vector<SetAsideAbstract> out;
    // The braces below fill SetAsideAbstract by position, so the order of these columns and that
    // of the struct's members have to change together.
    SqlStatement st(db_, "SELECT AbsRefID, Status, Abstract, EditsError, heldfor, HeldBy, DateHeld "
                         "FROM tblProcessHeldTemp ORDER BY rowid");
    while (st.step())
        out.push_back({st.column(0).toInt32(), setAsideStatusOf(st.column(1).concatText()), st.column(2).concatText(),
                       st.column(3).toInt32(), Variant(st.column(4).concatText()), st.column(5).concatText(),
                       st.column(6).concatText()});
    return out;
}

void InProcessTables::takeBack(SetAsideStatus status)
{
    // The copy has to come before the DELETE, which removes its source. Where OR IGNORE skips an
    // abstract because its number is already in process, the row in process stands and the
    // set-aside one is still deleted. The sort value is not carried over, so computeSortValues has
    // to supply it.
    db_.execute("INSERT OR IGNORE INTO tblProcessHeld (AbsRefID, Abstract, EditsError) "
                "SELECT AbsRefID, Abstract, EditsError FROM tblProcessHeldTemp WHERE Status = ?",
                {Variant(letterOf(status))});
    db_.execute("DELETE FROM tblProcessHeldTemp WHERE Status = ?", {Variant(letterOf(status))});
}

// The status has to match as well, so a row set aside under another status stays even when the
// number is the same.
void InProcessTables::dropSetAside(int32_t absRefId, SetAsideStatus status)
{
    db_.execute("DELETE FROM tblProcessHeldTemp WHERE AbsRefID = ? AND Status = ?",
                {Variant(absRefId), Variant(letterOf(status))});
}

void InProcessTables::dropAllSetAside() { db_.execute("DELETE FROM tblProcessHeldTemp"); }

// ---------------------------------------------------------------- status record

bool InProcessTables::hasStatusRow() { return !db_.scalar("SELECT 1 FROM AbsStatus LIMIT 1").isEmpty(); }

Variant InProcessTables::status(StatusField field)
{
    return db_.scalar(std::string("SELECT ") + columnOf(field) + " FROM AbsStatus WHERE rowid = " + kFirstStatusRow);
}

// With no status row the inner query gives NULL, which equals no rowid: nothing is updated and no
// error is raised. hasStatusRow tells beforehand whether a write can take effect.
void InProcessTables::setStatus(StatusField field, const Variant& value)
{
    db_.execute(std::string("UPDATE AbsStatus SET ") + columnOf(field) + " = ? WHERE rowid = " + kFirstStatusRow,
                {value});
}

// ---------------------------------------------------------------- release work list

std::vector<int32_t> InProcessTables::workListBundles(const std::string& user)
{
    // WorkListWriter binds BundleId as text, hence the cast. DISTINCT works on the cast numbers,
    // so "7" and "07" would come back as a single 7.
    return idList(db_, "SELECT DISTINCT CAST(BundleId AS INTEGER) FROM Temp WHERE User = ?", {Variant(user)});
}

std::vector<int32_t> InProcessTables::workListIds(const std::string& bundleId, const std::string& user)
{
    return idList(db_, "SELECT DISTINCT AbsRefID FROM Temp WHERE BundleId = ? AND User = ?",
                  {Variant(bundleId), Variant(user)});
}

// Only tblProcessHeld counts as the store here, while workListInStore also accepts the set-aside
// table; an abstract that is set aside can therefore appear in both results. An abstract listed
// under two bundles gives two pairs.
std::vector<std::pair<int32_t, int32_t>> InProcessTables::workListOutOfStore(const std::string& user)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    // NOT IN needs the inner query to be free of NULL: a single NULL number there would leave this
    // list empty.
    SqlStatement st(db_, "SELECT DISTINCT AbsRefID, CAST(BundleId AS INTEGER) FROM Temp WHERE User = ? AND "
                         "AbsRefID NOT IN (SELECT AbsRefID FROM tblProcessHeld)",
                    {Variant(user)});
    while (st.step())
        out.emplace_back(st.column(0).toInt32(), st.column(1).toInt32());
    return out;
}

// Counts abstracts and not rows of the list: one that is written to two files counts once.
int64_t InProcessTables::workListInStore(const std::string& user)
{
    return static_cast<int64_t>(
        db_.scalar("SELECT COUNT(DISTINCT AbsRefID) FROM Temp WHERE User = ? AND (AbsRefID IN (SELECT AbsRefID FROM "
                   "tblProcessHeld) OR AbsRefID IN (SELECT AbsRefID FROM tblProcessHeldTemp))",
                   {Variant(user)})
            .toDouble());
}

std::vector<int32_t> InProcessTables::workListIds(const std::string& user)
{
    return idList(db_, "SELECT DISTINCT AbsRefID FROM Temp WHERE User = ? ORDER BY AbsRefID", {Variant(user)});
}

int64_t InProcessTables::workListCount(const std::string& user)
{
    return static_cast<int64_t>(
        db_.scalar("SELECT COUNT(DISTINCT AbsRefID) FROM Temp WHERE User = ?", {Variant(user)}).toDouble());
}

void InProcessTables::clearWorkList(const std::string& user)
{
    db_.execute("DELETE FROM Temp WHERE User = ?", {Variant(user)});
    // The note that the list was released goes with the list, so that the user's next list does
    // not start out as released. The table is looked for first, since a store may not have it yet.
    if (db_.tableName(kReleasedWorkLists))
        db_.execute(std::string("DELETE FROM ") + kReleasedWorkLists + " WHERE \"User\" = ?", {Variant(user)});
}

// ensureReleaseJournal has to have made the table. The user is its primary key, so noting the same
// user again changes nothing.
void InProcessTables::noteWorkListReleased(const std::string& user)
{
    db_.execute(std::string("INSERT OR IGNORE INTO ") + kReleasedWorkLists + " (\"User\") VALUES (?)", {Variant(user)});
}

// The constant 1 is selected so that the value is never NULL: a result means exactly that the
// user's row is there.
bool InProcessTables::workListReleased(const std::string& user)
{
    return notedValue(db_, kReleasedWorkLists, "1", "\"User\" = ?", {Variant(user)}).has_value();
}

// ---------------------------------------------------------------- registration journal

void InProcessTables::ensureTransferJournal()
{
    db_.execute(made(kTransferJournal));
}

bool InProcessTables::hasTransferJournal() { return db_.tableName(kTransferJournal).has_value(); }

InProcessTables::JournaledRange InProcessTables::transferJournalRange()
{
    SqlStatement range(db_, std::string("SELECT COUNT(*), MIN(AbsRefID), MAX(AbsRefID) FROM ") + kTransferJournal);
    // Aggregates without GROUP BY give exactly one row even for an empty table, so the result of
    // the step needs no test. An empty journal yields a count of 0 with Null for both ends.
    range.step();
    return {range.column(0).toInt32(), range.column(1), range.column(2)};
}

// Empties the journal but leaves the table, so hasTransferJournal stays true afterwards.
void InProcessTables::forgetTransferJournal() { db_.execute(std::string("DELETE FROM ") + kTransferJournal); }

void InProcessTables::dropJournaledTransfer()
{
    // The journal is the list of what to delete, so it is emptied only after the abstracts are
    // gone. With 101 and 102 journaled, those two leave tblProcessHeld and an abstract 100 that
    // was there before stays.
    db_.execute(std::string("DELETE FROM tblProcessHeld WHERE AbsRefID IN (SELECT AbsRefID FROM ") +
                kTransferJournal + ")");
    db_.execute(std::string("DELETE FROM ") + kTransferJournal);
}

// ---------------------------------------------------------------- reserved block

void InProcessTables::noteReservedBlock(int32_t bundleId, int32_t firstId, int32_t count)
{
    db_.execute(made(kReservedBlock));
    // Clearing the table first keeps it to one row: a newly noted block replaces the one before,
    // whichever bundle that was for.
    db_.execute(std::string("DELETE FROM ") + kReservedBlock);
    db_.execute(std::string("INSERT INTO ") + kReservedBlock + " (BundleId, FirstAbsRefID, Count) VALUES (?, ?, ?)",
                {Variant(bundleId), Variant(firstId), Variant(count)});
}

// Bundle and count both have to match. A block noted for bundle 7 with 20 numbers is not found
// when 25 are asked for, and the caller gets nothing.
std::optional<int32_t> InProcessTables::reservedBlock(int32_t bundleId, int32_t count)
{
    const std::optional<Variant> first =
        notedValue(db_, kReservedBlock, "FirstAbsRefID", "BundleId = ? AND Count = ?", {Variant(bundleId), Variant(count)});
    if (!first)
        return std::nullopt;
    return first->toInt32();
}

void InProcessTables::forgetReservedBlock()
{
    if (db_.tableName(kReservedBlock))
        db_.execute(std::string("DELETE FROM ") + kReservedBlock);
}

// ---------------------------------------------------------------- disposition journal

void InProcessTables::ensureDispositionJournal()
{
    db_.execute(made(kDispositionJournal));
}

bool InProcessTables::hasDispositionJournal() { return db_.tableName(kDispositionJournal).has_value(); }

// The table has no unique key, so a token noted twice gives two rows; dispositionNoted asks only
// whether there is at least one.
void InProcessTables::noteDisposition(const std::string& token)
{
    db_.execute(std::string("INSERT INTO ") + kDispositionJournal + " (Token) VALUES (?)", {Variant(token)});
}

// Does not look for the table first, unlike the readers built on notedValue, so the journal has to
// exist: ensureDispositionJournal makes it and hasDispositionJournal tells.
bool InProcessTables::dispositionNoted(const std::string& token)
{
    return db_.scalar(std::string("SELECT COUNT(*) FROM ") + kDispositionJournal + " WHERE Token = ?",
                      {Variant(token)})
               .toInt32() > 0;
}

void InProcessTables::forgetDispositions() { db_.execute(std::string("DELETE FROM ") + kDispositionJournal); }

// ---------------------------------------------------------------- events still to be written

void InProcessTables::noteDueEvent(int32_t absRefId, const std::string& event, int32_t eventsBefore)
{
    // Made here on each call, so no ensure method is needed; the readers of this journal take a
    // missing table as no events due.
    db_.execute(made(kEventJournal));
    db_.execute(std::string("INSERT INTO ") + kEventJournal + " (AbsRefID, Event, EventsBefore) VALUES (?, ?, ?)",
                {Variant(absRefId), Variant(event), Variant(eventsBefore)});
}

std::vector<InProcessTables::DueEvent> InProcessTables::dueEvents()
{
    std::vector<DueEvent> due;
    if (!db_.tableName(kEventJournal))
        return due;
    // Rowid order is the order in which the events were noted. The rowid is returned too, as the
    // handle forgetDueEvent takes; SQLite may give the number of a deleted last row to a new one,
    // so it holds good only while its row exists.
    SqlStatement st(db_, std::string("SELECT rowid, AbsRefID, Event, EventsBefore FROM ") + kEventJournal +
                             " ORDER BY rowid");
    while (st.step())
        due.push_back({static_cast<int64_t>(st.column(0).toDouble()), st.column(1).toInt32(), st.column(2).concatText(),
                       st.column(3).toInt32()});
    return due;
}

int32_t InProcessTables::dueEventCount(int32_t absRefId, const std::string& event)
{
    if (!db_.tableName(kEventJournal))
        return 0;
    return db_
        .scalar(std::string("SELECT COUNT(*) FROM ") + kEventJournal + " WHERE AbsRefID = ? AND Event = ?",
                {Variant(absRefId), Variant(event)})
        .toInt32();
}

// Deletes by row and not by abstract and event, so when the same event is due twice, the other
// entry stays.
void InProcessTables::forgetDueEvent(int64_t row)
{
    db_.execute(std::string("DELETE FROM ") + kEventJournal + " WHERE rowid = ?", {Variant::fromInt64(row)});
}

void InProcessTables::forgetDueEventsOf(std::span<const int32_t> absRefIds)
{
    // With no numbers there is nothing to do, and the DELETE below cannot be prepared without its
    // table.
    if (absRefIds.empty() || !db_.tableName(kEventJournal))
        return;
    SqlStatement st(db_, std::string("DELETE FROM ") + kEventJournal + " WHERE AbsRefID = ?", {Variant(0)});
    for (int32_t id : absRefIds) {
        st.rebind({Variant(id)});
        st.step();
    }
}

// ---------------------------------------------------------------- where a release began its files

void InProcessTables::ensureReleaseJournal()
{
    // Both tables are made together because noteReleaseFileStart and noteWorkListReleased insert
    // without making them; this has to run before either.
    db_.execute(made(kReleaseJournal));
    db_.execute(made(kReleasedWorkLists));
}

std::optional<int64_t> InProcessTables::releaseFileStart(const std::string& file, const std::string& user)
{
    const std::optional<Variant> v =
        notedValue(db_, kReleaseJournal, "StartLength", "FileName = ? AND \"User\" = ?", {Variant(file), Variant(user)});
    if (!v)
        return std::nullopt;
    return static_cast<int64_t>(v->toDouble());
}

void InProcessTables::noteReleaseFileStart(const std::string& file, const std::string& user, int64_t length)
{
    // File and user are the primary key, so OR IGNORE keeps the first length noted: after 0, a
    // later call with 5000 changes nothing and releaseFileStart still gives 0, until
    // forgetReleaseFileStarts. The length travels as a double, which is exact for whole numbers up
    // to 2^53.
    db_.execute(std::string("INSERT OR IGNORE INTO ") + kReleaseJournal + " (FileName, \"User\", StartLength) VALUES (?, ?, ?)",
                {Variant(file), Variant(user), Variant(static_cast<double>(length))});
}

void InProcessTables::forgetReleaseFileStarts(const std::string& user)
{
    if (db_.tableName(kReleaseJournal))
        db_.execute(std::string("DELETE FROM ") + kReleaseJournal + " WHERE \"User\" = ?", {Variant(user)});
}

// Moves what the write-ahead log holds into the database file and cuts the log to zero length.
void InProcessTables::checkpoint() { db_.execute("PRAGMA wal_checkpoint(TRUNCATE)"); }

// ---------------------------------------------------------------- the store's file

std::vector<std::string> InProcessTables::tablesMadeOnFirstUse()
{
    std::vector<std::string> statements;
    // programSchema runs these after the built-in schema script, where IF NOT EXISTS passes over a
    // table the script has already made.
    for (const FirstUseTable& table : kFirstUseTables)
        statements.push_back(made(table));
    return statements;
}

bool InProcessTables::isAbstractsTable(const std::string& tableName)
{
    // Letter case is ignored, as SQLite ignores it in table names.
    return ascii::equalsNoCase(tableName, "tblProcessHeld");
}

// The count is thrown away; the query is run for the reading itself, over the columns that
// countsInWorkingOrder uses.
void InProcessTables::readWorkingOrder()
{
    db_.scalar("SELECT COUNT(*) FROM (SELECT SortFieldValue, AbsRefID, EditsError FROM tblProcessHeld "
               "ORDER BY SortFieldValue, AbsRefID)");
}

// ---------------------------------------------------------------- prepared, per abstract

AbstractReader::AbstractReader(InProcessTables& store)
    : st_(store.connection(), "SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)})
{
}

// Nothing means that there is no such row; a row whose record is NULL gives a Null Variant
// instead.
std::optional<Variant> AbstractReader::value(int32_t absRefId)
{
    st_.rebind({Variant(absRefId)});
    if (!st_.step())
        return std::nullopt;
    // Taken before the second step, after which the statement no longer stands on this row.
    Variant record = st_.column(0);
    // Run to its end (a number names one row), so that no read stays open
    // while the caller writes or commits.
    st_.step();
    return record;
}

std::optional<std::string> AbstractReader::read(int32_t absRefId)
{
    const std::optional<Variant> v = value(absRefId);
    return v ? std::optional<std::string>(v->concatText()) : std::nullopt;
}

// The prepared counterpart of setErrorCount, for many abstracts in a row; the zeros are
// placeholders until write binds the real values.
ErrorCountWriter::ErrorCountWriter(InProcessTables& store)
    : st_(store.connection(), "UPDATE tblProcessHeld SET EditsError = ? WHERE AbsRefID = ?", {Variant(0), Variant(0)})
{
}

void ErrorCountWriter::write(int32_t absRefId, int32_t editsError)
{
    st_.rebind({Variant(editsError), Variant(absRefId)});
    st_.step();
}

AbstractRemover::AbstractRemover(InProcessTables& store)
    : setAside_(store.connection(), "DELETE FROM tblProcessHeldTemp WHERE AbsRefID = ?", {Variant(0)}),
      inProcess_(store.connection(), "DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)})
{
}

namespace {

// Opens no transaction: unless the caller has one open, SQLite commits each step by itself. A
// number without a row deletes nothing and is no error.
void eachId(SqlStatement& st, std::span<const int32_t> ids)
{
    for (int32_t id : ids) {
        st.rebind({Variant(id)});
        st.step();
    }
}

} // namespace

// Removes the abstracts from both tables, whereas remove leaves a set-aside copy in place.
void AbstractRemover::forget(std::span<const int32_t> absRefIds)
{
    eachId(setAside_, absRefIds);
    eachId(inProcess_, absRefIds);
}

void AbstractRemover::remove(std::span<const int32_t> absRefIds) { eachId(inProcess_, absRefIds); }

// A plain INSERT, so an abstract can be listed once for each file it goes to; the work list
// queries use DISTINCT to count it once.
WorkListWriter::WorkListWriter(InProcessTables& store)
    : st_(store.connection(), "INSERT INTO Temp (AbsRefID, BundleId, FileName, User) VALUES (?, ?, ?, ?)",
          {Variant(0), Variant(""), Variant(""), Variant("")})
{
}

void WorkListWriter::add(int32_t absRefId, const std::string& bundleId, const std::string& fileName,
                         const std::string& user)
{
    st_.rebind({Variant(absRefId), Variant(bundleId), Variant(fileName), Variant(user)});
    st_.step();
}

// The journal's table is made on first use, so ensureTransferJournal has to be called before a
// writer is put to use.
TransferWriter::TransferWriter(InProcessTables& store)
    : journal_(store.connection(), std::string("INSERT INTO ") + kTransferJournal + " (AbsRefID) VALUES (?)",
               {Variant(0)}),
      transfer_(store.connection(), "INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                {Variant(0), Variant("")})
{
}

// The number is the journal's primary key, so journaling it twice fails. dropJournaledTransfer can
// take back only numbers recorded here, so an appended abstract needs its entry.
void TransferWriter::journal(int32_t absRefId)
{
    journal_.rebind({Variant(absRefId)});
    journal_.step();
}

// Writes the same row as appendTransferred, with an empty sort value. The text is taken by value
// and moved on, which spares a copy when the caller hands over a temporary.
void TransferWriter::append(int32_t absRefId, std::string abstract)
{
    transfer_.rebind({Variant(absRefId), Variant(std::move(abstract))});
    transfer_.step();
}

} // namespace quarnel::inprocess
