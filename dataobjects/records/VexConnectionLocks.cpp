// VexConnection: record and table locks on the registry database.
#include "VexConnection.h"

#include "Clock.h"
#include "ComError.h"
#include "ConnectionRegistry.h"
#include "DbErrors.h"
#include "MessageBox.h"
#include "RecordErrors.h"
#include "Recordset.h"
#include "VbHelpers.h"

#include <chrono>
#include <ctime>
#include <optional>

namespace quarnel {

namespace {

// Attempts of a table lock whose transaction meets another workstation's
// write lock; each attempt waits the connection's command time-out.
constexpr int kTableLockAttempts = 3;
// Attempts of a record lock whose holder let go between our write and our read.
constexpr int kRecordLockAttempts = 3;

const char* const kBadTableList = "Unable to understand procedure parameters.  Contact your administrator.";
const char* const kDefaultBusy =
    "Some Table(s) in the Database are currently locked by the other use.  Please wait a moment and then try again, "
    "or let the administrator to unlock the tables under administration/unlock tables menu.";

std::shared_ptr<Connection> registry() { return connectionRegistry().slot(ConnectionRegistry::Registry); }

// The lock time as the regional short date and time of a United States
// setting: 3/7/2004-2:05:09 PM.
std::string lockTimeText()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(quarnel::clock().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d-%d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, hour12,
                  tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return text;
}

const std::string& lockingUser()
{
    const std::string& user = connectionRegistry().user;
    if (user.empty())
        throw ComError(vb::ErrInvalidCall, "", "A lock needs a user id: no user is set on VexConnection.");
    return user;
}

// How one kind of record lock is stored.
struct RecordLockKind {
    const char* table;
    const char* keyColumn;
    const char* holderColumn;
    const char* timeColumn;
    const char* subject;   // "Case", "Abstract"
};

const RecordLockKind kCase = {"PATIENTS", "PATIENTID", "CASELOCKEDBY", "CaseLockedTime", "Case"};
const RecordLockKind kAbstract = {"ABSTRACTS", "ABSREFID", "ABSTRACTLOCKEDBY", "ABSTRACTLOCKEDT", "Abstract"};

// The holder of the row: nothing when the row does not exist, else its
// holder column as text (Null gives the empty text).
std::optional<std::string> holderOf(const RecordLockKind& kind, const Variant& key)
{
    auto rs = Recordset::create();
    rs->open(std::string("SELECT ") + kind.holderColumn + " FROM " + kind.table + " WHERE " + kind.keyColumn + " = ?",
             registry(), adOpenKeyset, adLockReadOnly, adCmdText, {key});
    if (rs->eof())
        return std::nullopt;
    return rs->value(kind.holderColumn).concatText();
}

std::string holderMessage(const RecordLockKind& kind, const std::string& holder)
{
    const Variant name = registry()->scalar("SELECT NAME FROM USERS WHERE USERID = ?", {Variant(holder)});
    if (name.isEmpty())
        return std::string(kind.subject) + " is locked by an unknown user.";
    return std::string(kind.subject) + " is locked by " + name.concatText() + ".";
}

enum class LockOutcome { Taken, Missing, Held };

// Takes the lock in one conditional write: it succeeds only while the row
// is free. A refused write is then explained by reading the row.
LockOutcome takeRecordLock(const RecordLockKind& kind, const Variant& key, std::string& holder)
{
    const std::string& user = lockingUser();
    for (int attempt = 1;; ++attempt) {
        const int32_t changed = registry()->execute(
            std::string("UPDATE ") + kind.table + " SET " + kind.holderColumn + " = ?, " + kind.timeColumn +
                " = ? WHERE " + kind.keyColumn + " = ? AND (" + kind.holderColumn + " IS NULL OR " +
                kind.holderColumn + " = '')",
            {Variant(user), Variant(lockTimeText()), key});
        if (changed > 0)
            return LockOutcome::Taken;
        const auto current = holderOf(kind, key);
        if (!current)
            return LockOutcome::Missing;
        holder = *current;
        if (!holder.empty() || attempt == kRecordLockAttempts)
            return LockOutcome::Held;
    }
}

Variant caseKey(const std::string& caseId) { return Variant(vb::CLng(Variant(caseId))); }

std::string trimmedTableList(std::string& list)
{
    list = vb::Trim(list);
    return list;
}

bool validTableList(const std::string& list) { return !list.empty() && list.size() % 3 == 0; }

void lockManagerInaccessible(const ComError& e)
{
    showMessageBox("Error(" + std::to_string(e.number()) + "), " + e.description() +
                       "\r\nLock Manager is currently inaccessable.",
                   "Lock Test", MsgButtons::OK, MsgIcon::Information);
}

} // namespace

bool VexConnection::CaseLockStatus(const std::string& CaseID)
{
    try {
        const auto holder = holderOf(kCase, caseKey(CaseID));
        if (!holder) {
            showMessageBox("Unable to find Case ID " + CaseID + ".");
            return false;
        }
        if (holder->empty())
            return false;
        showMessageBox(holderMessage(kCase, *holder), "Lock Case", MsgButtons::OK, MsgIcon::Stop);
        return true;
    } catch (...) {
        rethrowAs(-2147220503, "VexObjects");
    }
}

bool VexConnection::LockCase(const std::string& CasID)
{
    try {
        std::string holder;
        switch (takeRecordLock(kCase, caseKey(CasID), holder)) {
        case LockOutcome::Taken: return true;
        case LockOutcome::Missing: showMessageBox("Unable to find Case ID " + CasID + "."); return false;
        case LockOutcome::Held:
            showMessageBox(holderMessage(kCase, holder), "Lock Case", MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
        return false;
    } catch (...) {
        rethrowAs(-2147220501, "VexObjects.VexConnection.LockCase");
    }
}

bool VexConnection::UnlockCase(const std::string& CasID, const std::optional<Variant>& msg, const std::optional<Variant>&)
{
    try {
        const int32_t changed = registry()->execute(
            "UPDATE PATIENTS SET CASELOCKEDBY = NULL, CaseLockedTime = '' WHERE PATIENTID = ?", {caseKey(CasID)});
        if (changed == 0)
            return false;
        if (msg)
            showMessageBox("Case ID " + CasID + " is successfully unlocked.");
        return true;
    } catch (...) {
        rethrowAs(-2147220499, "VexObjects.VexConnection.UnlockCase");
    }
}

bool VexConnection::LockAbstract(int32_t AbsID)
{
    try {
        std::string holder;
        switch (takeRecordLock(kAbstract, Variant(AbsID), holder)) {
        case LockOutcome::Taken: return true;
        case LockOutcome::Missing: showMessageBox("Unable to find Abstract ID " + std::to_string(AbsID) + "."); return false;
        case LockOutcome::Held: showMessageBox(holderMessage(kAbstract, holder)); return false;
        }
        return false;
    } catch (...) {
        rethrowAs(-2147220502, "VexObjects.VexConnection.LockAbstract");
    }
}

bool VexConnection::UnLockAbstract(int32_t AbsID, const std::optional<Variant>& msg)
{
    try {
        const int32_t changed = registry()->execute(
            "UPDATE ABSTRACTS SET ABSTRACTLOCKEDBY = NULL, ABSTRACTLOCKEDT = NULL WHERE ABSREFID = ?", {Variant(AbsID)});
        if (changed == 0) {
            showMessageBox("Unable to find Abstract ID " + std::to_string(AbsID) + ".", "UnLock Abstract",
                           MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
        if (msg)
            showMessageBox("Abstract ID " + std::to_string(AbsID) + " is successfully unlocked.", "Unlock Case",
                           MsgButtons::OK, MsgIcon::Information);
        return true;
    } catch (...) {
        rethrowAs(-2147220500, "VexObjects.VexConnection.UnLockAbstract");
    }
}

namespace {

// Opens the write transaction in which a table list is checked and marked:
// it is the one step that meets other workstations' locks, so a conflict
// there is retried a bounded number of times and then reported as the lock
// manager being out of reach (false). Failures after it opened are the
// caller's: they carry the database's own number and text.
bool openLockManager(Connection& conn, std::optional<Transaction>& tx)
{
    for (int attempt = 1;; ++attempt) {
        try {
            tx.emplace(conn);
            return true;
        } catch (const ComError& e) {
            const bool busy = e.number() == dberr::Locked || e.number() == dberr::LockTableBusy;
            if (busy && attempt < kTableLockAttempts)
                continue;
            lockManagerInaccessible(e);
            return false;
        }
    }
}

// What the database reports for a row operation without a current row.
ComError noCurrentRow()
{
    return ComError(dberr::NoCurrentRecord, "VexObjects.VexConnection",
                    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
                    "a current record.");
}

// The lock manager's rows are walked from the first one, so an empty table
// fails as a walk over no rows does.
void requireLockManagerRows(Connection& conn)
{
    if (conn.scalar("SELECT COUNT(*) FROM LOCKMANAGER").toInt32() == 0)
        throw noCurrentRow();
}

} // namespace

bool VexConnection::TablesLocked(std::string& TablesToLock, const std::optional<Variant>& CustomMsg)
{
    std::string busy, list;
    try {
        busy = CustomMsg ? vb::CStr(*CustomMsg) : std::string(kDefaultBusy);
        list = trimmedTableList(TablesToLock);
        if (!validTableList(list)) {
            showMessageBox(kBadTableList, "Lock Tables", MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
        lockingUser();
    } catch (...) {
        rethrowAs(-2147220498, "VexObjects.VexConnection.TablesLocked");
    }

    auto conn = registry();
    enum class Check { Free, Unknown, Busy } check = Check::Free;
    {
        // Check and mark in one write transaction: no other workstation can
        // take a listed table between the two, and a failure part-way marks
        // nothing. The transaction ends before any message is shown.
        std::optional<Transaction> tx;
        if (!openLockManager(*conn, tx))
            return false;
        requireLockManagerRows(*conn);
        for (size_t i = 0; i < list.size() && check == Check::Free; i += 3) {
            const Variant status =
                conn->scalar("SELECT LOCKSTATUS FROM LOCKMANAGER WHERE TABLENAME = ?", {Variant(list.substr(i, 3))});
            check = status.isEmpty() ? Check::Unknown : status.concatText() == "L" ? Check::Busy : Check::Free;
        }
        if (check == Check::Free) {
            for (size_t i = 0; i < list.size(); i += 3)
                conn->execute("UPDATE LOCKMANAGER SET LOCKSTATUS = 'L', USERID = ? WHERE TABLENAME = ?",
                              {Variant(connectionRegistry().user), Variant(list.substr(i, 3))});
            tx->commit();
            return true;
        }
    }
    if (check == Check::Unknown)
        showMessageBox("Unable to identity table name for locking purpose.  Contact your administrator.", "Lock Tables",
                       MsgButtons::OK, MsgIcon::Stop);
    else
        showMessageBox(busy, "Lock Tables", MsgButtons::OK, MsgIcon::Information);
    return false;
}

bool VexConnection::TablesUnlocked(std::string& TablesToUnlock)
{
    std::string list;
    try {
        list = trimmedTableList(TablesToUnlock);
        if (!validTableList(list)) {
            showMessageBox(kBadTableList, "Unlock Tables", MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
    } catch (...) {
        rethrowAs(-2147220497, "VexObjects.VexConnection.TablesUnlocked");
    }
    auto conn = registry();
    std::optional<Transaction> tx;
    if (!openLockManager(*conn, tx))
        return false;
    requireLockManagerRows(*conn);
    for (size_t i = 0; i < list.size(); i += 3) {
        // A code without a row fails as a release of no current row does;
        // the tables of the codes before it are released all the same (each
        // release stands on its own), so they are committed first.
        if (conn->execute("UPDATE LOCKMANAGER SET LOCKSTATUS = 'U', USERID = '' WHERE TABLENAME = ?",
                          {Variant(list.substr(i, 3))}) == 0) {
            tx->commit();
            throw noCurrentRow();
        }
    }
    tx->commit();
    return true;
}

} // namespace quarnel
