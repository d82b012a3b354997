// A registrar's in-process store older than the tracking database (put back
// from a copy taken before her last release, hold, rejection or abort, or
// with a whole installation whose snapshot kept it): the tracking database
// decides. At the login, and before a release, the abstracts it shows have
// left the store since are taken out of it and named in one box; none of
// them is written to a release file, RejAbs.BUN or the held store again.
#include "AppSession.h"
#include "InProcessTables.h"
#include "IntakeFixture.h"
#include "QuarnEngine.h"
#include "StoreAgainstTracking.h"
#include "clsUser.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

using namespace quarnel::intake;
using namespace quarnel::intake::test;

namespace {

constexpr int kAbstracts = 3;

fs::path storeFile(shell::AppSession& s) { return fs::canonical(s.stores().gInProcessDB->dataSource()); }

uintmax_t sizeOr0(const fs::path& p)
{
    std::error_code ec;
    const uintmax_t n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

fs::path releaseFile(shell::AppSession& s) { return fs::path(s.gQuarnedAbstractsDir) / "P0000001.BUN"; }
fs::path rejectedFile(shell::AppSession& s) { return fs::path(s.gRejectedAbsDir) / "RejAbs.BUN"; }

// What the work since the copy did with the bundle's abstracts, as the
// registrar (or her colleague) did it.
struct Since {
    const char* name;
    std::function<void(const shell::test::ShellInstallation&)> work;
    const char* boxLine;   // the box's line of it, up to its reference numbers
};

void releaseAll(shell::AppSession& s)
{
    HeadlessEnd end(s);
    end.mod().marks().ReleaseAllAbstract();
    end.end().release(ReleaseRequest::Release);
}

const Since kSince[] = {
    {"released",
     [](const shell::test::ShellInstallation& inst) {
         HeadlessProgram h(inst);
         releaseAll(*h.s);
     },
     "3 abstracts released by TST on "},
    {"held",
     [](const shell::test::ShellInstallation& inst) {
         HeadlessProgram h(inst);
         HeadlessEnd end(*h.s);
         ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
         end.end().release(ReleaseRequest::HoldAll);
     },
     "3 abstracts held for OTH by TST on "},
    {"rejected",
     [](const shell::test::ShellInstallation& inst) {
         HeadlessProgram h(inst);
         HeadlessEnd end(*h.s);
         ASSERT_TRUE(end.mod().rejected().RejectAllAbstracts());
         end.end().release(ReleaseRequest::RejectAll);
     },
     "3 abstracts rejected by TST on "},
    {"aborted",
     [](const shell::test::ShellInstallation& inst) {
         HeadlessProgram h(inst);
         ProposedSaveAs view;
         abortBundle(*h.s, view);
     },
     "3 abstracts no longer registered (their bundle was aborted): "},
    // The whole installation's snapshot kept TST's store from before she
    // held the bundle for OTH, who pulled it and released it since.
    {"held, then released by a colleague",
     [](const shell::test::ShellInstallation& inst) {
         std::vector<int32_t> all;
         {
             HeadlessProgram h(inst);
             HeadlessEnd end(*h.s);
             all = inprocess::InProcessTables(*h.s->gInProcessDB).ids();
             ASSERT_TRUE(end.mod().held().HoldAllAbstracts("OTH"));
             end.end().release(ReleaseRequest::HoldAll);
         }
         HeadlessProgram o(inst, "OTH");
         HeadlessEnd end(*o.s);
         ASSERT_EQ(end.mod().held().MoveAbstractsFromHeldToInProc(all).size(), all.size());
         runEditsAfterPull(*o.s);
         releaseAll(*o.s);
     },
     "3 abstracts released by OTH on "},
};

// What the installation holds that a second release, hold or rejection
// would change.
struct Outside {
    uintmax_t releaseFile = 0, rejectedFile = 0;
    int32_t held = 0, events = 0, accumulated = 0;
    bool operator==(const Outside&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Outside& x)
{
    return o << "release file " << x.releaseFile << ", RejAbs.BUN " << x.rejectedFile << ", held " << x.held
             << ", events " << x.events << ", accumulated " << x.accumulated;
}
Outside outside(shell::AppSession& s)
{
    return {sizeOr0(releaseFile(s)), sizeOr0(rejectedFile(s)), heldRows(*s.gTrackDB), eventRows(*s.gTrackDB),
            accumulatedRows(*s.gTrackDB)};
}

class StaleStore : public ::testing::TestWithParam<DbProvider> {
protected:
    // An installation with TST's bundle of three abstracts taken in, the
    // copy of TST's store (and, `withEdits`, of the edits database) taken
    // then, and the work `since` done after it; the copy is put back.
    std::unique_ptr<shell::test::ShellInstallation> restoredAfter(const Since& since, bool withEdits = false)
    {
        auto inst = std::make_unique<shell::test::ShellInstallation>(GetParam());
        std::vector<fs::path> files;
        {
            HeadlessProgram h(*inst);
            addUser(*h.s, "OTH", "Other, Otto");
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary)
                << demoBundle('9', kAbstracts);
            takeIn(*h.s, "ONE.DAT");
            EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), kAbstracts);
            files.push_back(storeFile(*h.s));
            if (withEdits)
                files.push_back(fs::canonical(h.s->gEditDB->dataSource()));
        }
        std::vector<std::string> copies;
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            copies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        since.work(*inst);
        for (size_t i = 0; i < files.size(); ++i)
            std::ofstream(files[i], std::ios::binary | std::ios::trunc) << copies[i];
        return inst;
    }

    ScriptedMessageBox boxes;
};

// Seen before: no box, and the release after the login wrote the bundle's
// abstracts into its release file a second time (held or rejected ones
// into the held store or RejAbs.BUN again). Now the login takes them out
// and says so, and the store's release changes nothing outside it.
TEST_P(StaleStore, TheLoginTakesOutWhatLeftSinceAndNothingLeavesTwice)
{
    for (const Since& since : kSince) {
        SCOPED_TRACE(since.name);
        const auto inst = restoredAfter(since);
        HeadlessProgram h(*inst);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), kAbstracts) << "the copy is back";
        const Outside before = outside(*h.s);
        boxes.clear();
        HeadlessEnd end(*h.s);
        end.recoverAtStart();
        const std::vector<MessageBoxRequest> atLogin = boxes.shown();
        const int32_t leftInProcess = inProcessRows(*h.s->gInProcessDB);
        // Nothing is left to release; a release asked for all the same
        // writes nothing anywhere.
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        EXPECT_EQ(outside(*h.s), before);
        EXPECT_EQ(repeatedEvents(*h.s->gTrackDB, "Relase Abstract"), 0);
        EXPECT_EQ(leftInProcess, 0);
        EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 0);
        ASSERT_EQ(atLogin.size(), 1u);
        EXPECT_EQ(atLogin[0].title, std::optional<std::string>("Quarnel"));
        EXPECT_NE(atLogin[0].text.find(since.boxLine), std::string::npos) << atLogin[0].text;
        EXPECT_NE(atLogin[0].text.find("1 to 3."), std::string::npos) << atLogin[0].text;
        if (HasFailure())
            return;
    }
}

// The store and the edits database put back together (a backup of the
// installation's files, the tracking database on the server or not in
// it): the failures of the abstracts that left are not accumulated again by
// the next bundle's end, unless their own end is still to come (none here:
// the tracking database holds them, or their bundle was aborted).
TEST_P(StaleStore, TheFailuresOfWhatLeftAreNotAccumulatedAgain)
{
    for (const Since& since : kSince) {
        SCOPED_TRACE(since.name);
        const auto inst = restoredAfter(since, true);
        HeadlessProgram h(*inst);
        std::vector<int32_t> accumulatedBefore;
        for (int32_t id = 1; id <= kAbstracts; ++id)
            accumulatedBefore.push_back(accumulatedRows(*h.s->gTrackDB, id));
        HeadlessEnd(*h.s).recoverAtStart();
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "TWO.DAT", std::ios::binary)
            << demoBundle('9', kAbstracts);
        takeIn(*h.s, "TWO.DAT");
        releaseAll(*h.s);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        for (int32_t id = 1; id <= kAbstracts; ++id)
            EXPECT_EQ(accumulatedRows(*h.s->gTrackDB, id), accumulatedBefore[static_cast<size_t>(id - 1)]) << id;
        EXPECT_EQ(storedFailures(*h.s->gEditDB), 0);
        if (HasFailure())
            return;
    }
}

// The store put back after its release, the program's start not finishing
// anything (the copy holds no note): the engine's release itself writes
// none of the abstracts the tracking database shows released, and the
// release of the tab holds the store against the tracking database first,
// names them, and releases nothing.
TEST_P(StaleStore, TheReleaseNeverWritesWhatTheTrackingDatabaseShowsReleased)
{
    const auto inst = restoredAfter(kSince[0]);
    HeadlessProgram h(*inst);
    ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), kAbstracts);
    const Outside before = outside(*h.s);
    ASSERT_GT(before.releaseFile, 0u);
    HeadlessEnd end(*h.s);
    end.mod().marks().ReleaseAllAbstract();
    boxes.clear();
    std::string names;
    int32_t released = -1, inProcess = -1;
    EXPECT_TRUE(h.s->gBundleEngine->Release(names, released, inProcess));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(inProcess, kAbstracts);
    EXPECT_EQ(outside(*h.s), before);

    boxes.clear();
    EXPECT_FALSE(end.end().release(ReleaseRequest::Release));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("The tracking database shows that 3 abstracts of your in-process database "
                                          "have left it since",
                                          0),
              0u)
        << boxes.shown()[0].text;
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
    EXPECT_EQ(outside(*h.s), before);
}

// What the tracking database does not show has left stays: an abstract set
// aside to be held, one set aside to be rejected and taken back (its reject
// event logged, its record in no RejAbs.BUN), and, with a tracking database
// older than the store (its counter not past the store's numbers, which it
// has not registered), every abstract.
TEST_P(StaleStore, WhatTheTrackingDatabaseDoesNotShowLeftStays)
{
    shell::test::ShellInstallation inst(GetParam());
    HeadlessProgram h(inst);
    addUser(*h.s, "OTH", "Other, Otto");
    std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary) << demoBundle('9', kAbstracts);
    takeIn(*h.s, "ONE.DAT");
    const std::vector<int32_t> ids = inprocess::InProcessTables(*h.s->gInProcessDB).ids();
    setAsideForRelease(*h.s, ids);
    HeadlessEnd end(*h.s);
    ASSERT_TRUE(end.mod().setAside().UnHoldAllAbstracts(inprocess::SetAsideStatus::Rejected));
    ASSERT_EQ(eventsNamed(*h.s->gTrackDB, "Reject Abstract", ids[2]), 1);
    ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 2);
    ASSERT_EQ(setAsideRows(*h.s->gInProcessDB), 1);
    boxes.clear();
    end.recoverAtStart();
    EXPECT_EQ(boxes.shown().size(), 0u);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 2);
    EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 1);

    // The tracking database put back from before the take-in.
    Connection& track = *h.s->gTrackDB;
    track.execute("DELETE FROM Abstract_Processing_Event");
    track.execute("DELETE FROM Abstract_Registration");
    track.execute("UPDATE AbsRefID SET AbsRefID = 1");
    EXPECT_EQ(takeOutWhatLeftSince(end.mod()), 0);
    EXPECT_EQ(boxes.shown().size(), 0u);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB), 2);
    EXPECT_EQ(setAsideRows(*h.s->gInProcessDB), 1);
}

// The box's words: by kind, day and registrar, the numbers in runs.
TEST(StoreAgainstTrackingText, NamesEachKindWithItsDayAndRegistrar)
{
    const std::vector<LeftSince> left = {
        {1, LeftHow::Released, "12/01/2026", "TST", {}}, {2, LeftHow::Released, "12/01/2026", "TST", {}},
        {3, LeftHow::Released, "12/01/2026", "TST", {}}, {7, LeftHow::Released, "12/01/2026", "TST", {}},
        {5, LeftHow::Held, "12/02/2026", "TST", "OTH"},  {9, LeftHow::Aborted, {}, {}, {}},
    };
    EXPECT_EQ(leftSinceText(left),
              "The tracking database shows that 6 abstracts of your in-process database have left it since it was "
              "last used (it was put back from an earlier copy):\r"
              "4 abstracts released by TST on 12/01/2026: 1 to 3, 7.\r"
              "1 abstract held for OTH by TST on 12/02/2026: 5.\r"
              "1 abstract no longer registered (its bundle was aborted): 9.\r"
              "They are taken out of your in-process database, and none of them is released, held or rejected again. "
              "Your other abstracts are as they were.");
    EXPECT_EQ(leftSinceText({}), "");
}

INSTANTIATE_TEST_SUITE_P(Tracking, StaleStore, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace

} // namespace quarnel::disposition::test
