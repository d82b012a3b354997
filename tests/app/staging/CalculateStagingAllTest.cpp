// CalculateStagingAll over the in-process table of an invented in-process
// database.

#include "CalculateStagingAll.h"
#include "ComError.h"
#include "ProcessHeldAbstracts.h"
#include "RecordFields.h"
#include "Recordset.h"
#include "StagingFixture.h"
#include "StoreRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace quarnel::staging {
namespace {

using quarnel::test::abstractText;
using quarnel::test::inProcessRows;

using test::abstractWith;
using test::breastAbstract;

// Writes every call on the progress window into one list, so that a test can compare the order of
// calls as well as the percentages.
class RecordingProgress : public StagingProgress {
public:
    void Show() override { events.push_back("show"); }
    // std::to_string gives six decimals, and the first five characters are kept: 25 becomes
    // "25.00" and 100 becomes "100.0".
    void SetPercent(double percent) override { events.push_back(std::to_string(percent).substr(0, 5)); }
    void Unload() override { events.push_back("unload"); }
    std::vector<std::string> events;
};

// Gives each test its own database file and connection. The layout needs a whole control database
// to build, so it is made once and shared by the suite.
class CalculateStagingAllTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { layout_ = test::version10Layout(); }
    // Without this the layout would live on until static destruction, after main has returned.
    static void TearDownTestSuite() { layout_.reset(); }

    void SetUp() override
    {
        // A SQLite file in spite of its extension: the C API creates the table, and the handle is
        // closed before Connection opens the same file.
        const auto file = dir_ / "InProcess.mdb";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE tblProcessHeld (AbsRefID INTEGER NOT NULL PRIMARY KEY, Abstract TEXT, "
                               "EditsError INTEGER DEFAULT 0, PrevEditsError INTEGER DEFAULT 0, "
                               "SortFieldValue TEXT DEFAULT '')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        db_ = Connection::create();
        db_->open(quarnel::connectionStringFor(file.string()), "", "");
    }

    void add(int32_t absRefID, const std::string& record)
    {
        db_->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, 0)",
                     {Variant(absRefID), Variant(record)});
    }
    std::string stored(int32_t absRefID) const { return abstractText(*db_, absRefID); }
    std::string field(int32_t absRefID, const char* name) const
    {
        return ReadRecordField(*layout_, stored(absRefID), name);
    }

    // Members are destroyed in reverse order, so db_ lets go of the connection before dir_ is
    // destroyed.
    test::TempDir dir_;
    std::shared_ptr<Connection> db_;
    static std::shared_ptr<NAACCRLayout> layout_;
};
std::shared_ptr<NAACCRLayout> CalculateStagingAllTest::layout_;

TEST_F(CalculateStagingAllTest, EveryAbstractIsStagedAndStoredWithTheProgressShown)
{
    const std::string old = abstractWith(*layout_, {{"DxDate", "06302003"}});
    // The lymph node code 77 makes the calculation fail. DerivedN is filled beforehand so that the
    // test can see the failure blank it; an already blank field would prove nothing.
    const std::string failing = abstractWith(*layout_, {{"CSLymphNodes", "77"}, {"DerivedN", "10"}});
    add(101, breastAbstract(*layout_));
    add(102, old);
    add(103, failing);
    add(104, abstractWith(*layout_, {{"CSExt", "40"}}));

    modCollabStaging staging(layout_, 7);
    ProcessHeldAbstracts store(db_);
    RecordingProgress progress;
    CalculateStagingAll(staging, store, progress);

    // Four abstracts make steps of 100 / 4 = 25 percent, and the failed third one counts like the
    // others.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"show", "25.00", "50.00", "75.00", "100.0", "unload"}));
    EXPECT_EQ(field(101, "DerivedStageGroup"), "22");
    EXPECT_EQ(field(101, "CSVerLatest"), "2.1.0 ");
    EXPECT_EQ(stored(102), old) << "a diagnosis before 2004 is stored back unchanged";
    EXPECT_EQ(field(103, "CSVer1st"), "2.1.0 ") << "a failed calculation still sets the versions";
    EXPECT_EQ(field(103, "DerivedN"), "  ");
    EXPECT_EQ(field(103, "DerivedTNMFlag"), " ");
    EXPECT_EQ(field(104, "DerivedStageGroup"), "32") << "abstracts after the failure are staged";
    EXPECT_EQ(inProcessRows(*db_), 4);
}

// The walk reads each record when its turn comes; an abstract that left the
// store after the walk began is passed over.
TEST_F(CalculateStagingAllTest, TheWalkReadsEachRecordInTurnAndPassesOverOneThatLeft)
{
    add(1, "first");
    add(2, "second");
    add(3, "third");
    ProcessHeldAbstracts walk(db_);
    ASSERT_EQ(walk.BeginWalk(), 3);
    std::string record;
    ASSERT_TRUE(walk.NextAbstract(record));
    EXPECT_EQ(record, "first");
    // StoreAbstract takes no AbsRefID: it writes to the row that NextAbstract gave last, here row
    // 1. It therefore has to come before the next NextAbstract.
    walk.StoreAbstract("first, staged");
    // Row 2 goes after BeginWalk has counted it, so the walk gives fewer records than the 3 it
    // announced. A caller has to stop when NextAbstract returns false, not at the count.
    db_->execute("DELETE FROM tblProcessHeld WHERE AbsRefID = 2");
    ASSERT_TRUE(walk.NextAbstract(record));
    EXPECT_EQ(record, "third");
    EXPECT_FALSE(walk.NextAbstract(record));
    walk.EndWalk();
    EXPECT_EQ(stored(1), "first, staged");
}

TEST_F(CalculateStagingAllTest, OneAbstractShowsAHundredPercentAtOnce)
{
    add(7, breastAbstract(*layout_));
    // With 1 here DerivedSS1977 and its flag are filled while DerivedT and DerivedSS2000 stay
    // blank; the run with 7 above fills DerivedStageGroup for the same abstract.
    modCollabStaging staging(layout_, 1);
    ProcessHeldAbstracts store(db_);
    RecordingProgress progress;
    CalculateStagingAll(staging, store, progress);
    EXPECT_EQ(progress.events, (std::vector<std::string>{"show", "100.0", "unload"}));
    EXPECT_EQ(field(7, "DerivedSS77Flag"), "1");
    EXPECT_EQ(field(7, "DerivedSS1977"), "3");
    EXPECT_EQ(field(7, "DerivedT"), "  ");
    EXPECT_EQ(field(7, "DerivedSS2000"), " ");
}

TEST_F(CalculateStagingAllTest, AnEmptyStoreReturnsAtOnce)
{
    modCollabStaging staging(layout_, 7);
    ProcessHeldAbstracts store(db_);
    RecordingProgress progress;
    CalculateStagingAll(staging, store, progress);
    // Not even Show is called, so no window appears and no percentage is worked out from a count
    // of 0.
    EXPECT_TRUE(progress.events.empty());
}

// A store that fails when the second abstract is stored.
class FailingStore : public InProcessAbstracts {
public:
    explicit FailingStore(std::vector<std::string> records) : records_(std::move(records)) {}
    int32_t BeginWalk() override { return static_cast<int32_t>(records_.size()); }
    bool NextAbstract(std::string& record) override
    {
        if (next_ >= records_.size())
            return false;
        record = records_[next_++];
        return true;
    }
    void StoreAbstract(const std::string& record) override
    {
        // NextAbstract has already moved next_ on, so 2 means that the second record is in hand.
        // The throw comes before push_back, which leaves just the first record in stored.
        if (next_ == 2)
            throw ComError(0x80004005, "tblProcessHeld", "disk full");
        stored.push_back(record);
    }
    void EndWalk() override { ended = true; }
    std::vector<std::string> stored;
    bool ended = false;

private:
    std::vector<std::string> records_;
    size_t next_ = 0;
};

TEST_F(CalculateStagingAllTest, AnErrorEndsTheRunAndUnloadsTheWindow)
{
    FailingStore store({breastAbstract(*layout_), breastAbstract(*layout_), breastAbstract(*layout_)});
    modCollabStaging staging(layout_, 7);
    RecordingProgress progress;
    // The error reaches the caller, but only after the window is unloaded and the walk is ended,
    // as the next checks show.
    EXPECT_THROW(CalculateStagingAll(staging, store, progress), ComError);
    EXPECT_EQ(progress.events.back(), "unload");
    EXPECT_TRUE(store.ended);
    ASSERT_EQ(store.stored.size(), 1u) << "the abstract before the error keeps its new text";
    EXPECT_EQ(ReadRecordField(*layout_, store.stored[0], "DerivedStageGroup"), "22");
}

TEST_F(CalculateStagingAllTest, AbstractsStoredBeforeAStagingErrorAreKeptInTheDatabase)
{
    add(1, breastAbstract(*layout_));
    add(2, breastAbstract(*layout_));
    add(3, breastAbstract(*layout_));
    test::ScriptedLibrary lib;
    // The first abstract is calculated, the second raises and the third is not reached.
    lib.failOnCall = 2;
    // The built library gives "22" for this same abstract, so finding "31" later proves that the
    // scripted result was stored.
    lib.output(cstage::out::DerivedStageGroup, "31");
    modCollabStaging staging(layout_, 7);
    {
        // The inner block ends the store's life before the file is read again.
        ProcessHeldAbstracts store(db_);
        RecordingProgress progress;
        EXPECT_THROW(CalculateStagingAll(staging, store, progress), ComError);
    }
    // Read through a connection of its own: the first row is on disk.
    auto again = Connection::create();
    again->open(quarnel::connectionStringFor((dir_ / "InProcess.mdb").string()), "", "");
    const auto abstractOf = [&](int32_t id) { return abstractText(*again, id); };
    EXPECT_EQ(ReadRecordField(*layout_, abstractOf(1), "DerivedStageGroup"), "31");
    // breastAbstract gives the same text each time for one layout, so a new one serves as the
    // unchanged original.
    EXPECT_EQ(abstractOf(2), breastAbstract(*layout_));
    EXPECT_EQ(abstractOf(3), breastAbstract(*layout_));
}

} // namespace
} // namespace quarnel::staging
