#pragma once

#include <string>

// A layer under SQLite for the crash and storage-failure tests: a VFS that
// wraps the default one and counts the calls that change a file (xWrite,
// xSync, xTruncate on an open file, xDelete of a file) per database: the
// tracking file, the in-process store and the edits database, each with its
// rollback journal or write-ahead log. At the n-th counted call it can kill
// the process (SIGKILL, inside a commit as much as between two) or fail the
// call as a failing disk does (an I/O error, or a full disk). Registered in
// test programs only; the program itself never sees it.
namespace quarnel::test {

// The databases whose calls count (a mask).
enum DbFiles : unsigned {
    kTrackingFile = 1,    // Tracking.mdb and its journal
    kInProcessFile = 2,   // the user's Inproces.mdb, its journal, log and shared memory
    kEditsFile = 4,       // QuarnEdits.mdb and its journal
    kOtherFiles = 8,      // any other file SQLite writes (the control database, temporary files)
    kAllFiles = 15,
};

// The calls that count (a mask).
enum FileOps : unsigned {
    kWrite = 1,
    kSync = 2,
    kTruncate = 4,
    kDelete = 8,
    kAllOps = 15,
};

enum class Fault {
    None,       // count only
    Kill,       // SIGKILL at the call, before it reaches the disk
    IoError,    // the call fails with SQLITE_IOERR_* and does nothing
    DiskFull,   // a write fails with SQLITE_FULL (other calls go through)
};

struct FaultPlan {
    unsigned files = kAllFiles;
    unsigned ops = kAllOps;
    long at = 0;          // the counted call (1-based) the fault strikes; 0: none
    Fault fault = Fault::None;
    bool sticky = false;  // every counted call from `at` on fails (a disk that stays full)
};

// Makes the layer SQLite's default VFS; once per process, connections opened
// afterwards go through it. Nothing is counted until a plan is armed.
void installFaultVfs();

// Arms `plan` and sets the count to 0.
void armFaults(const FaultPlan& plan);
// Stops counting and failing.
void disarmFaults();
// Calls counted since the plan was armed.
long faultCalls();
// How many calls failed since the plan was armed.
long faultsStruck();
// The last counted call, as "write Tracking.mdb-journal" (for messages).
std::string lastFaultCall();

} // namespace quarnel::test
