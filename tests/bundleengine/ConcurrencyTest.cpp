// Several processes on one tracking database: ids are never handed out
// twice, and a registration killed part-way is completed by a second run.

#include "BundleFixture.h"
#include "ModGlobal.h"
#include "SqlStatement.h"
#include "StoreRows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quarnel::test {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Connection> openDatabase(const fs::path& file)
{
    // Each process opens its own handle, since an SQLite connection must not be carried across a
    // fork.
    auto c = Connection::create();
    c->open(quarnel::connectionStringFor(file.string()), "", "");
    return c;
}

std::shared_ptr<Connection> openTracking(const BundleInstallation& inst)
{
    auto c = Connection::create();
    c->open(inst.trackingConnectionString(), "", "");
    return c;
}

// In a child process: connections of its own (the parent's stay untouched and
// are never closed here), then `work`, then _exit with 0 when it succeeded.
template <typename Work>
pid_t child(Work work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Starts as failure, so that work returning false and work throwing both end with exit
        // status 1.
        int status = 1;
        try {
            status = work() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which the kill test relies on.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Slows the registration by 20 ms at each status report, so that the parent has time to kill the
// child before all abstracts are in.
class SlowProgress : public RegistrationProgress {
public:
    void show(const BundleInformation&) override {}
    void setStatus(const std::string&, int32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    void finish() override {}
};

class Processes : public ::testing::TestWithParam<DbProvider> {};

} // namespace

TEST_P(Processes, NeverReceiveTheSameBundleIdOrAbstractReference)
{
    BundleInstallation inst(GetParam());
    const fs::path bundle = inst.writeBundle("x.txt", {BundleInstallation::records()[0]}, false);
    constexpr int kRounds = 60;
    std::vector<pid_t> children;
    for (int n = 0; n < 2; ++n) {
        const fs::path out = inst.root() / ("ids" + std::to_string(n));
        children.push_back(child([&, out] {
            // Created inside the child, so it collects that child's boxes only; one box is enough
            // to make the child fail at the end.
            ScriptedMessageBox boxes;
            QuarnEngine engine;
            auto track = openTracking(inst);
            engine.setTrackDB(track);
            engine.setRecordLayout(inst.layout);
            std::shared_ptr<clsBundle> description = engine.CreateBundle(bundle.string());
            std::ofstream ids(out);
            for (int i = 0; i < kRounds; ++i) {
                // The same description is registered again in each round and takes a new id each
                // time.
                if (!engine.RegisterBundle("DEM"))
                    return false;
                ids << "B" << description->BundleId() << '\n';
                // Takes three numbers in one call and returns the first: 7 stands for 7, 8 and 9.
                const int32_t first = takeCounter(*track, "AbsRefID", "AbsRefID", 3);
                for (int k = 0; k < 3; ++k)
                    ids << "R" << first + k << '\n';
            }
            return boxes.shown().empty();
        }));
    }
    // Both children must have ended before their files are read, or the counts below could miss
    // lines.
    for (pid_t pid : children)
        EXPECT_EQ(exitStatus(pid), 0);

    // The sets drop duplicates while the counts do not, so an id handed out twice makes a set
    // smaller than its count.
    std::set<std::string> bundles, references;
    size_t bundleCount = 0, referenceCount = 0;
    for (int n = 0; n < 2; ++n) {
        std::ifstream in(inst.root() / ("ids" + std::to_string(n)));
        for (std::string word; in >> word;) {
            if (word[0] == 'R') {
                references.insert(word);
                ++referenceCount;
            } else {
                bundles.insert(word);
                ++bundleCount;
            }
        }
    }
    EXPECT_EQ(bundleCount, 2u * kRounds);
    EXPECT_EQ(bundles.size(), bundleCount);
    EXPECT_EQ(referenceCount, 6u * kRounds);
    EXPECT_EQ(references.size(), referenceCount);
    // The counters hold the next free number and began at 1: 2 * 60 bundle ids leave 121, and 2 *
    // 60 * 3 references leave 361.
    EXPECT_EQ(inst.count(*inst.track, "SELECT BundleId FROM BundleID"), 1 + 2 * kRounds);
    EXPECT_EQ(inst.count(*inst.track, "SELECT AbsRefID FROM AbsRefID"), 1 + 6 * kRounds);
    EXPECT_EQ(registeredBundles(*inst.track), 2 * kRounds);
}

TEST_P(Processes, KilledRegistrationIsCompletedByTheNextRunWithoutDuplicates)
{
    BundleInstallation inst(GetParam());
    ScriptedMessageBox boxes;
    constexpr int kRecords = 40;
    std::vector<std::string> recs;
    // Goes round the demo records again when there are fewer than forty of them.
    for (int i = 0; i < kRecords; ++i)
        recs.push_back(BundleInstallation::records()[static_cast<size_t>(i) % BundleInstallation::records().size()]);
    auto b = inst.takeIn(inst.writeBundle("forty.txt", recs, true));
    const int32_t bundleId = b->BundleId();

    const pid_t pid = child([&] {
        QuarnEngine engine;
        engine.setTrackDB(openTracking(inst));
        engine.setInProcessDB(openDatabase(inst.inProcessFile()));
        engine.setRecordLayout(inst.layout);
        engine.setUser("DEM");
        engine.setAccBunDir(inst.folder("Accepted").string());
        // The child's engine is new, so it reopens the filed bundle by its id, and the received
        // date is set again before the abstracts are registered.
        engine.ReopenBundle(bundleId)->setReceivedDate("12012026");
        SlowProgress progress;
        engine.setProgress(&progress);
        // Two abstracts a batch makes twenty batches, which gives many places where the kill can
        // fall.
        engine.setCommitEvery(2);
        return engine.RegisterAbstracts(true);
    });
    // Killed once a few batches are in, most likely inside the next one.
    auto reader = openTracking(inst);
    for (int waited = 0; waited < 2000; ++waited) {
        // Six rows are three whole batches. The loop gives up after 2000 waits of 2 ms, and the
        // check on the row count below then fails.
        if (registeredRows(*reader) >= 6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    // -1 proves that the signal ended the child; a child that had finished by itself would give 0
    // or 1.
    EXPECT_EQ(exitStatus(pid), -1);
    reader.reset();

    // Drops the old engine and opens new connections, much as a restarted program would.
    inst.connect();
    const int64_t before = registeredRows(*inst.track);
    EXPECT_GE(before, 6);
    EXPECT_LT(before, kRecords);
    // A batch between the server and the store is finished at the next start.
    ASSERT_TRUE(inst.engine().CompleteTransfers());
    EXPECT_EQ(inProcessRows(*inst.inProcess), before);

    auto again = inst.engine().ReopenBundle(bundleId);
    ASSERT_EQ(again->Status(), 0);
    EXPECT_TRUE(again->crlf());
    EXPECT_EQ(again->NumberOfAbstracts(), kRecords);
    again->setReceivedDate("12012026");
    ASSERT_TRUE(inst.engine().RegisterAbstracts(true));
    EXPECT_TRUE(boxes.shown().empty());

    EXPECT_EQ(registeredAbstracts(*inst.track), kRecords);
    // Together with the count of 40 above, a span of 40 means the numbers have no gap, although
    // two runs gave them out.
    EXPECT_EQ(inst.count(*inst.track, "SELECT MAX(AbsRefID) - MIN(AbsRefID) + 1 FROM Abstract_Registration"), kRecords);
    // 41 shows that the second run went on with numbers already taken instead of drawing new ones.
    EXPECT_EQ(inst.count(*inst.track, "SELECT AbsRefID FROM AbsRefID"), 1 + kRecords);
    EXPECT_EQ(inProcessRows(*inst.inProcess), kRecords);
    EXPECT_EQ(inst.count(*inst.track, "SELECT COUNT(*) FROM (SELECT DISTINCT AbsRefID, process_event_code FROM "
                                      "Abstract_Processing_Event) AS events"),
              3 * kRecords);
    // 120 rows and 120 different pairs of abstract and event code mean that no event was written
    // twice.
    EXPECT_EQ(eventRows(*inst.track), 3 * kRecords);
    // Every abstract in process carries its own reference number.
    SqlStatement st(*inst.inProcess, "SELECT AbsRefID, substr(Abstract, 5955, 10) FROM tblProcessHeld");
    while (st.step()) {
        // The number stands left-aligned in ten columns, so 7 is expected as the digit and nine
        // blanks.
        std::string expected = std::to_string(st.column(0).toInt32());
        expected.resize(10, ' ');
        EXPECT_EQ(st.column(1).toText(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, Processes, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) { return providerName(info.param); });

} // namespace quarnel::test
