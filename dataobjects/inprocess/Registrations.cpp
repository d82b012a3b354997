/*
 * Runs the SQL for bundles, their abstracts and the abstracts' events in the tracking database,
 * with the callers' values bound as parameters. Adding or dropping abstracts also maintains
 * Bundle_FirstAbstract where that table exists, and the search by name picks its query by the same
 * test, so both routes must agree that a bundle's first abstract is the one with the lowest
 * number. Those paired writes are separate statements and stand or fall together only inside the
 * caller's transaction; makeFirstAbstracts opens its own.
 */
#include "Registrations.h"

#include <algorithm>
#include <memory>

namespace quarnel::inprocess {

namespace {

// keepFirstAbstracts reads the first four values of the same rows by position (number, bundle,
// last name, first name), so these columns cannot be reordered here alone.
constexpr const char* kAbstractInsert =
    "INSERT INTO Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, MiddleName, PrimarySite, "
    "Laterality, Histology, Behaviour, Abstractor, ReportingHospital, MedicalRecordNo, DxState, DxCounty, "
    "DateOfBirth, Ssn, DateOfDx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A bundle's first abstract: the first of its abstracts registered, since
// a bundle's numbers are handed out upwards and its batches registered in
// their order.
constexpr const char* kFirstAbstractInsert =
    "INSERT INTO Bundle_FirstAbstract (BundleId, AbsRefID, LastName, FirstName) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (BundleId) DO NOTHING";

} // namespace

// ---------------------------------------------------------------- bundles

void Registrations::addBundle(const NewBundle& b)
{
    db_.execute("INSERT INTO Bundle_Registration (BundleId, FileName, FileDate, Abstractor, Source_Code, "
                "TimeStamp, Disposition, UserSource_Code, comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {Variant(b.bundleId), b.fileName, b.fileDate, b.abstractor, b.source, b.timeStamp, b.disposition,
                 b.userSource, b.comment});
}

// Removes the bundle's own row only; its abstracts and their events go through dropAbstractsOf and
// dropEventsOfAbstractsOf.
void Registrations::dropBundle(int32_t bundleId)
{
    db_.execute("DELETE FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

int32_t Registrations::bundleRows(int32_t bundleId)
{
    return db_.scalar("SELECT COUNT(*) FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)}).toInt32();
}

int32_t Registrations::highestBundleId()
{
    // MAX over an empty table is null, which COALESCE turns into 0.
    return db_.scalar("SELECT COALESCE(MAX(BundleId), 0) FROM Bundle_Registration").toInt32();
}

// The bound is exclusive: with `above` 40 and matching bundles 38, 41 and 43 the result is 43,
// with 38 alone it is 0. A null abstractor matches no row, since an SQL comparison with null is
// not true.
int32_t Registrations::highestBundleIdNamed(int32_t above, const Variant& name, const Variant& formerName,
                                            const Variant& abstractor)
{
    return db_
        .scalar("SELECT COALESCE(MAX(BundleId), 0) FROM Bundle_Registration WHERE BundleId > ? AND FileName IN (?, ?) "
                "AND Abstractor = ?",
                {Variant(above), name, formerName, abstractor})
        .toInt32();
}

std::vector<Registrations::Registered> Registrations::bundlesBeginningWith(const std::string& lastName,
                                                                          const std::string& firstName)
{
    std::vector<Variant> values;
    // Builds the condition for one column and, only when that condition has a question mark, adds
    // its value. An empty last name with the first name "Ann" thus leaves one placeholder and one
    // value.
    const auto equal = [&](const char* column, const std::string& value) {
        if (value.empty())
            return "(a." + std::string(column) + " = '' OR a." + column + " IS NULL)";
        values.emplace_back(value);
        return "a." + std::string(column) + " = ?";
    };
    // One after the other: the values go in the order of their columns.
    std::string names = equal("LastName", lastName);
    // Kept as a statement of its own: within one expression C++ may evaluate the two calls in
    // either order, which could swap the bound names.
    names += " AND " + equal("FirstName", firstName);
    // Both queries call the table with the names `a` and return the same four columns, so one
    // condition and one reading loop serve either. In the second, the MIN subquery keeps a bundle
    // from being found through a later abstract: with 101 Doe and 102 Roe it is found under Doe
    // only.
    const std::string sql =
        db_.tableName(kFirstAbstracts)
            ? "SELECT b.BundleId, b.TimeStamp, b.Abstractor, b.FileName FROM Bundle_FirstAbstract a JOIN "
              "Bundle_Registration b ON b.BundleId = a.BundleId WHERE " + names + " ORDER BY b.BundleId"
            : "SELECT b.BundleId, b.TimeStamp, b.Abstractor, b.FileName FROM Abstract_Registration a JOIN "
              "Bundle_Registration b ON b.BundleId = a.BundleId WHERE " + names +
                  " AND a.AbsRefID = (SELECT MIN(f.AbsRefID) FROM Abstract_Registration f WHERE f.BundleId = "
                  "a.BundleId) ORDER BY b.BundleId";
    SqlStatement st(db_, sql, values);
    std::vector<Registered> found;
    while (st.step())
        found.push_back({st.column(0).toInt32(), st.column(1), st.column(2), st.column(3)});
    return found;
}

// The inner query reduces each bundle to its lowest number, and the join fetches the names that
// belong to it: abstracts 101, 102 and 103 of bundle 7 give one row with 101. Bundles that already
// have a row are skipped, so running it again neither changes them nor violates the primary key.
void Registrations::fillFirstAbstracts(Connection& trackDb)
{
    trackDb.execute("INSERT INTO Bundle_FirstAbstract (BundleId, AbsRefID, LastName, FirstName) "
                    "SELECT a.BundleId, a.AbsRefID, a.LastName, a.FirstName FROM Abstract_Registration a JOIN "
                    "(SELECT BundleId, MIN(AbsRefID) AS First FROM Abstract_Registration GROUP BY BundleId) f "
                    "ON a.AbsRefID = f.First WHERE NOT EXISTS (SELECT 1 FROM Bundle_FirstAbstract k "
                    "WHERE k.BundleId = a.BundleId)");
}

void Registrations::makeFirstAbstracts(Connection& trackDb)
{
    Transaction tx(trackDb);
    trackDb.execute("DROP INDEX IF EXISTS Abstract_RegistrationByName");
    // The fill runs only when the table has just been created; an existing one is left as it is.
    if (!trackDb.tableName(kFirstAbstracts)) {
        // The primary key on BundleId is what the ON CONFLICT clause of kFirstAbstractInsert
        // needs. NOCASE on the name columns makes the search in bundlesBeginningWith, and the
        // index below, ignore the case of ASCII letters.
        trackDb.execute("CREATE TABLE Bundle_FirstAbstract (BundleId INTEGER NOT NULL PRIMARY KEY, AbsRefID INTEGER "
                        "NOT NULL, LastName TEXT COLLATE NOCASE, FirstName TEXT COLLATE NOCASE)");
        trackDb.execute("CREATE INDEX Bundle_FirstAbstractByName ON Bundle_FirstAbstract (LastName, FirstName)");
        fillFirstAbstracts(trackDb);
    }
    tx.commit();
}

Registrations::IdentifyingRows::IdentifyingRows(Connection& trackDb, int32_t bundleId)
    : st_(trackDb,
          "SELECT LastName, FirstName, MiddleName, PrimarySite, Laterality, Histology, Behaviour, Abstractor, "
          "ReportingHospital, MedicalRecordNo, DxState, DxCounty, DateOfBirth, Ssn, DateOfDx FROM "
          "Abstract_Registration WHERE BundleId = ? ORDER BY AbsRefID",
          {Variant(bundleId)})
{
}

// The fields come in the order of kAbstractInsert without its first two columns, so field i here
// is value i + 2 of a row given to addAbstract. The vector is resized to fit and may be reused
// from call to call; after the last row it is left unchanged.
bool Registrations::IdentifyingRows::next(std::vector<Variant>& fields)
{
    if (!st_.step())
        return false;
    fields.resize(static_cast<size_t>(st_.columnCount()));
    for (int i = 0; i < st_.columnCount(); ++i)
        fields[static_cast<size_t>(i)] = st_.column(i);
    return true;
}

bool Registrations::registeredBy(int32_t bundleId, const Variant& abstractor)
{
    return db_.scalar("SELECT COUNT(*) FROM Bundle_Registration WHERE BundleId = ? AND Abstractor = ?",
                      {Variant(bundleId), abstractor})
               .toInt32() > 0;
}

std::optional<Variant> Registrations::fileNameOf(int32_t bundleId)
{
    SqlStatement row(db_, "SELECT FileName FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
    if (!row.step())
        return std::nullopt;
    return row.column(0);
}

Variant Registrations::distinctFileNameOf(int32_t bundleId)
{
    return db_.scalar("SELECT DISTINCT FileName FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

Variant Registrations::userSourceOf(int32_t bundleId)
{
    return db_.scalar("SELECT UserSource_Code FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

std::optional<Registrations::BundleNames> Registrations::namesOf(int32_t bundleId)
{
    SqlStatement row(db_, "SELECT FileName, UserSource_Code FROM Bundle_Registration WHERE BundleId = ?",
                     {Variant(bundleId)});
    if (!row.step())
        return std::nullopt;
    return BundleNames{row.column(0), row.column(1)};
}

// ---------------------------------------------------------------- abstracts

void Registrations::addAbstract(const std::vector<Variant>& row)
{
    db_.execute(kAbstractInsert, row);
    // The braces copy the row into a temporary list that lives until the call returns, as long as
    // the pointers taken into it are used.
    keepFirstAbstracts({row});
}

void Registrations::addAbstracts(const std::vector<std::vector<Variant>>& rows)
{
    insertRows(db_, kAbstractInsert, rows, 500);
    keepFirstAbstracts(rows);
}

void Registrations::keepFirstAbstracts(const std::vector<std::vector<Variant>>& rows)
{
    // The lowest number of each bundle among the rows: one row a bundle.
    std::map<int32_t, const std::vector<Variant>*> lowest;
    for (const std::vector<Variant>& row : rows) {
        // A bundle seen for the first time gets a null pointer here, which the next test replaces.
        // Rows (105, bundle 7), (103, bundle 7) and (110, bundle 8) leave 103 for bundle 7 and 110
        // for bundle 8. The pointers refer into `rows`, so nothing is copied.
        const std::vector<Variant>*& kept = lowest[row[1].toInt32()];
        if (!kept || row[0].toInt32() < (*kept)[0].toInt32())
            kept = &row;
    }
    if (lowest.empty() || !db_.tableName(kFirstAbstracts))
        return;
    // The bundle comes before the number here, the reverse of their order in the row. A bundle
    // that already has a first abstract keeps it, so a later batch changes nothing, even one with
    // a lower number.
    for (const auto& [bundleId, row] : lowest)
        db_.execute(kFirstAbstractInsert, {(*row)[1], (*row)[0], (*row)[2], (*row)[3]});
}

void Registrations::dropEventsOfAbstractsOf(int32_t bundleId)
{
    db_.execute("DELETE FROM Abstract_Processing_Event WHERE AbsRefID IN "
                "(SELECT AbsRefID FROM Abstract_Registration WHERE BundleId = ?)",
                {Variant(bundleId)});
}

void Registrations::dropAbstractsOf(int32_t bundleId)
{
    db_.execute("DELETE FROM Abstract_Registration WHERE BundleId = ?", {Variant(bundleId)});
    // A row left behind would block the insert for a bundle registered again under this id, and
    // the search would go on finding the old names.
    if (db_.tableName(kFirstAbstracts))
        db_.execute("DELETE FROM Bundle_FirstAbstract WHERE BundleId = ?", {Variant(bundleId)});
}

std::vector<int32_t> Registrations::abstractsOf(int32_t bundleId)
{
    return idList(db_, "SELECT DISTINCT AbsRefID FROM Abstract_Registration WHERE BundleId = ?", {Variant(bundleId)});
}

int32_t Registrations::abstractCount(int32_t bundleId)
{
    return db_.scalar("SELECT COUNT(*) FROM Abstract_Registration WHERE BundleId = ?", {Variant(bundleId)}).toInt32();
}

namespace {

std::set<int32_t> idSet(Connection& db, const std::string& sql, const std::vector<Variant>& values)
{
    const std::vector<int32_t> ids = idList(db, sql, values);
    return {ids.begin(), ids.end()};
}

} // namespace

// Both ends of the code range are included. An abstract with several matching events appears once.
std::set<int32_t> Registrations::withEventCodes(int32_t bundleId, int16_t low, int16_t high)
{
    return idSet(db_,
                 "SELECT DISTINCT r.AbsRefID FROM Abstract_Registration r JOIN Abstract_Processing_Event e "
                 "ON e.AbsRefID = r.AbsRefID WHERE r.BundleId = ? AND e.process_event_code BETWEEN ? AND ?",
                 {Variant(bundleId), Variant(low), Variant(high)});
}

// The match is by description through the code table, so if several codes share the description,
// events of each of them count.
std::set<int32_t> Registrations::withEvent(int32_t bundleId, const std::string& description)
{
    return idSet(db_,
                 "SELECT DISTINCT r.AbsRefID FROM Abstract_Registration r JOIN Abstract_Processing_Event e "
                 "ON e.AbsRefID = r.AbsRefID JOIN Process_Event_Description d "
                 "ON d.Process_Event_Code = e.process_event_code WHERE r.BundleId = ? AND d.Event_Description = ?",
                 {Variant(bundleId), Variant(description)});
}

int32_t Registrations::nextAbstractNumber()
{
    const Variant next = db_.scalar("SELECT MAX(AbsRefID) FROM AbsRefID");
    // MAX gives null when the counter table has no row; that becomes 0.
    return next.isNull() || next.isEmpty() ? 0 : next.toInt32();
}

// Both bounds are included. The null bounds numbersOf gives for a bundle without abstracts match
// nothing and count as 0.
int32_t Registrations::registeredBetween(const Variant& low, const Variant& high)
{
    return db_.scalar("SELECT COUNT(*) FROM Abstract_Registration WHERE AbsRefID BETWEEN ? AND ?", {low, high})
        .toInt32();
}

Registrations::Numbers Registrations::numbersOf(int32_t bundleId)
{
    SqlStatement done(db_, "SELECT COUNT(*), MIN(AbsRefID), MAX(AbsRefID) FROM Abstract_Registration "
                           "WHERE BundleId = ?", {Variant(bundleId)});
    // The result needs no test: an aggregate without GROUP BY yields one row even when no abstract
    // matches, with count 0 and null bounds.
    done.step();
    return {done.column(0).toInt32(), done.column(1), done.column(2)};
}

Variant Registrations::bundleOf(int32_t absRefId)
{
    return db_.scalar("SELECT DISTINCT BundleId FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(absRefId)});
}

std::map<int32_t, Registrations::LoggedEvent> Registrations::lastEventsOf(const std::set<int32_t>& absRefIds,
                                                                          const std::string& description)
{
    constexpr size_t kPerStatement = 500;
    std::map<int32_t, LoggedEvent> last;
    std::vector<Variant> params;
    // Runs one batch and resets the parameters to the description alone, ready for the next
    // numbers.
    const auto lookUp = [&] {
        std::string sql = "SELECT e.AbsRefID, e.TimeStamp, e.\"User\" FROM Abstract_Processing_Event e "
                          "JOIN Process_Event_Description d ON d.Process_Event_Code = e.process_event_code "
                          "WHERE d.Event_Description = ? AND e.AbsRefID IN (";
        // Starts at 1 because parameter 0 is the description, which has its own question mark
        // earlier in the statement.
        for (size_t i = 1; i < params.size(); ++i)
            sql += i > 1 ? ",?" : "?";
        SqlStatement st(db_, sql + ") ORDER BY e.TimeStamp", params);
        // Rows arrive in ascending time and each overwrites the one before, so of events at 09:00
        // and 14:00 the later stays. Dropping the ORDER BY would leave the choice to chance.
        while (st.step())
            last[st.column(0).toInt32()] = {st.column(1), st.column(2)};
        params.assign(1, Variant(description));
    };
    params.assign(1, Variant(description));
    for (int32_t id : absRefIds) {
        params.emplace_back(id);
        // The description counts in the size, so a batch goes out at 501 parameters, which is 500
        // numbers: 1200 numbers take batches of 500, 500 and 200.
        if (params.size() > kPerStatement)
            lookUp();
    }
    // With only the description left there is no number to look up, and the IN list would be
    // empty.
    if (params.size() > 1)
        lookUp();
    return last;
}

std::map<int32_t, int32_t> Registrations::bundlesOf(const std::set<int32_t>& absRefIds)
{
    constexpr size_t kPerStatement = 500;
    std::map<int32_t, int32_t> bundles;
    std::vector<Variant> params;
    const auto lookUp = [&] {
        std::string sql = "SELECT AbsRefID, BundleId FROM Abstract_Registration WHERE AbsRefID IN (";
        for (size_t i = 0; i < params.size(); ++i)
            sql += i ? ",?" : "?";
        SqlStatement st(db_, sql + ")", params);
        while (st.step())
            bundles[st.column(0).toInt32()] = st.column(1).toInt32();
        params.clear();
    };
    for (int32_t id : absRefIds) {
        params.emplace_back(id);
        // Here the parameters are numbers alone, so the batch is full at exactly 500. After a full
        // batch the list is empty, and the test below the loop prevents a statement with an empty
        // IN list.
        if (params.size() == kPerStatement)
            lookUp();
    }
    if (!params.empty())
        lookUp();
    return bundles;
}

std::optional<Registrations::AbstractNames> Registrations::namesOfAbstract(const Variant& absRefId)
{
    SqlStatement reg(db_, "SELECT Abstractor, FirstName, LastName, Ssn FROM Abstract_Registration WHERE AbsRefID = ?",
                     {absRefId});
    if (!reg.step())
        return std::nullopt;
    return AbstractNames{reg.column(0), reg.column(1), reg.column(2), reg.column(3)};
}

// One matching event is enough to take an abstract out for good, whatever was logged after it, and
// so is a row in tblProcessHeld. Bundles without an abstractor are left out, having no user to
// list them under. The keys keep the spelling of the database, so "ANN" and "Ann" are two entries
// here; KnownWork brings them together in its map that ignores case.
std::map<std::string, std::set<int32_t>> Registrations::atWork()
{
    std::map<std::string, std::set<int32_t>> found;
    SqlStatement st(db_, "SELECT b.Abstractor, r.AbsRefID FROM Bundle_Registration b JOIN Abstract_Registration r "
                         "ON r.BundleId = b.BundleId WHERE b.Abstractor IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                         "Abstract_Processing_Event e WHERE e.AbsRefID = r.AbsRefID AND (e.process_event_code "
                         "BETWEEN 3000 AND 3999 OR e.process_event_code IN (SELECT d.Process_Event_Code FROM "
                         "Process_Event_Description d WHERE d.Event_Description IN ('Relase Abstract', "
                         "'Reject Abstract')))) AND NOT EXISTS (SELECT 1 FROM tblProcessHeld h WHERE h.AbsRefID = "
                         "r.AbsRefID)");
    while (st.step())
        found[st.column(0).concatText()].insert(st.column(1).toInt32());
    return found;
}

// The 0 only fills the placeholder while the statement is prepared; registered() binds the real
// number before each step.
Registrations::Lookup::Lookup(Connection& trackDb)
    : st_(trackDb, "SELECT 1 FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(0)})
{
}

bool Registrations::Lookup::registered(int32_t absRefId)
{
    st_.rebind({Variant(absRefId)});
    // Whether a row comes back is the whole answer, so its column is not read.
    return st_.step();
}

} // namespace quarnel::inprocess
