/*
 * Puts a thin VFS in front of SQLite's default one. Opening a file builds a wrapper around the
 * real file, and SQLite then calls the wrapper's method table, which forwards each call to the
 * file underneath. Writes, truncations, syncs and deletions first go through strikes(), which
 * counts them against the armed plan and decides whether the real call is made. The plan, the
 * counters and the real VFS sit in one process-wide State, so installation must come before a
 * connection is opened, and arming starts a new count.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace quarnel::test {

namespace {

// `real` doubles as the mark that the layer is installed. `calls` counts what the plan's masks let
// through, `struck` just those that were made to fail, so struck never exceeds calls.
struct State {
    sqlite3_vfs* real = nullptr;
    FaultPlan plan;
    bool armed = false;
    long calls = 0;
    long struck = 0;
    std::string last;
};

State& state()
{
    static State s;
    return s;
}

// The database a file belongs to, by its name without the suffix of a
// journal, log or shared-memory file.
unsigned fileKind(const char* path)
{
    // SQLite opens its temporary files without a name.
    if (!path)
        return kOtherFiles;
    std::string name = path;
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    // The suffix goes before the name is compared, so "/x/Tracking.mdb-journal" becomes
    // "Tracking.mdb", then "tracking.mdb", and counts as the tracking file. It is matched in lower
    // case, as SQLite appends it. The length test keeps the subtraction from wrapping below zero
    // on short names.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (name.size() > std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos,
                                                              suffix) == 0) {
            name.resize(name.size() - std::strlen(suffix));
            break;
        }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "tracking.mdb")
        return kTrackingFile;
    if (name == "inproces.mdb")
        return kInProcessFile;
    if (name == "quarnedits.mdb")
        return kEditsFile;
    return kOtherFiles;
}

std::string baseName(const char* path)
{
    if (!path)
        return "(temporary file)";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Counts the call; true when it is to fail (the process is killed here when
// the plan says so).
bool strikes(unsigned kind, FileOps op, const char* opName, const char* path)
{
    State& s = state();
    // The kinds and calls are single bits, so one AND tells whether the plan covers them. A call
    // outside either mask leaves the count and the last call as they were.
    if (!s.armed || !(s.plan.files & kind) || !(s.plan.ops & op))
        return false;
    // Counted before the fault is weighed, so a run with Fault::None gives the number of points a
    // later run can strike at.
    const long n = ++s.calls;
    s.last = std::string(opName) + " " + baseName(path);
    // With `at` = 3, calls 1 and 2 go through and call 3 is struck; call 4 goes through again
    // unless the plan is sticky.
    if (s.plan.fault == Fault::None || s.plan.at < 1 || n < s.plan.at || (n > s.plan.at && !s.plan.sticky))
        return false;
    // The real call has not been made yet, so the files hold what the calls before this one left.
    // SIGKILL cannot be caught: no destructor or SQLite rollback runs, and recovery is left to the
    // next process that opens the database.
    if (s.plan.fault == Fault::Kill)
        std::raise(SIGKILL);
    // The skipped call has used up its number: if `at` falls on a sync and the plan is not sticky,
    // nothing fails. Limiting `ops` to kWrite makes `at` count writes alone.
    if (s.plan.fault == Fault::DiskFull && op != kWrite)
        return false;
    ++s.struck;
    return true;
}

// `base` must stay the first member: SQLite knows the file by a sqlite3_file pointer, which
// fileOf() casts back to this struct. `real` points at the memory right behind the struct, within
// the same block that SQLite allocated, so it is never freed on its own.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
    unsigned kind;
    const char* path;   // SQLite keeps the name alive while the file is open
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }
FaultFile* fileOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }

int xClose(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    // SQLite takes a file without methods as one that is not open.
    f->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    // Reads are forwarded uncounted, as are locks, sizes and shared memory, so the number of a
    // strike does not depend on them.
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    // The real write is skipped altogether, so a struck write leaves no partial data behind.
    if (strikes(fileOf(f)->kind, kWrite, "write", fileOf(f)->path))
        return state().plan.fault == Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    // A full disk strikes writes alone, so a truncation that gets here was struck by an I/O error.
    if (strikes(fileOf(f)->kind, kTruncate, "truncate", fileOf(f)->path))
        return SQLITE_IOERR_TRUNCATE;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int xSync(sqlite3_file* f, int flags)
{
    if (strikes(fileOf(f)->kind, kSync, "sync", fileOf(f)->path))
        return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

// One method table per version the real file may have, so that SQLite asks
// the layer only for what the file underneath can do.
const sqlite3_io_methods* methodsFor(int version)
{
    // Static because SQLite keeps the pointer in each open file. The tables are filled on the
    // first open and not changed afterwards.
    static sqlite3_io_methods tables[3];
    static bool made = false;
    if (!made) {
        for (int v = 1; v <= 3; ++v) {
            sqlite3_io_methods& m = tables[v - 1];
            m = sqlite3_io_methods{};
            m.iVersion = v;
            m.xClose = xClose;
            m.xRead = xRead;
            m.xWrite = xWrite;
            m.xTruncate = xTruncate;
            m.xSync = xSync;
            m.xFileSize = xFileSize;
            m.xLock = xLock;
            m.xUnlock = xUnlock;
            m.xCheckReservedLock = xCheckReservedLock;
            m.xFileControl = xFileControl;
            m.xSectorSize = xSectorSize;
            m.xDeviceCharacteristics = xDeviceCharacteristics;
            // The fields of later versions stay null in the lower tables; SQLite looks at iVersion
            // before it uses them.
            if (v >= 2) {
                m.xShmMap = xShmMap;
                m.xShmLock = xShmLock;
                m.xShmBarrier = xShmBarrier;
                m.xShmUnmap = xShmUnmap;
            }
            if (v >= 3) {
                m.xFetch = xFetch;
                m.xUnfetch = xUnfetch;
            }
        }
        made = true;
    }
    // A real file of version 2 gets tables[1], with shared memory but no xFetch; one of version 4
    // is held to tables[2], the newest known here.
    return &tables[std::clamp(version, 1, 3) - 1];
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    FaultFile* f = fileOf(file);
    // The real file's space begins just after the wrapper; szOsFile, set in installFaultVfs(),
    // reserves it.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->kind = fileKind(name);
    f->path = name;
    // Cleared first, so that an open that fails early leaves a file SQLite will not try to close.
    f->base.pMethods = nullptr;
    sqlite3_vfs* real = state().real;
    const int rc = real->xOpen(real, name, f->real, flags, outFlags);
    // This goes by the real file's methods and not by `rc`: SQLite calls xClose even after a
    // failed open if methods are set, and the real file must then get its close.
    if (f->real->pMethods)
        f->base.pMethods = methodsFor(f->real->pMethods->iVersion);
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    // A deletion has no open file to ask, so the kind is worked out from the name. In SQLite's
    // default journal mode, deleting the journal is what commits a transaction, so a strike here
    // falls right on the commit.
    if (strikes(fileKind(name), kDelete, "delete", name))
        return SQLITE_IOERR_DELETE;
    // The real VFS is passed to its own function in place of the wrapper, since it may read its
    // private data from that argument.
    return state().real->xDelete(state().real, name, syncDir);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return state().real->xAccess(state().real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return state().real->xFullPathname(state().real, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return state().real->xDlOpen(state().real, name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { state().real->xDlError(state().real, n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return state().real->xDlSym(state().real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) { state().real->xDlClose(state().real, handle); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return state().real->xRandomness(state().real, n, out); }
int vfsSleep(sqlite3_vfs*, int micro) { return state().real->xSleep(state().real, micro); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return state().real->xCurrentTime(state().real, out); }
int vfsGetLastError(sqlite3_vfs*, int n, char* out) { return state().real->xGetLastError(state().real, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return state().real->xCurrentTimeInt64(state().real, out);
}
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p)
{
    return state().real->xSetSystemCall(state().real, name, p);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name)
{
    return state().real->xGetSystemCall(state().real, name);
}
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name)
{
    return state().real->xNextSystemCall(state().real, name);
}

} // namespace

void installFaultVfs()
{
    // Static, since SQLite keeps the pointer for as long as the VFS is registered.
    static sqlite3_vfs vfs;
    State& s = state();
    if (s.real)
        return;
    sqlite3_initialize();
    // Must be looked up before the registration below: afterwards the default is this layer, which
    // would then forward to itself without end.
    s.real = sqlite3_vfs_find(nullptr);
    if (!s.real)
        throw std::runtime_error("SQLite has no default VFS");
    vfs = sqlite3_vfs{};
    // Claims no more than the real VFS offers, so SQLite does not ask for functions that have
    // nothing underneath.
    vfs.iVersion = std::min(s.real->iVersion, 3);
    // SQLite allocates this many bytes for each file: the wrapper, then the real file that
    // vfsOpen() places behind it.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + s.real->szOsFile;
    vfs.mxPathname = s.real->mxPathname;
    vfs.zName = "quarnel-faults";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    if (vfs.iVersion >= 3) {
        vfs.xSetSystemCall = vfsSetSystemCall;
        vfs.xGetSystemCall = vfsGetSystemCall;
        vfs.xNextSystemCall = vfsNextSystemCall;
    }
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK)
        throw std::runtime_error("the fault-injecting VFS could not be registered");
}

void armFaults(const FaultPlan& plan)
{
    installFaultVfs();
    State& s = state();
    // The plan is copied, so the caller may change or drop its own. Arming again replaces the
    // former plan and its counts.
    s.plan = plan;
    s.calls = 0;
    s.struck = 0;
    s.last.clear();
    s.armed = true;
}

// The counts and the last call stay readable until the next arming.
void disarmFaults() { state().armed = false; }
long faultCalls() { return state().calls; }
long faultsStruck() { return state().struck; }
std::string lastFaultCall() { return state().last; }

} // namespace quarnel::test
