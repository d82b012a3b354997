#include "HeldStore.h"

#include "ServerAccess.h"
#include "SqlStatement.h"
#include "UniqueToken.h"

namespace quarnel::inprocess {

namespace {

constexpr const char* kJournal = "tblHeldJournal";
// A pull's reservations are noted in the journal under its token after this.
constexpr const char* kReservation = "reserved ";
// The first letter of a reserving pull's token; a token of an earlier build
// is hexadecimal digits alone.
constexpr char kReservingToken = 'r';

// The columns of a held row that make one hold of an abstract, in the order
// the mark of a hold is taken over them.
constexpr const char* kHoldColumns = "Abstract, EditsError, heldfor, HeldBy, DateHeld";

// The mark of a hold: a 64-bit FNV-1a fingerprint, 16 hexadecimal digits,
// of the row's columns as read (each as null, or as its text with its
// length), so that no two rows that differ in any of them share it but by
// chance.
std::string holdMark(SqlStatement& row)
{
    uint64_t h = 14695981039346656037ull;
    const auto add = [&](std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
    };
    for (int i = 0; i < 5; ++i) {
        const Variant v = row.column(i);
        const std::string text = v.isNull() ? std::string("N") : "T" + std::to_string(v.concatText().size()) + ":" +
                                                                     v.concatText();
        add(text);
        add(";");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string mark(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        mark[static_cast<size_t>(i)] = kDigits[h & 0xF];
    return mark;
}

} // namespace

std::string heldForComment(const std::string& userId) { return "Held for " + userId; }

void HeldStore::hold(const HeldAbstract& a)
{
    db_.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, HeldBy, DateHeld) "
                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (AbsRefID) DO NOTHING",
                {Variant(a.absRefId), Variant(a.abstract), Variant(a.editsError), Variant(a.heldFor),
                 Variant(a.heldBy), Variant(a.dateHeld)});
}

std::vector<HeldRow> HeldStore::heldFor(const std::string& userId)
{
    std::vector<HeldRow> out;
    SqlStatement st(db_,
                    "SELECT AbsRefID, Abstract, HeldBy, DateHeld FROM tblProcessHeld WHERE heldfor = ? ORDER BY AbsRefID",
                    {Variant(userId)});
    while (st.step()) {
        HeldRow r;
        r.absRefId = st.column(0).toInt32();
        r.abstract = st.column(1).concatText();
        const Variant by = st.column(2), date = st.column(3);
        r.heldByNull = by.isNull() || by.concatText().empty();
        r.dateHeldNull = date.isNull() || date.concatText().empty();
        r.heldBy = by.concatText();
        r.dateHeld = date.concatText();
        out.push_back(std::move(r));
    }
    return out;
}

int32_t HeldStore::countHeldFor(const std::string& userId)
{
    return db_.scalar("SELECT COUNT(*) FROM tblProcessHeld WHERE heldfor = ?", {Variant(userId)}).toInt32();
}

std::vector<SetAsideFor> HeldStore::setAsideFor(const std::string& userId)
{
    std::vector<SetAsideFor> out;
    if (!db_.columnName("Abstract_Processing_Event", "comment"))
        return out;
    // A release or rejection logged in the same second as the hold came
    // after it: an abstract is set aside from process only.
    SqlStatement st(db_,
                    "SELECT e.AbsRefID, e.\"User\", e.TimeStamp FROM Abstract_Processing_Event e "
                    "JOIN Process_Event_Description d ON d.Process_Event_Code = e.process_event_code "
                    "WHERE d.Event_Description = 'Hold Abstract' AND upper(e.comment) = upper(?) "
                    "AND EXISTS (SELECT 1 FROM Abstract_Registration r WHERE r.AbsRefID = e.AbsRefID) "
                    "AND NOT EXISTS (SELECT 1 FROM tblProcessHeld h WHERE h.AbsRefID = e.AbsRefID) "
                    "AND NOT EXISTS (SELECT 1 FROM Abstract_Processing_Event l WHERE l.AbsRefID = e.AbsRefID AND "
                    "(l.TimeStamp > e.TimeStamp OR (l.TimeStamp = e.TimeStamp AND l.process_event_code IN "
                    "(SELECT Process_Event_Code FROM Process_Event_Description WHERE Event_Description IN "
                    "('Relase Abstract', 'Reject Abstract'))))) "
                    "ORDER BY e.AbsRefID, e.TimeStamp",
                    {Variant(heldForComment(userId))});
    while (st.step()) {
        const int32_t id = st.column(0).toInt32();
        if (!out.empty() && out.back().absRefId == id)
            continue;
        out.push_back({id, st.column(1).concatText(), st.column(2).concatText()});
    }
    return out;
}

void HeldStore::keepOthersOut()
{
    if (db_.transactionLevel() == 0)
        throw std::logic_error("The held store is kept to one connection only within a transaction.");
    if (db_.provider() == DbProvider::PostgreSQL)
        db_.execute("LOCK TABLE tblProcessHeld IN SHARE MODE");
}

void HeldStore::keepDeletionsOut()
{
    if (db_.transactionLevel() == 0)
        throw std::logic_error("A deletion is kept out only within a transaction.");
    // The mode a hold's insert takes: holds go on side by side, and a
    // deletion's share lock waits for them.
    if (db_.provider() == DbProvider::PostgreSQL)
        db_.execute("LOCK TABLE tblProcessHeld IN ROW EXCLUSIVE MODE");
}

bool HeldStore::isUser(const std::string& userId)
{
    return !db_.scalar("SELECT 1 FROM UserPassword WHERE userid = ?", {Variant(userId)}).isEmpty();
}

std::optional<HeldCopy> HeldStore::read(int32_t absRefId)
{
    // Read and let go before anything is written: an open read would keep
    // other workstations' writes out of an SQLite file meanwhile.
    SqlStatement held(db_, std::string("SELECT ") + kHoldColumns + " FROM tblProcessHeld WHERE AbsRefID = ?",
                      {Variant(absRefId)});
    if (!held.step())
        return std::nullopt;
    return HeldCopy{held.column(0), held.column(1), holdMark(held)};
}

// The delete is the claim, one statement, so that no other workstation's
// pull or hold comes between the look at the row and its removal; a row of
// another hold is written back as it was, in the caller's transaction.
bool HeldStore::claim(int32_t absRefId, const std::string& hold, const std::string& token)
{
    std::vector<Variant> row;
    std::string mark;
    {
        SqlStatement taken(db_,
                           std::string("DELETE FROM tblProcessHeld WHERE AbsRefID = ? RETURNING ") + kHoldColumns,
                           {Variant(absRefId)});
        if (!taken.step())
            return false;
        mark = holdMark(taken);
        for (int i = 0; i < 5; ++i)
            row.push_back(taken.column(i));
    }
    // The reservation is looked at once the row is deleted: a claim elsewhere
    // that ended it has committed before any later hold could write the row.
    if (mark == hold &&
        (!reserves(token) || db_.scalar(std::string("SELECT COUNT(*) FROM ") + kJournal +
                                             " WHERE Token = ? AND AbsRefID = ?",
                                         {Variant(kReservation + token), Variant(absRefId)})
                                     .toInt32() > 0)) {
        if (reserves(token) || db_.tableName(kJournal))
            db_.execute(std::string("DELETE FROM ") + kJournal + " WHERE AbsRefID = ? AND Token LIKE '" +
                            kReservation + "%'",
                        {Variant(absRefId)});
        return true;
    }
    db_.execute(std::string("INSERT INTO tblProcessHeld (AbsRefID, ") + kHoldColumns + ") VALUES (?, ?, ?, ?, ?, ?)",
                {Variant(absRefId), row[0], row[1], row[2], row[3], row[4]});
    return false;
}

std::optional<Variant> HeldStore::heldForOf(const Variant& absRefId)
{
    SqlStatement held(db_, "SELECT heldfor FROM tblProcessHeld WHERE AbsRefID = ?", {absRefId});
    if (!held.step())
        return std::nullopt;
    return held.column(0);
}

std::map<int32_t, HeldAbstract> HeldStore::heldAmong(const std::set<int32_t>& absRefIds)
{
    std::map<int32_t, HeldAbstract> held;
    if (absRefIds.empty())
        return held;
    SqlStatement st(db_, "SELECT AbsRefID, heldfor, HeldBy, DateHeld FROM tblProcessHeld");
    while (st.step()) {
        const int32_t id = st.column(0).toInt32();
        if (absRefIds.count(id))
            held[id] = {id, {}, 0, st.column(1).concatText(), st.column(2).concatText(), st.column(3).concatText()};
    }
    return held;
}

void HeldStore::keepJournal(Connection& trackDb)
{
    // A server's tables are its owner's to make, once, with the upgrade:
    // the registrars' role may not, and ought not to, make tables there.
    pg::requireServerTable(trackDb, kJournal);
    if (!trackDb.tableName(kJournal))
        trackDb.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kJournal +
                        " (Token TEXT NOT NULL, AbsRefID INTEGER NOT NULL, PRIMARY KEY (Token, AbsRefID))");
}

void HeldStore::noteMoved(const std::string& token, int32_t absRefId)
{
    db_.execute(std::string("INSERT INTO ") + kJournal + " (Token, AbsRefID) VALUES (?, ?) ON CONFLICT DO NOTHING",
                {Variant(token), Variant(absRefId)});
}

std::set<int32_t> HeldStore::movedUnder(const std::string& token)
{
    std::set<int32_t> ids;
    if (!db_.tableName(kJournal))
        return ids;
    SqlStatement st(db_, std::string("SELECT AbsRefID FROM ") + kJournal + " WHERE Token = ?", {Variant(token)});
    while (st.step())
        ids.insert(st.column(0).toInt32());
    return ids;
}

void HeldStore::forgetMoves(const std::string& token)
{
    if (db_.tableName(kJournal))
        db_.execute(std::string("DELETE FROM ") + kJournal + " WHERE Token = ? OR Token = ?",
                    {Variant(token), Variant(kReservation + token)});
}

std::string HeldStore::reservingToken() { return kReservingToken + uniqueToken(); }

bool HeldStore::reserves(const std::string& token) { return !token.empty() && token.front() == kReservingToken; }

void HeldStore::reserve(const std::string& token, const std::vector<int32_t>& absRefIds)
{
    for (int32_t id : absRefIds)
        noteMoved(kReservation + token, id);
}

std::map<int32_t, Variant> HeldStore::holders()
{
    std::map<int32_t, Variant> out;
    SqlStatement held(db_, "SELECT AbsRefID, HeldBy FROM tblProcessHeld");
    while (held.step())
        out.emplace(held.column(0).toInt32(), held.column(1));
    return out;
}

std::set<int32_t> HeldStore::heldOfBundle(int32_t bundleId)
{
    const std::vector<int32_t> ids =
        idList(db_, "SELECT DISTINCT h.AbsRefID FROM tblProcessHeld h JOIN Abstract_Registration r "
                    "ON r.AbsRefID = h.AbsRefID WHERE r.BundleId = ?",
               {Variant(bundleId)});
    return {ids.begin(), ids.end()};
}

} // namespace quarnel::inprocess
