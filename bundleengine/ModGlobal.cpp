#include "ModGlobal.h"

#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <cmath>
#include <ctime>
#include <cstdint>
#include <exception>

namespace quarnel {

QuarnLibraryState& libraryState()
{
    static QuarnLibraryState state;
    return state;
}

void resetLibraryState() { libraryState() = QuarnLibraryState{}; }

std::string describeCurrentException()
{
    try {
        throw;
    } catch (const ComError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

namespace {

std::string formatLocal(std::chrono::system_clock::time_point t, const char* format)
{
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

} // namespace

std::string dbDateTime(std::chrono::system_clock::time_point t) { return formatLocal(t, "%Y-%m-%d %H:%M:%S"); }
std::string mmddyyyy(std::chrono::system_clock::time_point t) { return formatLocal(t, "%m%d%Y"); }

void ShowErrorBox(const std::string& moduleName, const std::string& procedureName, const std::string& message,
                  const std::string& systemError)
{
    const std::string text = "Application Error Message: (" + message + ")\r" + "Module: (" + moduleName + ")\r" +
                             "Function: (" + procedureName + ")\r" + "System Error Message: " + systemError;
    showMessageBox(text, "Error Message from Module" + moduleName, MsgButtons::OK, MsgIcon::None);
}

bool ColumnExistsIn(const std::string& column, const std::string& table, Connection& conn)
{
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

const char* kFirstRow = " WHERE rowid = (SELECT min(rowid) FROM ";

int16_t setLockFlag(const std::string& table, bool take)
{
    try {
        Connection& track = *libraryState().trackDB;
        const std::string t = quoteIdentifier(counterTable(track, table));
        Transaction tx(track);
        if (take) {
            const Variant flag = track.scalar("SELECT Locked FROM " + t + kFirstRow + t + ")");
            if (flag.concatText() == "Y")
                return 0;
        }
        if (track.execute("UPDATE " + t + " SET Locked = ?" + kFirstRow + t + ")", {Variant(take ? "Y" : "N")}) != 1)
            return 0;
        tx.commit();
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace

int16_t LockTable(const std::string& table) { return setLockFlag(table, true); }
int16_t UnlockTable(const std::string& table) { return setLockFlag(table, false); }

void ReadTrackEvents()
{
    QuarnLibraryState& s = libraryState();
    s.events.clear();
    try {
        SqlStatement st(*s.trackDB, "SELECT Process_Event_Code, Event_Description FROM Process_Event_Description");
        while (st.step()) {
            const Variant code = st.column(0);
            const Variant description = st.column(1);
            if (code.isNull() || description.isNull() || code.concatText().empty())
                throw ComError(vb::ErrInvalidNull, "QuarnObjects", "Invalid use of Null");
            s.events.push_back({code.concatText(), description.concatText()});
        }
    } catch (...) {
        ShowErrorBox("Application", "ReadTrackEvents", "Error in ReadTrackEvents.", describeCurrentException());
    }
}

void retryWhileLocked(const std::function<void()>& work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            work();
            return;
        } catch (const ComError& e) {
            if (e.number() != dberr::Locked || attempt >= kLockTries)
                throw;
        }
        Delay(static_cast<int16_t>(std::lround(clock().random() * 1000)));
    }
}

int32_t takeCounter(Connection& track, const std::string& table, const std::string& column, int32_t count,
                    const std::function<void(int32_t first)>& insideTransaction)
{
    const std::string name = counterTable(track, table);
    const std::optional<std::string> c = track.columnName(name, column);
    if (!c)
        throw ComError(dberr::CommandError, "QuarnObjects", "The table " + table + " has no column " + column + ".");
    const std::string t = quoteIdentifier(name);
    const std::string col = quoteIdentifier(*c);
    int32_t first = 0;
    retryWhileLocked([&] {
        Transaction tx(track);
        const Variant v = track.scalar("SELECT " + col + " FROM " + t + kFirstRow + t + ")");
        if (v.isEmpty() || v.isNull())
            throw ComError(dberr::NoCurrentRecord, "QuarnObjects", "The counter table " + table + " has no value.");
        first = v.toInt32();
        if (first < 1 || count < 0 || first > INT32_MAX - count)
            throw ComError(vb::ErrOverflow, "QuarnObjects",
                           "The counter " + table + " cannot hand out " + std::to_string(count) + " more ids.");
        // The lock flag is cleared on the way: a workstation that died
        // holding it no longer keeps anyone out.
        track.execute("UPDATE " + t + " SET " + col + " = ?, Locked = 'N'" + kFirstRow + t + ")",
                      {Variant(first + count)});
        if (insideTransaction)
            insideTransaction(first);
        tx.commit();
    });
    return first;
}

} // namespace quarnel
