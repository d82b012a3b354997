// The road of one bundle end to end, on a new installation: the take-in of a
// bundle of distinct demo abstracts (quarnel-demorecords' records), the
// first edit run, Mark All and the release, and the accumulation of the edit
// results. Each step runs in a process of its own (after a login, which is
// not timed), so that the peak memory reported is that step's alone, and
// each stands beside its floor, measured in the same run on the same
// records: what any program must do for that step at the least, written
// with SQLite alone.
//
//   take-in        the raw file copied and made durable (the accepted copy),
//                  the conversion with its output made durable, the
//                  registration rows and three events per abstract in one
//                  transaction of a tracking file, and the records in a
//                  store like the in-process store, 5,000 a transaction as
//                  the registration writes them
//   edit run       the edits engine alone (RunEditsBatch) over the records
//   release        the release file written and made durable once, the
//                  abstracts' rows deleted from a store like the in-process
//                  store in one transaction, one event per abstract in one
//                  transaction of a tracking file
//   accumulation   the stored failures copied into a tracking file in one
//                  transaction, then deleted in one transaction
//
// For each step: the time on the clock, the processor time, the peak memory,
// the bytes the step wrote (the kernel's count of the process's writes to
// the disk: the databases, their logs and checkpoints, the files), the
// largest any database log grew, and the time over the floor's. At the end,
// for the sizes measured, the time per abstract of each step over its time
// per abstract at the size before (aim: at most 1.2 from 100,000 to
// 1,000,000).
//
// Road/SQLite/N runs on the installation's own tracking file, Road/Server/N
// on a tracking database on a PostgreSQL server (the one named by
// $QUARNEL_PG_SOCKET_DIR, else a throw-away server started for the run).
// The work folder is made under the system's temporary folder ($TMPDIR);
// a run of 1,000,000 abstracts needs about 40 GB there and 50 minutes.
// bench-links: quarnel_intake quarnel_setup quarnel_demorecords

#include "AppSession.h"
#include "BenchServer.h"
#include "BenchTiming.h"
#include "BundleIntake.h"
#include "Connection.h"
#include "DefaultShellServices.h"
#include "DemoRecords.h"
#include "DispositionRun.h"
#include "EditReports.h"
#include "EditRuns.h"
#include "EndOfBundle.h"
#include "InProcessStore.h"
#include "InitDbs.h"
#include "Installation.h"
#include "IntakeJournal.h"
#include "Login.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "Morvet.h"
#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "QuarnelIni.h"
#include "ReleaseProgress.h"
#include "RunEditsScr.h"
#include "SqlStatement.h"
#include "Startup.h"
#include "clsUser.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

const fs::path kSource = fs::path(QUARNEL_SOURCE_DIR);
constexpr const char* kUser = "BEN";
// The floors write the store in transactions of this many records, as the
// registration does.
constexpr int32_t kFloorBatch = 5000;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "RoadBench: %s\n", what.c_str());
    std::fflush(stderr);
    _exit(1);
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        fail("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------- measuring a step

// What the child process of a step hands back.
struct Shared {
    std::chrono::steady_clock::time_point wallStart, wallEnd;
    double processStart = 0, processEnd = 0;
    int64_t writtenStart = 0, writtenEnd = 0;
};

double processSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The bytes this process has had written to the disk (less those of files
// removed before they reached it).
int64_t bytesWritten()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    int64_t value = 0, written = 0, cancelled = 0;
    while (in >> key >> value) {
        if (key == "write_bytes:")
            written = value;
        else if (key == "cancelled_write_bytes:")
            cancelled = value;
    }
    return written - cancelled;
}

// Where a step's measured part starts: after its set-up (the login).
class Span {
public:
    explicit Span(Shared* shared) : shared_(shared) {}
    void start() const
    {
        shared_->wallStart = std::chrono::steady_clock::now();
        shared_->processStart = processSeconds();
        shared_->writtenStart = bytesWritten();
    }

private:
    Shared* shared_;
};

struct Figures {
    double wall = 0, process = 0, peakMB = 0, writtenMB = 0, logMB = 0;
};

// The size of the largest database log (write-ahead log or rollback
// journal) now in the folders.
uintmax_t largestLog(const std::vector<fs::path>& folders)
{
    uintmax_t largest = 0;
    std::error_code ec;
    for (const fs::path& folder : folders)
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool log = name.ends_with("-wal") || name.ends_with("-journal");
            if (!log || !it->is_regular_file(ec))
                continue;
            // A log may go between the listing and the look at its size.
            const uintmax_t size = it->file_size(ec);
            if (!ec)
                largest = std::max(largest, size);
        }
    return largest;
}

// Runs `work` in a child process, watching the database logs under `logs`.
Figures measured(const std::function<void(const Span&)>& work, const std::vector<fs::path>& logs = {})
{
    std::fflush(nullptr);
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        fail("mmap");
    auto* shared = new (memory) Shared();
    const pid_t pid = fork();
    if (pid == 0) {
        Span span(shared);
        span.start();
        try {
            work(span);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        shared->wallEnd = std::chrono::steady_clock::now();
        shared->processEnd = processSeconds();
        shared->writtenEnd = bytesWritten();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    uintmax_t log = 0;
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            fail("wait4");
        log = std::max(log, largestLog(logs));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("a step failed (status " + std::to_string(status) + ")");
    Figures f;
    f.wall = std::chrono::duration<double>(shared->wallEnd - shared->wallStart).count();
    f.process = shared->processEnd - shared->processStart;
    f.writtenMB = static_cast<double>(shared->writtenEnd - shared->writtenStart) / 1e6;
    f.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.logMB = static_cast<double>(log) / 1e6;
    munmap(memory, sizeof(Shared));
    return f;
}

// Runs `work` in a child process, untimed.
void inChild(const std::function<void()>& work)
{
    measured([&](const Span&) { work(); });
}

// ---------------------------------------------------------------- the server

// A new, empty server database named `db`.
void recreate(const std::string& db)
{
    auto admin = Connection::create();
    admin->open(bench::server().connectionString("postgres"), "", "");
    admin->execute("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    admin->execute("CREATE DATABASE " + db + " ENCODING 'UTF8' TEMPLATE template0");
    admin->close();
}

constexpr const char* kServerDatabase = "quarnel_roadbench";

// ---------------------------------------------------------------- the program, without windows

// A session as the start-up leaves it after the login.
struct Program {
    shell::DefaultShellServices services;
    std::unique_ptr<shell::AppSession> s = std::make_unique<shell::AppSession>();

    explicit Program(const fs::path& ini)
    {
        s->services = &services;
        s->gIniFile = ini.string();
        s->gAppPath = programFolderFor(ini);
        shell::InitDbs(*s, services.stagingLibrary(), services.conversionLibrary());
        shell::CompleteLogin(*s, kUser);
        shell::LoadNAACCRParameters(s->stores(), s->folders(), s->editSettings());
        shell::LoadControlTable(s->objects(), s->editSettings(), s->inProcess());
        shell::InitBundleEngine(s->stores(), s->folders(), s->objects(), services.bundleEngine(*s));
    }
    ~Program() { s->closeConnections(); }
};

struct Selection : intake::BundleSelectionView {
    std::string folder, name;
    std::string dateText() const override { return "01/15/2020"; }
    std::string sourceText() const override { return "Demo Hospital"; }
    std::string comments() const override { return ""; }
    bool outOfState() const override { return false; }
    bool va() const override { return false; }
    bool driveA() const override { return false; }
    std::string listFolder() const override { return folder; }
    void setListFolder(const std::string& f) override { folder = f; }
    std::string chosenName() const override { return name; }
    void showRawFolder() override {}
    void hideWindow() override {}
    void unloadWindow() override {}
};

struct NoRunWindow : editruns::RunEditsProgress {
    int32_t percent = 0;
    void Show() override {}
    void SetEditSetName(const std::string&) override {}
    int32_t Percent() const override { return percent; }
    void SetPercent(int32_t p) override { percent = p; }
    void BringToFront() override {}
    void Unload() override {}
};

struct NoReportWindows : editruns::EditReportHost {
    int percent = 0;
    void showProgress(const std::string&, const std::string&) override {}
    void setProgress(int p) override { percent = p; }
    int progress() const override { return percent; }
    void closeProgress() override {}
    void setBusy(bool) override {}
    void openViewer(const fs::path&) override {}
    std::string dateTimeText() override { return "01/15/202012:00:00 PM"; }
};

// The editor's side of the dispositions, without the window: the lists of
// erring and of all abstracts are rebuilt as the editor rebuilds them; the
// report offer is left for the accumulation step, where it is declined (the
// edit results accumulated alone).
class Host : public disposition::DispositionHost {
public:
    explicit Host(shell::AppSession& s)
        : s_(s), runs_(s.stores(), s.inProcess(), s.editSettings(), s.objects(), run_)
    {
    }
    void rebuildLists() override
    {
        runs_.lists().RecordErringAbstracts();
        runs_.lists().RecordAllAbstracts();
    }
    int32_t errorListCount() override { return 0; }
    void ClearMainForm() override {}
    void SetMnuStatus() override {}
    void showNextAbstract() override {}
    void CheckForReportGen() override
    {
        if (declineOffer)
            AccumulateEditResults();
    }
    void AccumulateEditResults() override
    {
        NoReportWindows windows;
        const int32_t id = shell::InProcessStore(s_.stores(), s_.inProcess()).GetActiveBundleID();
        editruns::EditReports(s_.stores(), s_.folders(), s_.inProcess(), s_.editSettings(), s_.objects(),
                              {id > 0 ? std::optional<int32_t>(id) : std::nullopt, "", "Demo"}, windows)
            .AccumulateEditResults();
    }
    void setBusy(bool) override {}
    bool declineOffer = false;

private:
    shell::AppSession& s_;
    editruns::EditRunSession run_;
    editruns::EditRuns runs_;
};

// The release window's steps, timed: where a release spends its time.
class StepTimes : public ReleaseProgress {
public:
    void step(const std::string& what, int64_t, int64_t) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!current_.empty())
            seconds_[current_] += std::chrono::duration<double>(now - since_).count();
        if (current_ != what && !seconds_.count(what))
            order_.push_back(what);
        current_ = what;
        since_ = now;
    }
    void finish() override
    {
        step("", 0, 0);
        current_.clear();
    }
    void print() const
    {
        for (const std::string& what : order_)
            if (!what.empty())
                std::printf("    %-62s %8.2f s\n", what.c_str(), seconds_.at(what));
    }

private:
    std::string current_;
    std::chrono::steady_clock::time_point since_;
    std::vector<std::string> order_;
    std::map<std::string, double> seconds_;
};

// ---------------------------------------------------------------- the floors, SQLite alone

std::shared_ptr<Connection> openFile(const fs::path& file)
{
    auto c = Connection::create();
    c->open(connectionStringFor(file.string()), "", "");
    return c;
}

// A new database from the project's schema files, opened.
std::shared_ptr<Connection> newDatabase(const fs::path& file, const std::vector<const char*>& scripts)
{
    fs::remove(file);
    std::ofstream{file};
    auto db = openFile(file);
    for (const char* script : scripts)
        db->executeScript(readAll(kSource / "setup" / script));
    return db;
}

// As the in-process store runs at the login.
std::shared_ptr<Connection> newStore(const fs::path& file)
{
    auto db = newDatabase(file, {"inprocess-schema.sql"});
    db->executeScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;");
    return db;
}

void syncFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("cannot flush " + file.string());
    ::close(fd);
}

// Each record of a file of records, one a line.
void eachRecord(const fs::path& file, const std::function<void(int32_t, const std::string&)>& take)
{
    std::ifstream in(file, std::ios::binary);
    int32_t n = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        take(++n, line);
    }
}

void takeInFloor(const fs::path& raw, const fs::path& folder, int32_t count, const Span& span)
{
    fs::create_directories(folder);
    auto track = newDatabase(folder / "tracking.db", {"tracking-schema.sql", "tracking-seed.sql"});
    auto store = newStore(folder / "store.db");
    span.start();
    fs::copy_file(raw, folder / "accepted", fs::copy_options::overwrite_existing);
    syncFile(folder / "accepted");
    const fs::path converted = folder / "converted";
    set_output_size(6694 + 2, 3, 'A');
    if (convert_file_to_10(raw.c_str(), converted.c_str()) != count)
        fail("the conversion of the floor did not give every abstract");
    syncFile(converted);
    {
        Transaction tx(*track);
        SqlStatement reg(*track, "INSERT INTO Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, "
                                 "ReportingHospital, DateOfBirth, DateOfDx) VALUES (?, 1, 'LINDQVIST', 'MARTA', "
                                 "'0000004711', '1944-06-01', '2001-03-15')",
                         {Variant(0)});
        SqlStatement event(*track, "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, "
                                   "\"User\", comment) VALUES (?, ?, '2026-12-14 10:00:00', 'BEN', '')",
                           {Variant(0), Variant(0)});
        for (int32_t id = 1; id <= count; ++id) {
            reg.rebind({Variant(id)});
            reg.step();
            for (int32_t code = 1; code <= 3; ++code) {
                event.rebind({Variant(id), Variant(code)});
                event.step();
            }
        }
        tx.commit();
    }
    // The records go into the store in batches, as the registration writes
    // them: one transaction of them all would hold the whole bundle in the
    // store's log.
    SqlStatement put(*store, "INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                     {Variant(0), Variant("")});
    store->beginTrans();
    eachRecord(converted, [&](int32_t id, const std::string& record) {
        put.rebind({Variant(id), Variant(record)});
        put.step();
        if (id % kFloorBatch == 0) {
            store->commitTrans();
            store->beginTrans();
        }
    });
    store->commitTrans();
}

// A store holding the bundle's records, numbered from 1, for the
// release's floor.
void storeOf(const demo::DemoOptions& bundle, const fs::path& folder)
{
    fs::create_directories(folder);
    auto store = newStore(folder / "store.db");
    newDatabase(folder / "tracking.db", {"tracking-schema.sql", "tracking-seed.sql"});
    SqlStatement put(*store, "INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, 0)",
                     {Variant(0), Variant("")});
    store->beginTrans();
    demo::eachDemoRecord(bundle, [&](size_t n, const demo::DemoRecord& r) {
        put.rebind({Variant(static_cast<int32_t>(n)), Variant(r.text)});
        put.step();
        if (n % kFloorBatch == 0) {
            store->commitTrans();
            store->beginTrans();
        }
    });
    store->commitTrans();
}

void releaseFloor(const fs::path& folder, const Span& span)
{
    auto store = openFile(folder / "store.db");
    store->executeScript("PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;");
    auto track = openFile(folder / "tracking.db");
    span.start();
    std::vector<int32_t> ids;
    {
        std::ofstream out(folder / "P0000001.BUN", std::ios::binary);
        SqlStatement rows(*store, "SELECT AbsRefID, Abstract FROM tblProcessHeld");
        while (rows.step()) {
            ids.push_back(rows.column(0).toInt32());
            std::string record = rows.column(1).concatText();
            record[0] = 'A';
            out << record << "\r\n";
        }
    }
    syncFile(folder / "P0000001.BUN");
    store->beginTrans();
    store->execute("DELETE FROM tblProcessHeld");
    store->commitTrans();
    Transaction tx(*track);
    SqlStatement event(*track, "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, "
                               "\"User\", comment) VALUES (?, 7, '2026-12-14 10:00:00', 'BEN', '')",
                       {Variant(0)});
    for (int32_t id : ids) {
        event.rebind({Variant(id)});
        event.step();
    }
    tx.commit();
}

void accumulationFloor(const fs::path& folder, const Span& span)
{
    auto track = openFile(folder / "tracking.db");
    span.start();
    track->execute("ATTACH DATABASE ? AS e", {Variant((folder / "edits.db").string())});
    track->beginTrans();
    track->execute("INSERT INTO main.editresults_accumulate (errornumber, errorfield, errfieldnumber, errormessage, "
                   "fix, oldvalue, newvalue, editname, editset, project, absrefid, status, disposition, rephosp, "
                   "originalerror, bundleid) SELECT errornumber, ErrorField, ErrFieldNumber, ErrorMessage, Fix, "
                   "OldValue, NewValue, EditName, EditSet, project, AbsRefID, status, Disposition, RepHosp, "
                   "OriginalError, 1 FROM e.ImportEditResult");
    track->commitTrans();
    track->beginTrans();
    track->execute("DELETE FROM e.ImportEditResult");
    track->commitTrans();
}

// The edits engine alone over the records of the bundle's accepted copy.
void editRunFloor(const fs::path& ini, const Span& span)
{
    Program p(ini);
    editruns::EditRunSession run;
    editruns::EditRuns runs(p.s->stores(), p.s->inProcess(), p.s->editSettings(), p.s->objects(), run);
    runs.InitEditsEngine();
    run.gEditsEngine->setRecordLayout(p.s->gNAACCRLayout);
    const fs::path records = fs::path(p.s->gAcceptedBundleDir) /
                             intake::acceptedCopyName(shell::InProcessStore(p.s->stores(), p.s->inProcess()).GetActiveBundleID());
    span.start();
    // The accepted copy holds the records one a slot, the line end of each
    // written as two blanks.
    const auto length = static_cast<size_t>(p.s->gNAACCRLayout->RecordLength(vexRecordTypeA));
    std::ifstream in(records, std::ios::binary);
    std::string slot(length + 2, ' ');
    int64_t failures = 0;
    while (in.read(slot.data(), static_cast<std::streamsize>(slot.size())))
        failures += run.gEditsEngine->RunEditsBatch(slot.substr(0, length), 1)->Count();
    benchmark::DoNotOptimize(failures);
}

// ---------------------------------------------------------------- the road

int32_t inProcessCount(shell::AppSession& s) { return s.gInProcessDB->scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32(); }

void expectNoBox(const ScriptedMessageBox& boxes, const char* step)
{
    if (!boxes.shown().empty())
        fail(std::string(step) + " said: " + boxes.shown().front().text);
}

struct StepFigures {
    Figures road, floor;
};

// Figures of every size measured, by the benchmark's name and step.
std::map<std::string, std::map<int64_t, std::map<std::string, StepFigures>>> g_results;
const std::vector<std::string> kSteps = {"take-in", "edit run", "Mark All + Release", "accumulation"};

void printTable(const std::string& title, int64_t count, const std::map<std::string, StepFigures>& steps)
{
    std::printf("\n%s, %lld abstracts\n", title.c_str(), static_cast<long long>(count));
    std::printf("%-20s %9s %9s %8s %10s %8s %9s | %9s %9s %8s %10s | %7s %7s\n", "step", "wall s", "cpu s", "peak MB",
                "written MB", "KB/abs", "log MB", "floor s", "floor cpu", "peak MB", "written MB", "x floor",
                "us/abs");
    for (const std::string& name : kSteps) {
        const auto it = steps.find(name);
        if (it == steps.end())
            continue;
        const Figures& r = it->second.road;
        const Figures& f = it->second.floor;
        std::printf("%-20s %9.2f %9.2f %8.0f %10.0f %8.1f %9.0f | %9.2f %9.2f %8.0f %10.0f | %7.2f %7.1f\n",
                    name.c_str(), r.wall, r.process, r.peakMB, r.writtenMB, r.writtenMB * 1000.0 / count, r.logMB,
                    f.wall, f.process, f.peakMB, f.writtenMB, r.wall / f.wall, r.wall * 1e6 / count);
    }
    std::fflush(stdout);
}

void road(benchmark::State& state, bool onServer)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const std::string title = onServer ? "Road/Server" : "Road/SQLite";
    ScriptedMessageBox boxes;
    std::map<std::string, StepFigures> steps;
    for (auto _ : state) {
        const fs::path root = fs::temp_directory_path() / ("quarnel-roadbench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        setup::InstallOptions options;
        options.adminPassword = "BENCH1";
        options.demoUserId = kUser;
        options.demoUserPassword = "BENCH2";
        if (onServer) {
            recreate(kServerDatabase);
            options.trackingServer = bench::server().connectionString(kServerDatabase);
        }
        const fs::path install = root / "install";
        inChild([&] { setup::createInstallation(install, options); });
        const fs::path ini = install / "Quarnel.ini";
        const std::vector<fs::path> logs = {install / "Mdbs", install / "InProcess"};
        fs::path raw, edits, released;
        {
            // Where the session keeps the raw bundles, the edits database and
            // the release files (read in a child: the parent opens no
            // database).
            void* memory = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            auto* text = static_cast<char*>(memory);
            inChild([&] {
                Program p(ini);
                const std::string all = p.s->gCurrentUser->RawAbsDir() + "\n" + p.s->gEditDB->dataSource() + "\n" +
                                        p.s->gQuarnedAbstractsDir;
                std::snprintf(text, 8192, "%s", all.c_str());
            });
            std::istringstream all{std::string(text)};
            std::string line;
            std::getline(all, line);
            raw = line;
            std::getline(all, line);
            edits = line;
            std::getline(all, line);
            released = line;
            munmap(memory, 8192);
        }
        demo::DemoOptions demo;
        demo.count = static_cast<size_t>(count);
        demo.bundle = true;
        demo.today = 20261214;
        const fs::path floor = root / "floor";
        // The release's floor comes first, while no other copy of the bundle
        // takes room on the disk.
        inChild([&] { storeOf(demo, floor); });
        steps["Mark All + Release"].floor = measured([&](const Span& span) { releaseFloor(floor, span); }, {floor});
        fs::remove_all(floor);

        const fs::path bundle = raw / "ROAD.TXT";
        demo::writeDemoFiles(bundle, root / "expected.txt", demo);
        steps["take-in"].floor = measured([&](const Span& span) { takeInFloor(bundle, floor, count, span); }, {floor});
        fs::remove_all(floor);

        steps["take-in"].road = measured(
            [&](const Span& span) {
                Program p(ini);
                span.start();
                Selection view;
                view.folder = raw.string();
                view.name = "ROAD.TXT";
                intake::BundleIntake intake(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), view, {});
                intake.cmdOk_Click();
                expectNoBox(boxes, "the take-in");
                if (inProcessCount(*p.s) != count)
                    fail("the take-in left " + std::to_string(inProcessCount(*p.s)) + " abstracts in process");
            },
            logs);

        steps["edit run"].floor = measured([&](const Span& span) { editRunFloor(ini, span); });
        steps["edit run"].road = measured(
            [&](const Span& span) {
                Program p(ini);
                editruns::EditRunSession run;
                editruns::EditRuns runs(p.s->stores(), p.s->inProcess(), p.s->editSettings(), p.s->objects(),
                                        run);
                runs.InitEditsEngine();
                run.gOriginalRun = true;
                NoRunWindow window;
                span.start();
                editruns::RunEditsScr(runs, false, window);
                disposition::clearProcessingDue(disposition::inProcessFolder(p.s->stores()));
                shell::InProcessStore(p.s->stores(), p.s->inProcess()).SaveAbstractsStatus(false);
                expectNoBox(boxes, "the edit run");
            },
            logs);

        steps["Mark All + Release"].road = measured(
            [&](const Span& span) {
                Program p(ini);
                Host host(*p.s);
                disposition::ModSystem mod(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), host);
                disposition::EndOfBundle end(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), mod,
                                             host);
                StepTimes times;
                p.s->gBundleEngine->setReleaseProgress(&times);
                span.start();
                mod.marks().ReleaseAllAbstract();
                end.release(disposition::ReleaseRequest::Release);
                const std::string summary = boxes.shown().empty() ? std::string() : boxes.shown().front().text;
                if (summary.rfind(std::to_string(count) + " abstracts rebundled as ", 0) != 0)
                    fail("the release said: " + summary);
                if (!bench::smokeRun()) {
                    std::printf("Mark All + Release, the steps of its window:\n");
                    times.print();
                }
            },
            logs);

        // The release files are of no further use here.
        for (const auto& file : fs::directory_iterator(released))
            fs::remove(file.path());
        fs::create_directories(floor);
        fs::copy_file(edits, floor / "edits.db");
        inChild([&] { newDatabase(floor / "tracking.db", {"tracking-schema.sql", "tracking-seed.sql"}); });
        steps["accumulation"].floor = measured([&](const Span& span) { accumulationFloor(floor, span); }, {floor});
        fs::remove_all(floor);
        steps["accumulation"].road = measured(
            [&](const Span& span) {
                Program p(ini);
                Host host(*p.s);
                disposition::ModSystem mod(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), host);
                disposition::EndOfBundle end(p.s->stores(), p.s->folders(), p.s->inProcess(), p.s->objects(), mod,
                                             host);
                host.declineOffer = true;
                span.start();
                end.finishLeftOver();
                expectNoBox(boxes, "the accumulation");
                if (p.s->gEditDB->scalar("SELECT COUNT(*) FROM ImportEditResult").toInt32() != 0)
                    fail("the accumulation left stored failures");
            },
            logs);

        double total = 0;
        for (const auto& [name, s] : steps)
            total += s.road.wall;
        state.SetIterationTime(total);
        fs::remove_all(root);
    }
    for (const auto& [name, s] : steps) {
        state.counters[name + " s"] = s.road.wall;
        state.counters[name + " x_floor"] = s.road.wall / s.floor.wall;
    }
    g_results[title][count] = steps;
    printTable(title, count, steps);
}

void printLinearity()
{
    for (const auto& [title, sizes] : g_results) {
        if (sizes.size() < 2)
            continue;
        std::printf("\n%s: time per abstract over that of the size before (aim: at most 1.2)\n", title.c_str());
        for (auto it = std::next(sizes.begin()); it != sizes.end(); ++it) {
            const auto& [before, earlier] = *std::prev(it);
            const auto& [size, now] = *it;
            std::printf("%lld over %lld:", static_cast<long long>(size), static_cast<long long>(before));
            for (const std::string& name : kSteps)
                if (now.count(name) && earlier.count(name))
                    std::printf("  %s %.2f (cpu %.2f)", name.c_str(),
                                (now.at(name).road.wall / size) / (earlier.at(name).road.wall / before),
                                (now.at(name).road.process / size) / (earlier.at(name).road.process / before));
            std::printf("\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<int64_t> sizes =
        bench::smokeRun() ? std::vector<int64_t>{120} : std::vector<int64_t>{10000, 100000, 1000000};
    for (int64_t n : sizes)
        benchmark::RegisterBenchmark("Road/SQLite", [](benchmark::State& s) { road(s, false); })
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Road/Server", [](benchmark::State& s) { road(s, true); })
        ->Arg(bench::sized(100000, 120))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    printLinearity();
    benchmark::Shutdown();
    return 0;
}
