// Abstract registration against a tracking database on a PostgreSQL server:
// bundles of 10,000 and 100,000 abstracts registered, stamped and
// transferred by QuarnEngine::RegisterAbstracts, beside raw writes of the
// same rows (the registration rows and three events per abstract sent to the
// server with COPY in one transaction, the in-process rows inserted into the
// SQLite store in one transaction). The figure that counts is
// RegisterAbstracts' time over RawWrites' time for the same size (counter
// "x_raw"; aim: at most 3).
//
// The server: the one named by $QUARNEL_PG_SOCKET_DIR, else a throw-away
// server that the benchmark starts (scripts/pg-test-server) and stops.
// bench-links: quarnobjects quarnel_setup PkgConfig::LIBPQ

#include "BenchServer.h"
#include "BenchTiming.h"
#include "ControlDatabase.h"
#include "ConnectionRegistry.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "QuarnEngine.h"
#include "SqlStatement.h"
#include "VexDataSets.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// The SQL scripts are read from the source tree under this path, so that tree must be there when
// the benchmark runs, not only when it is built.
const fs::path kSource = fs::path(QUARNEL_SOURCE_DIR);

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

using bench::server;

std::shared_ptr<Connection> openFile(const fs::path& file)
{
    auto c = Connection::create();
    c->open(quarnel::connectionStringFor(file.string()), "", "");
    return c;
}

// A folder with a control database, a fresh in-process store, a fresh server
// tracking database and a bundle of `count` records with CR LF.
class Workspace {
public:
    // The folder name depends on the process id alone and the server database has one fixed name,
    // so only one Workspace may be alive at a time. The steps build on each other: the control
    // connection goes into the registry before the layout is asked for, and writeBundle needs the
    // layout to find its columns.
    explicit Workspace(int32_t count)
        : root_(fs::temp_directory_path() / ("quarnel-srvbench-" + std::to_string(::getpid()))), count_(count)
    {
        fs::remove_all(root_);
        fs::create_directories(root_);
        setup::createControlDatabase(root_ / "Control.mdb", setup::FieldDescription::version10());
        control_ = openFile(root_ / "Control.mdb");
        connectionRegistry().setSlot(ConnectionRegistry::Control, control_);
        layout_ = VexDataSets().GetNAACCRLayout(-1, "ColumnStart");
        writeBundle();
    }
    ~Workspace()
    {
        // Both references to the control connection, the registry's and this object's, are given
        // up before the folder that holds its file is deleted.
        connectionRegistry() = ConnectionRegistry{};
        control_.reset();
        dropDatabase();
        fs::remove_all(root_);
    }

    // Runs at the start of each pass, before the clock, so that no pass meets the rows of the one
    // before and both benchmarks write into the same empty tables.
    void freshDatabases()
    {
        // CREATE DATABASE has no form that tolerates an existing name, so the old database has to
        // go first. Both statements are sent from the "postgres" database because a session cannot
        // drop the database it is connected to.
        dropDatabase();
        auto admin = Connection::create();
        admin->open(server().connectionString("postgres"), "", "");
        // template0 allows an encoding other than the one the server's default template was made
        // with.
        admin->execute("CREATE DATABASE quarnel_bench ENCODING 'UTF8' TEMPLATE template0");
        admin->close();
        auto track = tracking();
        // A collation belongs to one database, so it is made again after each CREATE DATABASE,
        // ahead of the schema script. Strength level 2 ignores case but not accents, and only a
        // non-deterministic collation may call texts with different bytes equal, such as 'Dem' and
        // 'DEM'.
        track->executeScript("CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', "
                             "deterministic = false)");
        track->executeScript(readAll(kSource / "setup/tracking-schema.sql") + readAll(kSource / "setup/tracking-seed.sql"));
        // sqlite3_open creates a missing file, so after this removal the schema script runs on an
        // empty store.
        fs::remove(inProcess());
        sqlite3* h = nullptr;
        sqlite3_open(inProcess().c_str(), &h);
        sqlite3_exec(h, readAll(kSource / "setup/inprocess-schema.sql").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }

    std::shared_ptr<Connection> tracking() const
    {
        auto c = Connection::create();
        c->setLatin1Text(true);
        c->open(server().connectionString("quarnel_bench"), "", "");
        return c;
    }
    std::string conninfo() const { return server().conninfo("quarnel_bench"); }
    fs::path inProcess() const { return root_ / "inproces.mdb"; }
    fs::path bundle() const { return root_ / "bundle.txt"; }
    const std::shared_ptr<NAACCRLayout>& layout() const { return layout_; }
    const std::string& record() const { return record_; }
    int32_t count() const { return count_; }

private:
    void dropDatabase()
    {
        auto admin = Connection::create();
        admin->open(server().connectionString("postgres"), "", "");
        // FORCE ends sessions still connected to the database; without it one open tracking
        // connection would make the drop fail. IF EXISTS covers the first pass, when there is
        // nothing to drop.
        admin->execute("DROP DATABASE IF EXISTS quarnel_bench WITH (FORCE)");
        admin->close();
    }
    void writeBundle()
    {
        // Every field is laid over a blank record of 6,694 characters. With CR LF a record takes
        // 6,696 bytes in the file, so 10,000 of them make 66,960,000 bytes.
        record_.assign(6694, ' ');
        record_[0] = 'A';
        record_[18] = 'A';
        auto put = [&](const char* field, const std::string& value) {
            const int16_t i = layout_->FieldIndex(field);
            // FieldStart counts from 1, the string from 0. As many characters are replaced as are
            // put in, so the record keeps its length; the field's width is not consulted, so a
            // value must fit its field.
            record_.replace(static_cast<size_t>(layout_->FieldStart(i) - 1), value.size(), value);
        };
        put("LastName", "LINDQVIST");
        put("FirstName", "MARTA");
        put("BirthDate", "06011944");
        put("DxDate", "03152001");
        put("RepHosp", "0000047110");
        put("FupUnusual", "00");
        std::ofstream out(bundle(), std::ios::binary);
        for (int32_t i = 0; i < count_; ++i)
            out << record_ << "\r\n";
    }

    fs::path root_;
    int32_t count_;
    std::shared_ptr<Connection> control_;
    std::shared_ptr<NAACCRLayout> layout_;
    std::string record_;
};

// Prints the texts of the message boxes recorded during the pass as well, since they may say more
// than `what`, then ends the whole run: a failed pass has no time worth reporting.
[[noreturn]] void failWith(const ScriptedMessageBox& boxes, const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    for (const MessageBoxRequest& box : boxes.shown())
        std::fprintf(stderr, "%s\n", box.text.c_str());
    std::abort();
}

// Returns the seconds spent in RegisterAbstracts alone. Making the databases, opening the
// connections and taking in the bundle all happen before the clock starts, and the engine is
// destroyed after it has been read.
double registerOnce(Workspace& w)
{
    ScriptedMessageBox boxes;
    w.freshDatabases();
    QuarnEngine engine;
    engine.setTrackDB(w.tracking());
    engine.setInProcessDB(openFile(w.inProcess()));
    engine.setRecordLayout(w.layout());
    engine.setUser("DEM");
    auto b = engine.CreateBundle(w.bundle().string());
    b->setReceivedDate("12012026");
    if (b->Status() != 0 || !engine.RegisterBundle("DEM"))
        failWith(boxes, "the bundle was not taken in: " + engine.FailureReason());
    const auto start = std::chrono::steady_clock::now();
    if (!engine.RegisterAbstracts(false))
        failWith(boxes, "registration failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one COPY: the command must put the connection into copy-in state before data may be sent.
// `rows` goes over in a single call whose length is an int, so it must stay below 2 GiB.
void copyRows(PGconn* c, const std::string& copy, const std::string& rows)
{
    PGresult* r = PQexec(c, copy.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        std::abort();
    }
    PQclear(r);
    if (PQputCopyData(c, rows.data(), static_cast<int>(rows.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
        std::abort();
    // PQputCopyEnd only sends the end marker; whether the server accepted the rows shows in this
    // result. Anything left after it is discarded by the next PQexec on the connection.
    r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        std::abort();
    }
    PQclear(r);
}

// The same rows: COPY to the server in one transaction, then one SQLite
// transaction of in-process rows.
double rawWritesOnce(Workspace& w)
{
    w.freshDatabases();
    PGconn* c = PQconnectdb(w.conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK)
        std::abort();
    sqlite3* db = nullptr;
    sqlite3_open(w.inProcess().c_str(), &db);
    sqlite3_stmt* held = nullptr;
    // Prepared before the clock starts, so compiling the statement is not part of the raw time.
    sqlite3_prepare_v2(db, "INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')", -1,
                       &held, nullptr);

    const auto start = std::chrono::steady_clock::now();
    // Building the COPY text falls inside the timing, so the raw figure includes formatting the
    // rows as well as sending them.
    std::string registrations, events;
    for (int32_t id = 1; id <= w.count(); ++id) {
        const std::string n = std::to_string(id);
        // The tabs must match the column list of the COPY below: the six empty fields after MARTA
        // are MiddleName to Abstractor, the three after the hospital are MedicalRecordNo, DxState
        // and DxCounty, and the one between the dates is Ssn. In COPY's text format an empty field
        // is an empty string, not NULL.
        registrations += n + "\t1\tLINDQVIST\tMARTA\t\t\t\t\t\t\t0000047110\t\t\t\t1944-06-01\t\t2001-03-15\n";
        for (int code = 1; code <= 3; ++code)
            events += n + "\t" + std::to_string(code) + "\t2026-12-14 10:00:00\tDEM\t\n";
    }
    // Both COPY commands share this transaction, so the server commits once for all rows.
    PQclear(PQexec(c, "BEGIN"));
    copyRows(c, "COPY Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, MiddleName, PrimarySite, "
                "Laterality, Histology, Behaviour, Abstractor, ReportingHospital, MedicalRecordNo, DxState, DxCounty, "
                "DateOfBirth, Ssn, DateOfDx) FROM STDIN",
             registrations);
    copyRows(c, "COPY Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\", comment) FROM STDIN",
             events);
    PGresult* r = PQexec(c, "COMMIT");
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        std::abort();
    PQclear(r);
    // A single transaction spares SQLite a commit for every row; IMMEDIATE takes the write lock at
    // once instead of at the first insert.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int32_t id = 1; id <= w.count(); ++id) {
        sqlite3_bind_int(held, 1, id);
        // SQLITE_STATIC makes SQLite use the text without copying it. That holds because the
        // record belongs to the Workspace, which outlives the statement and does not change it.
        sqlite3_bind_text(held, 2, w.record().data(), static_cast<int>(w.record().size()), SQLITE_STATIC);
        sqlite3_step(held);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(held);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(held);
    sqlite3_close(db);
    PQfinish(c);
    return seconds;
}

// Mean seconds of a raw pass by bundle size: RawWrites fills it, RegisterAbstracts divides by it.
// RawWrites therefore has to be registered first.
std::map<int64_t, double> rawSeconds;

void RawWrites(benchmark::State& state)
{
    Workspace w(static_cast<int32_t>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const double s = rawWritesOnce(w);
        // Only the measured seconds are reported, so rebuilding the databases inside the loop does
        // not count.
        state.SetIterationTime(s);
        total += s;
    }
    rawSeconds[state.range(0)] = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The sizes must stay equal to those of RegisterAbstracts below, since they are the keys by which
// it finds its raw time.
BENCHMARK(RawWrites)->Arg(bench::sized(10000))->Arg(bench::sized(100000, 400))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(2));

void RegisterAbstracts(benchmark::State& state)
{
    Workspace w(static_cast<int32_t>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const double s = registerOnce(w);
        state.SetIterationTime(s);
        total += s;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Mean against mean: 6 s over 2 passes is 3 s a pass, and with a raw mean of 1.5 s the counter
    // shows 2. If RawWrites was filtered out there is no entry, and the counter is left off.
    if (rawSeconds.count(state.range(0)))
        state.counters["x_raw"] = total / static_cast<double>(state.iterations()) / rawSeconds[state.range(0)];
}
BENCHMARK(RegisterAbstracts)->Arg(bench::sized(10000))->Arg(bench::sized(100000, 400))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(2));

} // namespace

BENCHMARK_MAIN();
