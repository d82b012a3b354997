/*
 * Holds the engine state that the whole process shares and works on the one-row counter tables of
 * the tracking database. The state is kept through a weak reference: engine objects own it, while
 * LockTable, UnlockTable and ReadTrackEvents borrow it for the length of a call. takeCounter is
 * given its connection instead and needs no engine state. Both counter paths resolve the table's
 * spelling, open a transaction, check for a single row and only then update. Lock and event
 * failures end in a return value or an error box, whereas takeCounter throws to its caller.
 */
#include "ModGlobal.h"

#include "ComError.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <ctime>
#include <cstdint>

namespace quarnel {

namespace {
// The weak reference lets the state go with its last owner. As a local static it is constructed on
// the first call.
std::weak_ptr<EngineProcessState>& processState()
{
    static std::weak_ptr<EngineProcessState> state;
    return state;
}
} // namespace

std::shared_ptr<EngineProcessState> shareEngineProcessState()
{
    std::shared_ptr<EngineProcessState> state = processState().lock();
    if (!state) {
        // The local shared pointer must own the new state before the weak one refers to it; a weak
        // reference alone would not keep it alive.
        state = std::make_shared<EngineProcessState>();
        processState() = state;
    }
    return state;
}

std::shared_ptr<EngineProcessState> liveEngineProcessState() { return processState().lock(); }

namespace {

std::string formatLocal(std::chrono::system_clock::time_point t, const char* format)
{
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    // The longer of the two formats fills 19 characters and a terminator. strftime returns the
    // length without the terminator, and that length sizes the string.
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

} // namespace

std::string dbDateTime(std::chrono::system_clock::time_point t) { return formatLocal(t, "%Y-%m-%d %H:%M:%S"); }
std::string mmddyyyy(std::chrono::system_clock::time_point t) { return formatLocal(t, "%m%d%Y"); }

void ShowErrorBox(const std::string& moduleName, const std::string& procedureName, const std::string& message,
                  const std::string& systemError)
{
    showMessageBox(errorBoxText(moduleName, procedureName, message, systemError), errorBoxTitle(moduleName),
                   MsgButtons::OK, MsgIcon::None);
}

bool ColumnExistsIn(const std::string& column, const std::string& table, Connection& conn)
{
    // The lookup gives the name as the database spells it, and the column is then searched for
    // under that spelling.
    const std::optional<std::string> t = conn.tableName(table);
    if (!t)
        throw ComError(dberr::CommandError, "QuarnObjects", "The table " + table + " does not exist.");
    return conn.columnName(*t, column).has_value();
}

namespace {

// The database's own spelling of a counter table of the tracking database.
std::string counterTable(Connection& track, const std::string& table)
{
    const std::optional<std::string> t = track.tableName(table);
    if (!t)
        throw ComError(dberr::CommandError, "QuarnObjects", "The table " + table + " does not exist.");
    return *t;
}

// A counter table holds one row; the statements below change every row of
// it, so a second row would be changed too. It is refused instead.
void requireOneRow(Connection& track, const std::string& quotedTable, const std::string& table)
{
    // Runs inside the caller's transaction. No row and several rows raise different error numbers,
    // so a caller can tell an empty table from a damaged one.
    const int32_t rows = track.scalar("SELECT COUNT(*) FROM " + quotedTable).toInt32();
    if (rows == 0)
        throw ComError(dberr::NoCurrentRecord, "QuarnObjects", "The counter table " + table + " has no value.");
    if (rows != 1)
        throw ComError(dberr::CommandError, "QuarnObjects",
                       "The counter table " + table + " holds " + std::to_string(rows) + " rows instead of one.");
}

int16_t setLockFlag(const std::string& table, bool take)
{
    try {
        const std::shared_ptr<EngineProcessState> state = liveEngineProcessState();
        if (!state || !state->trackDB)
            return 0;
        Connection& track = *state->trackDB;
        const std::string t = quoteIdentifier(counterTable(track, table));
        Transaction tx(track);
        requireOneRow(track, t, table);
        // Taking changes the row only when the flag is not already set.
        const int32_t changed = take ? track.execute("UPDATE " + t + " SET Locked = 'Y' WHERE Locked <> 'Y'")
                                     : track.execute("UPDATE " + t + " SET Locked = 'N'");
        // When taking, zero changed rows means the flag already stood at 'Y'. Returning here skips
        // the commit.
        if (changed != 1)
            return 0;
        tx.commit();
        return 1;
    } catch (...) {
        // The caller gets the same 0 for a missing table, a wrong row count or a database error as
        // for a flag that is already taken.
        return 0;
    }
}

} // namespace

int16_t LockTable(const std::string& table) { return setLockFlag(table, true); }
int16_t UnlockTable(const std::string& table) { return setLockFlag(table, false); }

void ReadTrackEvents()
{
    const std::shared_ptr<EngineProcessState> state = liveEngineProcessState();
    if (!state)
        return;
    EngineProcessState& s = *state;
    // Emptied before the query, so a failed load never leaves the previous connection's events in
    // place.
    s.events.clear();
    try {
        SqlStatement st(*s.trackDB, "SELECT Process_Event_Code, Event_Description FROM Process_Event_Description");
        while (st.step()) {
            const Variant code = st.column(0);
            const Variant description = st.column(1);
            // A null in either column or an empty code ends the load. An empty description is
            // accepted, and the rows added before the bad one stay in the list.
            if (code.isNull() || description.isNull() || code.concatText().empty())
                throw ComError(vb::ErrInvalidNull, "QuarnObjects", "Invalid use of Null");
            s.events.push_back({code.concatText(), description.concatText()});
        }
    } catch (...) {
        ShowErrorBox("Application", "ReadTrackEvents", "Error in ReadTrackEvents.", describeCurrentException());
    }
}

void registrationCheckpoint(const char* name) { crashPoint(name); }

int32_t takeCounter(Connection& track, const std::string& table, const std::string& column, int32_t count,
                    const std::function<void(int32_t first)>& insideTransaction)
{
    // Table and column names cannot be bound as parameters, so they are looked up in the database
    // and quoted before they go into the SQL text.
    const std::string name = counterTable(track, table);
    const std::optional<std::string> c = track.columnName(name, column);
    if (!c)
        throw ComError(dberr::CommandError, "QuarnObjects", "The table " + table + " has no column " + column + ".");
    const std::string t = quoteIdentifier(name);
    const std::string col = quoteIdentifier(*c);
    int32_t first = 0;
    // The whole transaction is the unit that is retried, so insideTransaction may run more than
    // once, each time with the first id of that attempt.
    retryWhileLocked([&] {
        Transaction tx(track);
        requireOneRow(track, t, table);
        // Must precede the update: with a negative count, INT32_MAX - count would overflow.
        if (count < 0)
            throw ComError(vb::ErrOverflow, "QuarnObjects",
                           "The counter " + table + " cannot hand out " + std::to_string(count) + " more ids.");
        // One statement reads and advances the counter: the row stays locked
        // until the commit, so two workstations never receive the same ids.
        // The lock flag is cleared on the way: a workstation that died
        // holding it no longer keeps anyone out.
        const Variant v =
            track.scalar("UPDATE " + t + " SET " + col + " = " + col + " + ?, Locked = 'N' WHERE " + col +
                             " BETWEEN 1 AND ? RETURNING " + col + " - ?",
                         {Variant(count), Variant(INT32_MAX - count), Variant(count)});
        // With a count of 5, a counter at 100 becomes 105 and the statement returns 100, handing
        // out 100 to 104. The upper bound is then 2147483642, so the advanced counter still fits
        // 32 bits. No value comes back when the counter is null, below 1 or above that bound; the
        // second query separates the null case from the others.
        if (v.isEmpty() || v.isNull()) {
            const Variant now = track.scalar("SELECT " + col + " FROM " + t);
            if (now.isNull())
                throw ComError(dberr::NoCurrentRecord, "QuarnObjects", "The counter table " + table + " has no value.");
            throw ComError(vb::ErrOverflow, "QuarnObjects",
                           "The counter " + table + " cannot hand out " + std::to_string(count) + " more ids.");
        }
        first = v.toInt32();
        // Called before the commit, so an exception from it leaves the counter's advance
        // uncommitted too.
        if (insideTransaction)
            insideTransaction(first);
        tx.commit();
    });
    return first;
}

} // namespace quarnel
