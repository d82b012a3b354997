// Abstract registration: a bundle of 10,000 abstracts registered, stamped
// and transferred by QuarnEngine::RegisterAbstracts, beside raw SQLite
// inserts of the same rows (registration rows, three events per abstract and
// the in-process rows) in one transaction. The figure that counts is
// RegisterAbstracts' time over RawInserts' time (counter "x_raw"; aim: at
// most 3). RegisterAbstracts100k registers 100,000 abstracts in a child
// process and reports that process's peak memory (counter "peak_MB"; aim:
// under 200).
// bench-links: quarnobjects quarnel_setup

#include "BenchTiming.h"
#include "ControlDatabase.h"
#include "ConnectionRegistry.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "QuarnEngine.h"
#include "SqlStatement.h"
#include "VexDataSets.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// The schema scripts are read from the source tree at run time, so the benchmark needs that tree
// in the place it was built from.
const fs::path kSetup = fs::path(QUARNEL_SOURCE_DIR) / "setup";

// Reads the bytes as they are. An unreadable file ends the run, so no figure is ever taken on a
// database that lacks its schema.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        std::abort();
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Works through a connection of its own, which creates the file when it is absent and is closed
// again before the measured code opens the same file.
void runScript(const fs::path& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", db.c_str(), sqlite3_errmsg(h));
        std::abort();
    }
    sqlite3_close(h);
}

std::shared_ptr<Connection> open(const fs::path& file)
{
    auto c = Connection::create();
    c->open(quarnel::connectionStringFor(file.string()), "", "");
    return c;
}

// A folder with a control database (made once), fresh tracking and
// in-process databases, and a bundle of `count` records with CR LF.
class Workspace {
public:
    // The process id in the folder's name keeps processes apart, also the forked child of
    // RegisterAbstracts100k; what an earlier process with the same id left is removed first. The
    // layout must be there before writeBundle, which asks it for the fields' columns.
    explicit Workspace(int32_t count) : root_(fs::temp_directory_path() / ("quarnel-bench-" + std::to_string(::getpid())))
    {
        fs::remove_all(root_);
        fs::create_directories(root_);
        setup::createControlDatabase(root_ / "Control.mdb", setup::FieldDescription::version10());
        control_ = open(root_ / "Control.mdb");
        connectionRegistry().setSlot(ConnectionRegistry::Control, control_);
        layout_ = VexDataSets().GetNAACCRLayout(-1, "ColumnStart");
        writeBundle(count);
    }
    // The registry and the member let go of the control database before its folder is deleted.
    ~Workspace()
    {
        connectionRegistry() = ConnectionRegistry{};
        control_.reset();
        fs::remove_all(root_);
    }

    // Called at the start of each pass, outside the timed part, so that no pass meets the rows of
    // the one before. Connections to the two files must be closed by then: registerOnce's go with
    // its locals, and rawInsertsOnce closes its own.
    void freshDatabases()
    {
        fs::remove(tracking());
        fs::remove(inProcess());
        // The seed follows the schema because it fills tables that the schema makes.
        runScript(tracking(), readAll(kSetup / "tracking-schema.sql") + readAll(kSetup / "tracking-seed.sql"));
        runScript(inProcess(), readAll(kSetup / "inprocess-schema.sql"));
    }

    fs::path tracking() const { return root_ / "Tracking.mdb"; }
    fs::path inProcess() const { return root_ / "inproces.mdb"; }
    fs::path bundle() const { return root_ / "bundle.txt"; }
    const std::shared_ptr<NAACCRLayout>& layout() const { return layout_; }
    const std::string& record() const { return record_; }

private:
    // Builds one record and writes it `count` times, so the abstracts are all alike. A line takes
    // 6694 + 2 = 6696 bytes, which makes 66,960,000 bytes for 10,000 abstracts.
    void writeBundle(int32_t count)
    {
        record_.assign(6694, ' ');
        record_[0] = 'A';
        record_[18] = 'A';
        auto put = [&](const char* field, const std::string& value) {
            const int16_t i = layout_->FieldIndex(field);
            // Columns count from 1 and the string from 0: a field that starts at column 19 goes to
            // index 18. As many blanks are replaced as the value has characters, so the record
            // keeps its length and the later fields their columns.
            record_.replace(static_cast<size_t>(layout_->FieldStart(i) - 1), value.size(), value);
        };
        put("LastName", "LINDQVIST");
        put("FirstName", "MARTA");
        put("BirthDate", "06011944");
        put("DxDate", "03152001");
        put("RepHosp", "0000047110");
        put("FupUnusual", "00");
        std::ofstream out(bundle(), std::ios::binary);
        for (int32_t i = 0; i < count; ++i)
            out << record_ << "\r\n";
    }

    fs::path root_;
    std::shared_ptr<Connection> control_;
    std::shared_ptr<NAACCRLayout> layout_;
    std::string record_;
};

// Registers the workspace's bundle on fresh databases; returns seconds spent
// in RegisterAbstracts alone.
[[noreturn]] void failWith(const ScriptedMessageBox& boxes, const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    // The boxes were only recorded, not displayed, so their texts are printed here to show why the
    // engine refused.
    for (const MessageBoxRequest& box : boxes.shown())
        std::fprintf(stderr, "%s\n", box.text.c_str());
    std::abort();
}

double registerOnce(Workspace& w, int32_t commitEvery = 0)
{
    ScriptedMessageBox boxes;
    w.freshDatabases();
    QuarnEngine engine;
    engine.setTrackDB(open(w.tracking()));
    // The user's store as the login opens it: a write-ahead log synced at
    // every commit, a large page cache, reads through a memory map.
    auto inProcess = open(w.inProcess());
    // These settings are made before the engine gets the connection. A negative cache size counts
    // in KiB, so -65536 is 64 MiB; the memory map is 256 MiB.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-65536",
                               "PRAGMA mmap_size=268435456"})
        inProcess->execute(pragma);
    engine.setInProcessDB(inProcess);
    engine.setRecordLayout(w.layout());
    engine.setUser("DEM");
    // 0 leaves the engine's own batch size in force.
    if (commitEvery > 0)
        engine.setCommitEvery(commitEvery);
    auto b = engine.CreateBundle(w.bundle().string());
    b->setReceivedDate("12012026");
    // RegisterBundle is not tried on a bundle whose status is other than 0. Both steps come before
    // the clock starts, so they are not in the figure.
    if (b->Status() != 0 || !engine.RegisterBundle("DEM"))
        failWith(boxes, "the bundle was not taken in: " + engine.FailureReason());
    const auto start = std::chrono::steady_clock::now();
    if (!engine.RegisterAbstracts(false))
        failWith(boxes, "registration failed");
    // The time is taken before the locals are destroyed, so closing the engine and its connections
    // does not count.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows written with prepared statements in one transaction.
double rawInsertsOnce(Workspace& w, int32_t count)
{
    w.freshDatabases();
    sqlite3* db = nullptr;
    sqlite3_open(w.tracking().c_str(), &db);
    sqlite3_busy_timeout(db, 30000);
    // With the in-process file attached, one connection and one transaction cover the rows of both
    // databases.
    const std::string attach = "ATTACH DATABASE '" + w.inProcess().string() + "' AS inproc";
    sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *reg = nullptr, *event = nullptr, *held = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, MiddleName, "
                       "PrimarySite, Laterality, Histology, Behaviour, Abstractor, ReportingHospital, MedicalRecordNo, "
                       "DxState, DxCounty, DateOfBirth, Ssn, DateOfDx) VALUES (?, 1, 'LINDQVIST', 'MARTA', '', '', "
                       "'', '', '', '', '0000047110', '', '', '', '1944-06-01', '', '2001-03-15')",
                       -1, &reg, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, User, "
                       "comment) VALUES (?, ?, '2026-12-14 10:00:00', 'DEM', '')",
                       -1, &event, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO inproc.tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                       -1, &held, nullptr);
    // The statements are already prepared, so the clock covers the transaction alone, from BEGIN
    // to the end of COMMIT.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int32_t id = 1; id <= count; ++id) {
        sqlite3_bind_int(reg, 1, id);
        sqlite3_step(reg);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(reg);
        // Three events per abstract make five rows for each: 50,000 rows for 10,000 abstracts.
        for (int code = 1; code <= 3; ++code) {
            sqlite3_bind_int(event, 1, id);
            sqlite3_bind_int(event, 2, code);
            sqlite3_step(event);
            sqlite3_reset(event);
        }
        sqlite3_bind_int(held, 1, id);
        // SQLITE_STATIC lets SQLite read the record in place without a copy; the workspace keeps
        // it unchanged for as long as the statement lives.
        sqlite3_bind_text(held, 2, w.record().data(), static_cast<int>(w.record().size()), SQLITE_STATIC);
        sqlite3_step(held);
        sqlite3_reset(held);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // sqlite3_close refuses a connection that still has statements, so they are finalized first.
    sqlite3_finalize(reg);
    sqlite3_finalize(event);
    sqlite3_finalize(held);
    sqlite3_close(db);
    return seconds;
}

const int32_t kAbstracts = static_cast<int32_t>(bench::sized(10000));
// The mean pass of RawInserts in seconds, kept for RegisterAbstracts. It stays 0 when RawInserts
// has not run, for instance when a filter leaves it out. Benchmarks run in the order of their
// registration, so RawInserts has to stay registered first.
double rawSeconds = 0;

void RawInserts(benchmark::State& state)
{
    Workspace w(kAbstracts);
    double total = 0;
    for (auto _ : state) {
        const double s = rawInsertsOnce(w, kAbstracts);
        state.SetIterationTime(s);
        total += s;
    }
    rawSeconds = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kAbstracts);
}
BENCHMARK(RawInserts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));

void RegisterAbstracts(benchmark::State& state)
{
    Workspace w(kAbstracts);
    double total = 0;
    for (auto _ : state) {
        // The benchmark's argument goes through as the number of abstracts per commit.
        const double s = registerOnce(w, static_cast<int32_t>(state.range(0)));
        state.SetIterationTime(s);
        total += s;
    }
    state.SetItemsProcessed(state.iterations() * kAbstracts);
    // Without a raw figure there is nothing to divide by, and the counter is left out. Example:
    // three passes of 1.2 s give a mean of 1.2 s; over a raw mean of 0.5 s, x_raw is 2.4.
    if (rawSeconds > 0)
        state.counters["x_raw"] = total / static_cast<double>(state.iterations()) / rawSeconds;
}
// The argument is the number of abstracts committed at once (0: the
// engine's default).
BENCHMARK(RegisterAbstracts)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));

// Peak memory of a process that registers 100,000 abstracts: the bundle is
// read one record at a time, so it stays far below the bundle's size.
void RegisterAbstracts100k(benchmark::State& state)
{
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            std::abort();
        // A process's peak memory never falls, so measured in this process it would include the
        // peaks of the benchmarks before. The child makes its own workspace and hands its two
        // figures back through the pipe.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            double seconds = 0;
            {
                // The inner block destroys the workspace, and with it the folder, before _exit,
                // which runs no destructors.
                Workspace w(static_cast<int32_t>(bench::sized(100000)));
                seconds = registerOnce(w);
            }
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB: 204,800 becomes 200.
            // The peak covers the child's whole life, the writing of the bundle included.
            const double figures[2] = {seconds, usage.ru_maxrss / 1024.0};
            if (::write(pipeFds[1], figures, sizeof figures) != sizeof figures)
                ::_exit(1);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        double figures[2] = {0, -1};
        // The parent has closed its own writing end, so a child that dies without writing makes
        // this read return 0 instead of waiting for ever.
        if (::read(pipeFds[0], figures, sizeof figures) != sizeof figures)
            state.SkipWithError("the child process failed");
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The time is the one the child measured around RegisterAbstracts; the fork and the making
        // of the workspace are not in it.
        state.SetIterationTime(figures[0]);
        state.counters["peak_MB"] = figures[1];
    }
    state.SetItemsProcessed(state.iterations() * bench::sized(100000));
}
BENCHMARK(RegisterAbstracts100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
