/*
 * Runs the session's operations on the user's in-process store: abstracts, their error counts and
 * the status record. Each method builds a table gate on the current connection, does its work and,
 * except for the emptiness check, runs inside ReportedCall, which names the procedure and message
 * for the error box. Status readers turn empty or null columns into plain defaults. Some methods
 * also keep the shared in-process state in step with the database, while others leave that to
 * their caller.
 */
#include "InProcessStore.h"

#include "ComError.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "InProcessTables.h"
#include "StoredFailures.h"
#include "InProcessState.h"
#include "SessionStores.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "ReferenceNumber.h"
#include "VbHelpers.h"

#include <algorithm>

namespace quarnel::shell {

namespace {

using inprocess::StatusField;

// Turns a missing connection into a ComError that is reported like other database failures, where
// using the null pointer would be undefined. It does not test whether an existing connection is
// open.
Connection& open(const std::shared_ptr<Connection>& c)
{
    if (!c)
        throw ComError(dberr::ObjectClosed, "InProcessStore", "Operation is not allowed when the object is closed.");
    return *c;
}

// Built anew for each operation, so a connection replaced in the session's stores is used from the
// next call on.
inprocess::InProcessTables store(const std::shared_ptr<Connection>& c) { return inprocess::InProcessTables(open(c)); }

} // namespace

bool InProcessStore::IsInProcessEmpty()
{
    return store(stores_.gInProcessDB).isEmpty();
}

int32_t InProcessStore::getNoOfInProcessAbstracts()
{
    return ReportedCall(kDbModule, "getNoOfInProcessAbstracts",
                        "Error in getting number of in process abstracts.", [&] {
        return store(stores_.gInProcessDB).count();
    });
}

std::string InProcessStore::pullAbstract(int32_t absRefId)
{
    return ReportedCall(kDbModule, "pullAbstract", "Error in getting abstract .", [&] {
        const Variant v = store(stores_.gInProcessDB).abstractText(absRefId);
        // An empty or null value becomes "" before vb::CStr is reached, so a caller cannot tell a
        // missing text from an empty one.
        return v.isEmpty() || v.isNull() ? std::string() : vb::CStr(v);
    });
}

void InProcessStore::RemoveAbstract(int32_t absRefId)
{
    ReportedCall(kSystemModule, "RemoveAbstract", "Error in Removing the abstract", [&] {
        store(stores_.gInProcessDB).remove(absRefId);
    });
}

void InProcessStore::UpdateEditResult(int32_t absRefId, int16_t errorCount)
{
    ReportedCall(kSystemModule, "UpdateEditResult", "Error in updating errors of Erring Abstracts", [&] {
        store(stores_.gInProcessDB).setErrorCount(absRefId, errorCount);
    });
}

// Reports under the same procedure name and message as UpdateEditResult, so an error box with that
// name can come from either method.
void InProcessStore::UpdateMarkedEditResult(int32_t absRefId, int16_t errorCount)
{
    ReportedCall(kSystemModule, "UpdateEditResult", "Error in updating errors of Erring Abstracts", [&] {
        store(stores_.gInProcessDB).setMarkedErrorCount(absRefId, errorCount);
    });
}

// Changes the record in memory first, then stores the whole record, not just the field. The
// reference number is taken before the change, so the row written is the one the record named on
// entry, even if the field overlaps that number.
void InProcessStore::UpdateDataRecord(const NAACCRLayout& layout, int16_t fieldIndex, std::string& value)
{
    // Before the trap: a bad record number or field index goes to the caller.
    const int32_t absRefId = inprocess::referenceNumberOf(state_.gCurrentRecord);
    const int32_t start = layout.FieldStart(fieldIndex);
    const int32_t length = layout.FieldLength(fieldIndex);
    // The blanks go back to the caller through the reference; a negative length counts as 0.
    if (value.empty())
        value.assign(static_cast<size_t>(std::max(0, length)), ' ');
    std::string& record = state_.gCurrentRecord;
    // Field starts count from 1. A start outside the record skips the change, and the record is
    // stored as it was.
    if (start >= 1 && static_cast<size_t>(start) <= record.size()) {
        // The field's columns take the whole value cut or blank-filled to the
        // field's length: a shorter value must not leave the old tail behind.
        std::string cell = value;
        // With start 5, length 3 and value "A", the cell is "A" and two blanks and replaces
        // indexes 4 to 6. In a record of only 6 characters just two of them are written, so the
        // record never changes its length.
        cell.resize(static_cast<size_t>(std::max(0, length)), ' ');
        const size_t from = static_cast<size_t>(start - 1);
        const size_t n = std::min(cell.size(), record.size() - from);
        record.replace(from, n, cell, 0, n);
    }

    ReportedCall(kSystemModule, "UpdateDataRecord", "Error in updating the abstract in the in-process database.", [&] {
        store(stores_.gInProcessDB).writeAbstract(absRefId, record);
    });
}

// Returns the held flag and, as a side effect, loads gSortField. It does not set gHeldMode, and
// without a status row gSortField keeps its former value.
bool InProcessStore::GetAbstractsStatus()
{
    return ReportedCall(kSystemModule, "GetAbstractsStatus", "Error in getting status", [&] {
        inprocess::InProcessTables db = store(stores_.gInProcessDB);
        if (!db.hasStatusRow())
            return false;
        const Variant sortField = db.status(StatusField::SortField);
        state_.gSortField = sortField.isNull() || sortField.isEmpty() ? std::string() : vb::CStr(sortField);
        return vb::CBool(db.status(StatusField::Held));
    });
}

void InProcessStore::SaveAbstractsStatus(bool held)
{
    ReportedCall(kAppModule, "SaveAbstractsStatus", "Error in saving abstract status", [&] {
        inprocess::InProcessTables db = store(stores_.gInProcessDB);
        // Writing a status without a row would change nothing and raise nothing, so the missing
        // row is made a failure here.
        if (!db.hasStatusRow())
            throw ComError(dberr::NoCurrentRecord, "SaveAbstractsStatus",
                           "The in-process database has no status row (AbsStatus is empty).");
        db.setStatus(StatusField::Held, Variant(held));
        // Set only after the write went through, so a failed save leaves the old mode in memory.
        state_.gHeldMode = held;
    });
}

int32_t InProcessStore::GetActiveBundleID()
{
    return ReportedCall(kSystemModule, "GetActiveBundleID", "Error in getting active bundle id", [&] {
        const Variant v = store(stores_.gInProcessDB).status(StatusField::ActiveBundleId);
        // An id never stored reads as 0, the same as a stored 0.
        return v.isEmpty() || v.isNull() ? 0 : vb::CLng(v);
    });
}

void InProcessStore::SaveActiveBundleID(int32_t bundleId)
{
    ReportedCall(kAppModule, "SaveActiveBundleID", "Error saving active bundle id",
            [&] { store(stores_.gInProcessDB).setStatus(StatusField::ActiveBundleId, Variant(bundleId)); });
}

bool InProcessStore::GetReleasedStatus()
{
    return ReportedCall(kAppModule, "GetReleasedStatus", "Error in getting released status", [&] {
        const Variant v = store(stores_.gInProcessDB).status(StatusField::Released);
        // The empty and null tests come first, so vb::CBool sees real values only.
        return !v.isEmpty() && !v.isNull() && vb::CBool(v);
    });
}

void InProcessStore::SaveReleasedStatus(bool released)
{
    ReportedCall(kAppModule, "SaveReleasedStatus", "Error in saving released status",
            [&] { store(stores_.gInProcessDB).setStatus(StatusField::Released, Variant(released)); });
}

// Hands the option back without touching gTextEditMode; a caller that wants it in the state must
// assign it.
int16_t InProcessStore::GetTextEditingOption()
{
    return ReportedCall(kDbModule, "GetTextEditingOption", "Error in getting text editing option", [&] {
        const Variant v = store(stores_.gInProcessDB).status(StatusField::TextEdit);
        return v.isEmpty() || v.isNull() ? int16_t{0} : vb::CInt(v);
    });
}

// Takes no argument: what is saved is gTextEditMode, which must be set before the call.
void InProcessStore::SetTextEditingOption()
{
    ReportedCall(kDbModule, "SetTextEditingOption", "Error in saving text editing option",
            [&] { store(stores_.gInProcessDB).setStatus(StatusField::TextEdit, Variant(state_.gTextEditMode)); });
}

} // namespace quarnel::shell
