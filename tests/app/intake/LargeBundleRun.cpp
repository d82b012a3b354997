// A timed run of one large bundle through the disposition road, on a fresh
// installation: the bundle (layout version 9, CR LF, COUNT abstracts,
// default 100,000) is taken in, aborted (its file put back in the raw
// folder), taken in again from the file the abort put back, marked for
// release and released. Each step runs in a process of its own, so that the
// peak memory reported is that step's alone. Prints each step's wall time
// (from the login on: the login's slow password hash is no part of a step)
// and peak memory, the abort's time over the take-in's (aim: at most 2), and
// the take-in's time over its floor: what any take-in must do at the least
// (a durable copy of the raw file, the conversion with its output made
// durable, and the registration rows in one SQLite transaction).
//
//   large-bundle-run [COUNT] [FOLDER]
//
// FOLDER (default: a new folder under the system's temporary folder) must
// have room for about 5 KB per abstract, six times over.
#include "AppSession.h"
#include "DemoBundles.h"
#include "DispositionCommands.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "SqlStatement.h"

#include "Connection.h"
#include "Morvet.h"
#include "clsUser.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::intake;
using namespace quarnel::intake::test;

namespace {

struct Step {
    double seconds = 0;
    long peakKB = 0;
};

using Clock = std::chrono::steady_clock;

// Where a step's timed part starts: a step calls start() once its set-up
// (the login) is done; one that never calls it is timed whole.
class Span {
public:
    explicit Span(Clock::time_point* shared) : start_(shared) {}
    void start() const { *start_ = Clock::now(); }

private:
    Clock::time_point* start_;
};

// Runs `work` in a child process; its wall time and peak resident memory.
Step measured(const char* name, const std::function<void(const Span&)>& work)
{
    std::fflush(nullptr);
    void* shared = mmap(nullptr, sizeof(Clock::time_point), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    auto* start = new (shared) Clock::time_point(Clock::now());
    const pid_t pid = fork();
    if (pid == 0) {
        work(Span(start));
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Step s;
    s.seconds = std::chrono::duration<double>(Clock::now() - *start).count();
    s.peakKB = usage.ru_maxrss;
    munmap(shared, sizeof(Clock::time_point));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", name, status);
        std::exit(1);
    }
    std::printf("%-28s %9.1f s %9.1f MB\n", name, s.seconds, s.peakKB / 1024.0);
    return s;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    _exit(1);
}

int32_t inProcess(shell::AppSession& s) { return inProcessRows(*s.gInProcessDB); }

void takeInChecked(const shell::test::ShellInstallation& inst, int32_t count, const Span& span)
{
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    span.start();
    takeIn(*h.s, "LARGE.DAT", FirstEdits::Skip);
    // The edit run is timed on its own (RunEditsScrBench); the abstracts
    // count as edited here, so that the release below may take them.
    clearProcessingDue(inProcessFolder(h.s->stores()));
    if (!boxes.shown().empty())
        fail("the take-in said: " + boxes.shown().front().text);
    if (inProcess(*h.s) != count)
        fail("the take-in left " + std::to_string(inProcess(*h.s)) + " abstracts in process");
}

void syncFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("cannot flush " + file.string());
    ::close(fd);
}

// An empty SQLite database in `file` (made anew), opened.
std::shared_ptr<Connection> newDatabase(const fs::path& file)
{
    fs::remove(file);
    std::ofstream{file};
    auto db = Connection::create();
    db->setConnectionString(connectionStringFor(file));
    db->open();
    return db;
}

// The least a take-in of `raw` does, in `folder`: the raw file copied and
// made durable, the conversion with its output made durable, and one row of
// registration per abstract written in one SQLite transaction.
void takeInFloor(const fs::path& raw, const fs::path& folder, int32_t count)
{
    fs::create_directories(folder);
    fs::copy_file(raw, folder / "accepted", fs::copy_options::overwrite_existing);
    syncFile(folder / "accepted");
    const fs::path converted = folder / "converted";
    if (convert_file_to_10(raw.c_str(), converted.c_str()) != count)
        fail("the conversion of the floor did not give every abstract");
    syncFile(converted);
    auto db = newDatabase(folder / "registration.db");
    db->execute("CREATE TABLE Abstract_Registration (AbsRefID INTEGER NOT NULL PRIMARY KEY, BundleId INTEGER NOT "
                "NULL, LastName TEXT, FirstName TEXT, MiddleName TEXT, PrimarySite TEXT, Laterality TEXT, Histology "
                "TEXT, Behaviour TEXT, Abstractor TEXT, ReportingHospital TEXT, MedicalRecordNo TEXT, DxState TEXT, "
                "DxCounty TEXT, DateOfBirth TEXT, Ssn TEXT, DateOfDx TEXT, DateCreated TEXT, DateOffLoaded TEXT)");
    db->beginTrans();
    for (int32_t i = 0; i < count; ++i)
        db->execute("INSERT INTO Abstract_Registration VALUES (?, 1, 'LASTNAME', 'FIRSTNAME', 'M', 'C509', '1', "
                    "'8500', '3', 'ABS', '0000012345', '0000123456', 'CA', '001', '19500101', '123456789', "
                    "'20050101', '2026-12-15 10:00:00', '')",
                    {Variant(i + 1)});
    db->commitTrans();
}

// A store as the abort and the release find it: one row per abstract of
// the converted copy, in write-ahead-log mode as the in-process store.
std::shared_ptr<Connection> floorStore(const fs::path& folder)
{
    auto db = newDatabase(folder / "store.db");
    db->executeScript("PRAGMA journal_mode = WAL; CREATE TABLE Held (AbsRefID INTEGER PRIMARY KEY, BundleId INTEGER, "
                      "Abstract TEXT)");
    std::ifstream in(folder / "converted", std::ios::binary);
    db->beginTrans();
    int32_t id = 0;
    for (std::string line; std::getline(in, line);)
        db->execute("INSERT INTO Held VALUES (?, 1, ?)", {Variant(++id), Variant(line)});
    db->commitTrans();
    return db;
}

// The least an abort or a release does besides: a file of the bundle's
// size made durable (the raw file put back; the release file), and the
// bundle's rows removed from the store in one transaction.
void outFloor(const fs::path& from, const fs::path& to, Connection& store, const Span& span)
{
    span.start();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    syncFile(to);
    store.beginTrans();
    store.execute("DELETE FROM Held WHERE BundleId = 1");
    store.commitTrans();
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t count = argc > 1 ? std::stoi(argv[1]) : 100000;
    if (argc > 2)
        setenv("TMPDIR", argv[2], 1);
    shell::test::ShellInstallation inst;
    fs::path raw;
    {
        HeadlessProgram h(inst);
        raw = h.s->gCurrentUser->RawAbsDir();
    }
    {
        const std::vector<std::string> records = setup::demoBundleRecords('9');
        std::ofstream out(raw / "LARGE.DAT", std::ios::binary);
        for (int32_t i = 0; i < count; ++i)
            out << records[static_cast<size_t>(i) % records.size()] << "\r\n";
    }
    std::printf("%d abstracts of layout version 9 (%.0f MB)\n", count,
                static_cast<double>(fs::file_size(raw / "LARGE.DAT")) / 1e6);
    std::printf("%-28s %11s %12s\n", "step", "time", "peak memory");

    const Step floor = measured("floor of the take-in", [&](const Span&) {
        takeInFloor(raw / "LARGE.DAT", raw.parent_path() / "floor", count);
    });
    const fs::path floorFolder = raw.parent_path() / "floor";
    const Step abortFloor = measured("floor of the abort", [&](const Span& span) {
        outFloor(floorFolder / "accepted", floorFolder / "put back", *floorStore(floorFolder), span);
    });
    const Step releaseFloor = measured("floor of the release", [&](const Span& span) {
        outFloor(floorFolder / "converted", floorFolder / "release", *floorStore(floorFolder), span);
    });
    fs::remove_all(floorFolder);
    const Step first = measured("take-in", [&](const Span& span) { takeInChecked(inst, count, span); });
    const Step abort = measured("abort", [&](const Span& span) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        span.start();
        const int32_t bundleId = shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetActiveBundleID();
        const fs::path accepted = fs::path(h.s->gAcceptedBundleDir) / acceptedCopyName(bundleId);
        // As the abort command does: the file back in the raw folder, the
        // bundle's rows gone, the accepted copy deleted.
        NoDispositionHost host;
        ModSystem(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host)
            .abort()
            .AbortBundle(bundleId, {}, BundleAbort::PutBack{accepted, raw / "LARGE.DAT"});
        if (inProcess(*h.s) != 0 || !boxes.shown().empty())
            fail("the abort left abstracts in process");
    });
    measured("take-in of the put-back file", [&](const Span& span) { takeInChecked(inst, count, span); });
    const Step release = measured("mark all and release", [&](const Span& span) {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        span.start();
        HeadlessEnd end(*h.s);
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        const std::string summary = boxes.shown().empty() ? std::string() : boxes.shown().front().text;
        if (summary.rfind(std::to_string(count) + " abstracts rebundled as ", 0) != 0)
            fail("the release said: " + summary);
    });
    std::printf("take-in / floor: %.2f\n", first.seconds / floor.seconds);
    std::printf("abort / floor: %.2f\n", abort.seconds / abortFloor.seconds);
    std::printf("mark all and release / floor: %.2f\n", release.seconds / releaseFloor.seconds);
    std::printf("abort / take-in: %.2f (aim: at most 2)\n", abort.seconds / first.seconds);
    return abort.seconds <= 2 * first.seconds ? 0 : 1;
}
