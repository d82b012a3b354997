#include "InProcessStore.h"

#include "ComError.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::shell {

namespace {

constexpr int32_t kAbsRefIdColumn = 5955;
constexpr int32_t kAbsRefIdWidth = 10;

// The status record is the first row a plain query of AbsStatus returns.
constexpr const char* kFirstStatusRow = "(SELECT rowid FROM AbsStatus LIMIT 1)";
// The row of an abstract that the program opens: the first with that number.
constexpr const char* kFirstAbstractRow = "(SELECT rowid FROM tblProcessHeld WHERE AbsRefID = ? LIMIT 1)";

Variant statusValue(Connection& db, const std::string& column)
{
    return db.scalar("SELECT " + column + " FROM AbsStatus WHERE rowid = " + kFirstStatusRow);
}

bool hasStatusRow(Connection& db) { return !db.scalar("SELECT 1 FROM AbsStatus LIMIT 1").isEmpty(); }

void writeStatus(Connection& db, const std::string& column, const Variant& value)
{
    db.execute("UPDATE AbsStatus SET " + column + " = ? WHERE rowid = " + kFirstStatusRow, {value});
}

int16_t count16(Connection& db, const std::string& sql, const std::vector<Variant>& params = {})
{
    return vb::CInt(db.scalar(sql, params));
}

Connection& open(const std::shared_ptr<Connection>& c)
{
    if (!c)
        throw ComError(dberr::ObjectClosed, "InProcessStore", "Operation is not allowed when the object is closed.");
    return *c;
}

} // namespace

int32_t absRefIdOfRecord(const std::string& record)
{
    return vb::CLng(Variant(vb::Mid(record, kAbsRefIdColumn, kAbsRefIdWidth)));
}

bool InProcessStore::IsInProcessEmpty()
{
    return open(s_.gInProcessDB).scalar("SELECT 1 FROM tblProcessHeld LIMIT 1").isEmpty();
}

int32_t InProcessStore::getNoOfInProcessAbstracts()
{
    return ReportedCall(kDbModule, "getNoOfInProcessAbstracts",
                        "Error in getting number of in process abstracts.", [&] {
        return vb::CLng(open(s_.gInProcessDB).scalar("SELECT count(*) FROM tblProcessHeld"));
    });
}

std::string InProcessStore::pullAbstract(int32_t absRefId)
{
    return ReportedCall(kDbModule, "pullAbstract", "Error in getting abstract .", [&] {
        const Variant v = open(s_.gInProcessDB)
                              .scalar("SELECT Abstract FROM tblProcessHeld WHERE rowid = " +
                                          std::string(kFirstAbstractRow),
                                      {Variant(absRefId)});
        return v.isEmpty() || v.isNull() ? std::string() : vb::CStr(v);
    });
}

void InProcessStore::RemoveAbstract(int32_t absRefId)
{
    ReportedCall(kSystemModule, "RemoveAbstract", "Error in Removing the abstract", [&] {
        open(s_.gInProcessDB).execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(absRefId)});
    });
}

void InProcessStore::UpdateEditResult(int32_t absRefId, int16_t errorCount)
{
    ReportedCall(kSystemModule, "UpdateEditResult", "Error in updating errors of Erring Abstracts", [&] {
        open(s_.gInProcessDB)
            .execute("UPDATE tblProcessHeld SET EditsError = ? WHERE rowid = " + std::string(kFirstAbstractRow),
                     {Variant(errorCount), Variant(absRefId)});
    });
}

void InProcessStore::UpdateMarkedEditResult(int32_t absRefId, int16_t errorCount)
{
    ReportedCall(kSystemModule, "UpdateEditResult", "Error in updating errors of Erring Abstracts", [&] {
        open(s_.gInProcessDB)
            .execute("UPDATE tblProcessHeld SET EditsError = 0, PrevEditsError = ? WHERE rowid = " +
                         std::string(kFirstAbstractRow),
                     {Variant(errorCount), Variant(absRefId)});
    });
}

void InProcessStore::UpdateDataRecord(const NAACCRLayout& layout, int16_t fieldIndex, std::string& value)
{
    // Before the trap: a bad record number or field index goes to the caller.
    const int32_t absRefId = absRefIdOfRecord(s_.gCurrentRecord);
    const int32_t start = layout.FieldStart(fieldIndex);
    const int32_t length = layout.FieldLength(fieldIndex);
    if (value.empty())
        value.assign(static_cast<size_t>(std::max(0, length)), ' ');
    std::string& record = s_.gCurrentRecord;
    if (start >= 1 && static_cast<size_t>(start) <= record.size()) {
        // The field's columns take the whole value cut or blank-filled to the
        // field's length: a shorter value must not leave the old tail behind.
        std::string cell = value;
        cell.resize(static_cast<size_t>(std::max(0, length)), ' ');
        const size_t from = static_cast<size_t>(start - 1);
        const size_t n = std::min(cell.size(), record.size() - from);
        record.replace(from, n, cell, 0, n);
    }

    ReportedCall(kSystemModule, "UpdateDataRecord", "Error in updating the abstract in the in-process database.", [&] {
        open(s_.gInProcessDB)
            .execute("UPDATE tblProcessHeld SET Abstract = ? WHERE rowid = " + std::string(kFirstAbstractRow),
                     {Variant(record), Variant(absRefId)});
    });
}

bool InProcessStore::GetAbstractsStatus()
{
    return ReportedCall(kSystemModule, "GetAbstractsStatus", "Error in getting status", [&] {
        Connection& db = open(s_.gInProcessDB);
        if (!hasStatusRow(db))
            return false;
        const Variant sortField = statusValue(db, "SortField");
        s_.gSortField = sortField.isNull() || sortField.isEmpty() ? std::string() : vb::CStr(sortField);
        return vb::CBool(statusValue(db, "held"));
    });
}

void InProcessStore::SaveAbstractsStatus(bool held)
{
    ReportedCall(kAppModule, "SaveAbstractsStatus", "Error in saving abstract status", [&] {
        Connection& db = open(s_.gInProcessDB);
        if (!hasStatusRow(db))
            throw ComError(dberr::NoCurrentRecord, "SaveAbstractsStatus",
                           "The in-process database has no status row (AbsStatus is empty).");
        writeStatus(db, "held", Variant(held));
        s_.gHeldMode = held;
    });
}

int32_t InProcessStore::GetActiveBundleID()
{
    return ReportedCall(kSystemModule, "GetActiveBundleID", "Error in getting active bundle id", [&] {
        const Variant v = statusValue(open(s_.gInProcessDB), "ActiveBundleId");
        return v.isEmpty() || v.isNull() ? 0 : vb::CLng(v);
    });
}

void InProcessStore::SaveActiveBundleID(int32_t bundleId)
{
    ReportedCall(kAppModule, "SaveActiveBundleID", "Error saving active bundle id",
            [&] { writeStatus(open(s_.gInProcessDB), "ActiveBundleId", Variant(bundleId)); });
}

bool InProcessStore::GetReleasedStatus()
{
    return ReportedCall(kAppModule, "GetReleasedStatus", "Error in getting released status", [&] {
        const Variant v = statusValue(open(s_.gInProcessDB), "Released");
        return !v.isEmpty() && !v.isNull() && vb::CBool(v);
    });
}

void InProcessStore::SaveReleasedStatus(bool released)
{
    ReportedCall(kAppModule, "SaveReleasedStatus", "Error in saving released status",
            [&] { writeStatus(open(s_.gInProcessDB), "Released", Variant(released)); });
}

int16_t InProcessStore::GetTextEditingOption()
{
    return ReportedCall(kDbModule, "GetTextEditingOption", "Error in getting text editing option", [&] {
        const Variant v = statusValue(open(s_.gInProcessDB), "TextEdit");
        return v.isEmpty() || v.isNull() ? int16_t{0} : vb::CInt(v);
    });
}

void InProcessStore::SetTextEditingOption()
{
    ReportedCall(kDbModule, "SetTextEditingOption", "Error in saving text editing option",
            [&] { writeStatus(open(s_.gInProcessDB), "TextEdit", Variant(s_.gTextEditMode)); });
}

void InProcessStore::SetDisTabStatus(DispositionPanel& panel)
{
    ReportedCall(kDbModule, "SetDisTabStatus", "Error in Transferring abstracts in InProcessDb.", [&] {
        Connection& inProcess = open(s_.gInProcessDB);
        const char* setAside = "SELECT count(*) FROM tblProcessHeldTemp WHERE Status = ?";
        const int16_t held = count16(inProcess, setAside, {Variant(std::string("H"))});
        const int16_t rejected = count16(inProcess, setAside, {Variant(std::string("R"))});
        const int16_t inProcessCount = count16(inProcess, "SELECT count(*) FROM tblProcessHeld");
        const int16_t released =
            count16(open(s_.gEditDB), "SELECT count(DISTINCT AbsRefID) FROM ImportEditResult WHERE Disposition = ?",
                    {Variant(std::string("Release"))});

        panel.setTxtCount(0, std::to_string(held));
        panel.setTxtCount(1, std::to_string(released));
        panel.setTxtCount(2, std::to_string(rejected));
        panel.setTxtInpro(std::to_string(inProcessCount));

        panel.setButtonEnabled(DispositionButton::Command3, true);
        panel.setButtonEnabled(DispositionButton::Command4, true);
        panel.setButtonEnabled(DispositionButton::Command5, true);
        if (panel.txtCount(0) == "0")
            panel.setButtonEnabled(DispositionButton::Command3, false);
        if (panel.txtCount(1) == "0")
            panel.setButtonEnabled(DispositionButton::Command5, false);
        if (panel.txtCount(2) == "0")
            panel.setButtonEnabled(DispositionButton::Command4, false);

        panel.setButtonEnabled(DispositionButton::cmdAbort, true);
        if (GetReleasedStatus() || s_.gHeldMode)
            panel.setButtonEnabled(DispositionButton::cmdAbort, false);
    });
}

} // namespace quarnel::shell
