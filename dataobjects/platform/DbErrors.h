#pragma once

#include <cstdint>

// Error numbers raised by Connection and Recordset. They follow the numbers
// the desktop database interface used, so that callers that test for one
// (a lock conflict to retry, the lock table's 3254) keep working.
namespace quarnel::dberr {

enum : int32_t {
    // Unspecified provider failure; also a file that cannot be opened.
    ProviderFailure = static_cast<int32_t>(0x80004005u),
    // The statement text is not valid, or names a table or column that does not exist.
    CommandError = static_cast<int32_t>(0x80040E14u),
    // A constraint (unique key, not null) refused the write.
    IntegrityViolation = static_cast<int32_t>(0x80040E2Fu),
    // Another connection holds a lock (the database was busy for the whole
    // command time-out). Callers may retry; every retry loop is bounded.
    Locked = 3218,
    // The lock table could not be opened because another user holds it.
    LockTableBusy = 3254,
    // EOF or BOF is true, or the current row has been deleted.
    NoCurrentRecord = 3021,
    // Arguments are of the wrong type, out of range or in conflict.
    BadArguments = 3001,
    // The operation is not allowed in this context (e.g. write to a read-only set).
    NotAllowed = 3219,
    // The operation is not supported (e.g. an update whose row cannot be identified).
    NotSupported = 3251,
    // The field named or numbered is not in the record set.
    ItemNotFound = 3265,
    // The object is open, and the operation needs it closed.
    ObjectOpen = 3705,
    // The object is closed, and the operation needs it open.
    ObjectClosed = 3704,
    // The file is damaged, or is not a database at all.
    Damaged = 3049,
    // The row to update or delete is no longer there.
    RowNotFound = static_cast<int32_t>(0x80040E38u),
};

} // namespace quarnel::dberr
