// A timed run of one large bundle through the disposition road, on a fresh
// installation: the bundle (layout version 9, CR LF, COUNT abstracts,
// default 100,000) is taken in, aborted (its file put back in the raw
// folder), taken in again from the file the abort put back, marked for
// release and released. Each step runs in a process of its own, so that the
// peak memory reported is that step's alone. Prints each step's wall time and
// peak memory, and the abort's time over the take-in's (aim: at most 2).
//
//   large-bundle-run [COUNT] [FOLDER]
//
// FOLDER (default: a new folder under the system's temporary folder) must
// have room for about 5 KB per abstract, six times over.
#include "DemoBundles.h"
#include "DispositionCommands.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "NAACCRLayout.h"
#include "SqlStatement.h"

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

// Runs `work` in a child process; its wall time and peak resident memory.
Step measured(const char* name, const std::function<void()>& work)
{
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Step s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.peakKB = usage.ru_maxrss;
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

int32_t inProcess(shell::AppSession& s) { return countRows(*s.gInProcessDB, "SELECT COUNT(*) FROM tblProcessHeld"); }

void takeInChecked(const shell::test::ShellInstallation& inst, int32_t count)
{
    HeadlessProgram h(inst);
    ScriptedMessageBox boxes;
    takeIn(*h.s, "LARGE.DAT", FirstEdits::Skip);
    // The edit run is timed on its own (RunEditsScrBench); the abstracts
    // count as edited here, so that the release below may take them.
    clearProcessingDue(inProcessFolder(*h.s));
    if (!boxes.shown().empty())
        fail("the take-in said: " + boxes.shown().front().text);
    if (inProcess(*h.s) != count)
        fail("the take-in left " + std::to_string(inProcess(*h.s)) + " abstracts in process");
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

    const Step first = measured("take-in", [&] { takeInChecked(inst, count); });
    const Step abort = measured("abort", [&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        const int32_t bundleId = shell::InProcessStore(*h.s).GetActiveBundleID();
        const fs::path accepted = fs::path(h.s->gAcceptedBundleDir) / acceptedCopyName(bundleId);
        // As the abort command does: the file back in the raw folder, the
        // bundle's rows gone, the accepted copy deleted.
        editor::putBackBundle(accepted, raw / "LARGE.DAT", h.s->gNAACCRLayout->RecordLength(vexRecordTypeA));
        NoDispositionHost host;
        ModSystem(*h.s, host).AbortBundle(bundleId);
        fs::remove(accepted);
        if (inProcess(*h.s) != 0 || !boxes.shown().empty())
            fail("the abort left abstracts in process");
    });
    measured("take-in of the put-back file", [&] { takeInChecked(inst, count); });
    measured("mark all and release", [&] {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        HeadlessEnd end(*h.s);
        end.mod().ReleaseAllAbstract();
        end.end().release(editor::ReleaseRequest::Release);
        const std::string summary = boxes.shown().empty() ? std::string() : boxes.shown().front().text;
        if (summary.rfind(std::to_string(count) + " abstracts rebundled as ", 0) != 0)
            fail("the release said: " + summary);
    });
    std::printf("abort / take-in: %.2f (aim: at most 2)\n", abort.seconds / first.seconds);
    return abort.seconds <= 2 * first.seconds ? 0 : 1;
}
