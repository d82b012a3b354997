/*
 * Reads the program's tables for tests to compare with what they expect: row counts, lists of ids
 * and single texts. The queries only select, and nothing is kept between calls, so a result shows
 * the store as the given connection sees it at that moment. Counts go through number, pairs
 * through numbered and id lists through idList, with values bound to ? placeholders in order. The
 * connection decides which store is meant, as tblProcessHeld is read through both `in` and
 * `track`.
 */
#include "StoreRows.h"

#include "SqlStatement.h"

namespace quarnel::test {

namespace {

// A COUNT yields one row even when nothing matches, so the counting callers get 0 then. editsError
// and prevEditsError select a column instead, so they are meant for an abstract that has a row.
int32_t number(Connection& c, const std::string& sql, const std::vector<Variant>& params = {})
{
    return c.scalar(sql, params).toInt32();
}

// The rows of a query of a number and a text.
std::vector<std::pair<int32_t, std::string>> numbered(Connection& c, const std::string& sql)
{
    // Keeps the order of the query, so callers sort in SQL to get a result they can compare.
    std::vector<std::pair<int32_t, std::string>> rows;
    SqlStatement st(c, sql);
    while (st.step())
        rows.emplace_back(st.column(0).toInt32(), st.column(1).concatText());
    return rows;
}

} // namespace

int32_t inProcessRows(Connection& in)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeld");
}

// Shows repeats as well as presence: 0 for an abstract that is not there, 2 for one stored twice.
int32_t inProcessRows(Connection& in, int32_t absRefId)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

std::vector<int32_t> inProcessIds(Connection& in)
{
    return idList(in, "SELECT AbsRefID FROM tblProcessHeld ORDER BY AbsRefID");
}

// Opens a connection of its own in read mode, for a test that has only the path of the store, and
// closes it once the ids are copied out.
std::vector<int32_t> inProcessIds(const std::filesystem::path& store)
{
    auto db = Connection::create();
    db->setMode(adModeRead);
    db->open(connectionStringFor(store), "", "");
    std::vector<int32_t> ids = inProcessIds(*db);
    db->close();
    return ids;
}

std::vector<std::string> inProcessAbstracts(Connection& in)
{
    std::vector<std::string> records;
    // Sorted by an id that is not returned, so that with distinct ids the texts line up with the
    // list from inProcessIds.
    SqlStatement st(in, "SELECT Abstract FROM tblProcessHeld ORDER BY AbsRefID");
    while (st.step())
        records.push_back(st.column(0).concatText());
    return records;
}

// A row whose EditsError is NULL counts neither here nor in passingRows, as SQL comparisons with
// NULL are not true: values 0, 3 and NULL give one erring row and one passing row out of three.
int32_t erringRows(Connection& in)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeld WHERE EditsError <> 0");
}

std::string abstractText(Connection& in, int32_t absRefId)
{
    return in.scalar("SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)}).toText();
}

int32_t editsError(Connection& in, int32_t absRefId)
{
    return number(in, "SELECT EditsError FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

int32_t prevEditsError(Connection& in, int32_t absRefId)
{
    return number(in, "SELECT PrevEditsError FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

int32_t passingRows(Connection& in)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeld WHERE EditsError = 0");
}

// Uses the condition of erringRows, so the list is as long as that count.
std::vector<int32_t> erringIds(Connection& in)
{
    return idList(in, "SELECT AbsRefID FROM tblProcessHeld WHERE EditsError <> 0 ORDER BY AbsRefID");
}

// Reads a table apart from tblProcessHeld, so a row moved between the two changes this count and
// inProcessRows in opposite directions.
int32_t setAsideRows(Connection& in)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeldTemp");
}

int32_t setAsideRows(Connection& in, int32_t absRefId)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeldTemp WHERE AbsRefID = ?", {Variant(absRefId)});
}

int32_t setAsideRowsWithStatus(Connection& in, const std::string& status)
{
    return number(in, "SELECT COUNT(*) FROM tblProcessHeldTemp WHERE Status = ?", {Variant(status)});
}

// Has one pair for each row, so an abstract set aside twice appears twice.
std::vector<std::pair<int32_t, std::string>> setAsideWithStatus(Connection& in)
{
    return numbered(in, "SELECT AbsRefID, Status FROM tblProcessHeldTemp ORDER BY AbsRefID");
}

std::string setAsideAbstract(Connection& in, int32_t absRefId)
{
    return in.scalar("SELECT Abstract FROM tblProcessHeldTemp WHERE AbsRefID = ?", {Variant(absRefId)}).concatText();
}

// The SQL is that of inProcessRows; only the connection differs. Passing the wrong store would
// give a plausible number and not an error, wherever that store has the table too.
int32_t heldRows(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM tblProcessHeld");
}

int32_t heldRows(Connection& track, int32_t absRefId)
{
    return number(track, "SELECT COUNT(*) FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
}

// Rows with a NULL heldfor match no user, so the counts of all users can add up to less than
// heldRows.
int32_t heldRowsFor(Connection& track, const std::string& user)
{
    return number(track, "SELECT COUNT(*) FROM tblProcessHeld WHERE heldfor = ?", {Variant(user)});
}

int32_t heldRowsFor(Connection& track, const std::string& user, int32_t absRefId)
{
    // The values are bound by position: the user for the first ?, the id for the second.
    return number(track, "SELECT COUNT(*) FROM tblProcessHeld WHERE heldfor = ? AND AbsRefID = ?",
                  {Variant(user), Variant(absRefId)});
}

std::vector<int32_t> heldIds(Connection& track)
{
    return idList(track, "SELECT AbsRefID FROM tblProcessHeld ORDER BY AbsRefID");
}

std::vector<int32_t> heldIdsFor(Connection& track, const std::string& user)
{
    return idList(track, "SELECT AbsRefID FROM tblProcessHeld WHERE heldfor = ? ORDER BY AbsRefID", {Variant(user)});
}

std::vector<std::pair<int32_t, std::string>> heldWithUser(Connection& track)
{
    return numbered(track, "SELECT AbsRefID, heldfor FROM tblProcessHeld ORDER BY AbsRefID");
}

std::string heldAbstract(Connection& track, int32_t absRefId)
{
    return track.scalar("SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)}).concatText();
}

// Counts rows, so a bundle registered twice adds two here and one in registeredBundles.
int32_t bundleRows(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM Bundle_Registration");
}

int32_t bundleRows(Connection& track, int32_t bundleId)
{
    return number(track, "SELECT COUNT(*) FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

int32_t registeredRows(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM Abstract_Registration");
}

int32_t registeredRows(Connection& track, int32_t absRefId)
{
    return number(track, "SELECT COUNT(*) FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(absRefId)});
}

// Counts the abstracts' rows that carry the bundle's number; bundleRows looks at the bundle's own
// table.
int32_t registeredRowsOfBundle(Connection& track, int32_t bundleId)
{
    return number(track, "SELECT COUNT(*) FROM Abstract_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

// Compared with registeredRows this reveals repeats: ids 7, 7 and 9 give 2 here and 3 there.
int32_t registeredAbstracts(Connection& track)
{
    return number(track, "SELECT COUNT(DISTINCT AbsRefID) FROM Abstract_Registration");
}

int32_t registeredBundles(Connection& track)
{
    return number(track, "SELECT COUNT(DISTINCT BundleId) FROM Bundle_Registration");
}

// Repeated ids are kept, so a double registration shows as 7, 7, 9.
std::vector<int32_t> registeredIds(Connection& track)
{
    return idList(track, "SELECT AbsRefID FROM Abstract_Registration ORDER BY AbsRefID");
}

int32_t eventRows(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM Abstract_Processing_Event");
}

int32_t eventsOf(Connection& track, int32_t absRefId)
{
    return number(track, "SELECT COUNT(*) FROM Abstract_Processing_Event WHERE AbsRefID = ?", {Variant(absRefId)});
}

// The join turns the description into its code. An event whose code has no description row drops
// out of it, though eventRows counts it.
int32_t eventsNamed(Connection& track, const std::string& description)
{
    return number(track,
                  "SELECT COUNT(*) FROM Abstract_Processing_Event e JOIN Process_Event_Description d "
                  "ON d.Process_Event_Code = e.process_event_code WHERE d.Event_Description = ?",
                  {Variant(description)});
}

int32_t eventsNamed(Connection& track, const std::string& description, int32_t absRefId)
{
    return number(track,
                  "SELECT COUNT(*) FROM Abstract_Processing_Event e JOIN Process_Event_Description d "
                  "ON d.Process_Event_Code = e.process_event_code WHERE d.Event_Description = ? AND e.AbsRefID = ?",
                  {Variant(description), Variant(absRefId)});
}

// Counts the repeated pairs of abstract and event code, not the surplus rows: one event stored
// three times for abstract 7 gives 1. The same event on two abstracts is no repeat.
int32_t repeatedEvents(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM (SELECT AbsRefID, process_event_code FROM Abstract_Processing_Event "
                         "GROUP BY AbsRefID, process_event_code HAVING COUNT(*) > 1) AS twice");
}

// Narrows to one description before grouping, so the abstract alone is the key and the result is
// the number of abstracts that have the event more than once.
int32_t repeatedEvents(Connection& track, const std::string& description)
{
    return number(track,
                  "SELECT COUNT(*) FROM (SELECT e.AbsRefID FROM Abstract_Processing_Event e JOIN "
                  "Process_Event_Description d ON d.Process_Event_Code = e.process_event_code "
                  "WHERE d.Event_Description = ? GROUP BY e.AbsRefID HAVING COUNT(*) > 1) AS twice",
                  {Variant(description)});
}

int32_t accumulatedRows(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM editresults_accumulate");
}

int32_t accumulatedRows(Connection& track, int32_t absRefId)
{
    return number(track, "SELECT COUNT(*) FROM editresults_accumulate WHERE absrefid = ?", {Variant(absRefId)});
}

int32_t accumulatedRowsOfBundle(Connection& track, int32_t bundleId)
{
    return number(track, "SELECT COUNT(*) FROM editresults_accumulate WHERE bundleid = ?", {Variant(bundleId)});
}

// Counts only the accumulated rows with a nonzero originalerror, so it is at most accumulatedRows.
int32_t accumulatedOriginalFailures(Connection& track)
{
    return number(track, "SELECT COUNT(*) FROM editresults_accumulate WHERE originalerror <> 0");
}

// Counts failures, not abstracts: one abstract with three rows adds three.
int32_t storedFailures(Connection& edits)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult");
}

int32_t storedFailures(Connection& edits, int32_t absRefId)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE AbsRefID = ?", {Variant(absRefId)});
}

int32_t originalFailures(Connection& edits)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE OriginalError <> 0");
}

// Both conditions must hold. A row with Fix set to 1 that is still 'InProcess' is left out here,
// but failuresWithDisposition counts it.
int32_t openFailures(Connection& edits)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE Fix = 0 AND Disposition = 'InProcess'");
}

int32_t failuresWithDisposition(Connection& edits, const std::string& disposition)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE Disposition = ?", {Variant(disposition)});
}

int32_t failuresWithDisposition(Connection& edits, const std::string& disposition, int32_t absRefId)
{
    // The query names the id first, so the values are bound in the reverse of the argument order;
    // swapping them would compare each with the wrong column.
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE AbsRefID = ? AND Disposition = ?",
                  {Variant(absRefId), Variant(disposition)});
}

// A NULL disposition differs from nothing in SQL, so such rows are missing both here and in
// failuresWithDisposition.
int32_t failuresWithDispositionOtherThan(Connection& edits, const std::string& disposition)
{
    return number(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE Disposition <> ?", {Variant(disposition)});
}

// An abstract counts once however many of its failures have the disposition, and it counts under
// several dispositions when its failures differ.
int32_t abstractsWithDisposition(Connection& edits, const std::string& disposition)
{
    return number(edits, "SELECT COUNT(DISTINCT AbsRefID) FROM ImportEditResult WHERE Disposition = ?",
                  {Variant(disposition)});
}

int32_t handedOverFailures(Connection& edits)
{
    return number(edits, "SELECT COUNT(*) FROM tblHandedOverFailures");
}

// Takes one row without an ORDER BY, so the answer is definite only when the failures of the
// abstract share one disposition.
std::string dispositionOf(Connection& edits, int32_t absRefId)
{
    return edits.scalar("SELECT Disposition FROM ImportEditResult WHERE AbsRefID = ?", {Variant(absRefId)})
        .concatText();
}

} // namespace quarnel::test
