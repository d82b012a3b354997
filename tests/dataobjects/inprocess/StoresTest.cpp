#include "HeldStore.h"
#include "InProcessTables.h"
#include "KnownWork.h"
#include "StoredFailures.h"

#include "Connection.h"
#include "StoreRows.h"
#include "TempDir.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quarnel;
using namespace quarnel::inprocess;
using quarnel::test::TempDir;

namespace {

std::shared_ptr<Connection> databaseFrom(const std::filesystem::path& file, const char* schema)
{
    std::ifstream in(std::filesystem::path(QUARNEL_SETUP_DIR) / schema);
    std::stringstream text;
    text << in.rdbuf();
    test::createDatabase(file, text.str());
    return test::openDatabase(file);
}

class InProcessTablesTest : public ::testing::Test {
protected:
    void SetUp() override { db_ = databaseFrom(dir_ / "Inproces.mdb", "inprocess-schema.sql"); }

    void add(int32_t id, int32_t errors, int32_t previous = 0)
    {
        db_->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, PrevEditsError) VALUES (?, ?, ?, ?)",
                     {Variant(id), Variant("record " + std::to_string(id)), Variant(errors), Variant(previous)});
    }
    std::pair<int32_t, int32_t> counts(int32_t id)
    {
        return {test::editsError(*db_, id), test::prevEditsError(*db_, id)};
    }

    TempDir dir_;
    std::shared_ptr<Connection> db_;
};

TEST_F(InProcessTablesTest, AnAbstractsTextGoesToThatAbstractAlone)
{
    add(7, 0);
    add(8, 0);
    InProcessTables store(*db_);
    EXPECT_TRUE(store.writeAbstract(8, "changed"));
    EXPECT_FALSE(store.writeAbstract(9, "nowhere")) << "an abstract not in process is no stored text";
    EXPECT_EQ(store.abstractText(7).concatText(), "record 7");
    EXPECT_EQ(store.abstractText(8).concatText(), "changed");
    EXPECT_TRUE(store.abstractText(9).isEmpty());
}

// Sort values come from each abstract's own record, for one abstract or for
// all; a value already stored is not written again.
TEST_F(InProcessTablesTest, SortValuesComeFromEachRecordAndUnchangedOnesAreNotRewritten)
{
    for (int32_t id : {3, 1, 2})
        add(id, 0);
    InProcessTables store(*db_);
    std::string suffix = "a";
    const auto valueOf = [&](const std::string& record) { return record.substr(7) + suffix; };
    const auto sorted = [&] {
        return db_->scalar("SELECT group_concat(AbsRefID || '=' || SortFieldValue, ' ') FROM "
                           "(SELECT * FROM tblProcessHeld ORDER BY AbsRefID)")
            .concatText();
    };
    const auto changes = [&] { return db_->scalar("SELECT total_changes()").toInt32(); };

    store.computeSortValues(std::nullopt, valueOf);
    EXPECT_EQ(sorted(), "1=1a 2=2a 3=3a");
    const int32_t before = changes();
    store.computeSortValues(std::nullopt, valueOf);
    EXPECT_EQ(changes(), before) << "values that did not change were written again";

    suffix = "b";
    store.computeSortValues(2, valueOf);
    store.computeSortValues(9, valueOf);
    EXPECT_EQ(sorted(), "1=1a 2=2b 3=3a");
    EXPECT_EQ(changes(), before + 1);
}

// A mark keeps the count an abstract had before it, even when marked twice,
// and taking the marks back returns every count.
TEST_F(InProcessTablesTest, ReleaseMarksKeepTheCountsToBringBack)
{
    add(1, 3);
    add(2, 0);
    add(3, 5);
    InProcessTables store(*db_);
    store.markForRelease(1);
    store.markForRelease(1);
    EXPECT_EQ(counts(1), std::make_pair(0, 3));
    store.markAllForRelease();
    EXPECT_EQ(counts(2), std::make_pair(0, 0));
    EXPECT_EQ(counts(3), std::make_pair(0, 5));
    EXPECT_EQ(store.releasableIds().size(), 3u);
    store.unmarkAll();
    EXPECT_EQ(counts(1), std::make_pair(3, 0));
    EXPECT_EQ(counts(2), std::make_pair(0, 0));
    EXPECT_EQ(counts(3), std::make_pair(5, 0));
    EXPECT_EQ(store.erringIdsInWorkingOrder(), (std::vector<int32_t>{1, 3}));
}

// Taking back moves the abstracts of one status only; one already in
// process (a cut run's copy) stays as it is.
TEST_F(InProcessTablesTest, TakingBackMovesOneStatusOnly)
{
    InProcessTables store(*db_);
    add(1, 4);
    store.setAside({1, SetAsideStatus::Held, "held copy", 2, Variant("ANN"), "BOB", "01/02/2024"});
    store.setAside({2, SetAsideStatus::Held, "held", 1, Variant("ANN"), "BOB", "01/02/2024"});
    store.setAside({3, SetAsideStatus::Rejected, "rejected", 0, Variant::null(), "BOB", "01/02/2024"});
    store.takeBack(SetAsideStatus::Held);
    EXPECT_EQ(store.idsInWorkingOrder(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(store.abstractText(1).concatText(), "record 1");
    EXPECT_EQ(store.setAsideIds(SetAsideStatus::Rejected), std::vector<int32_t>{3});
    EXPECT_EQ(store.setAsideCount(), 1);
}

// Undoing a registration batch takes out the journaled abstracts and no other.
TEST_F(InProcessTablesTest, AnUndoneTransferTakesOnlyTheJournaledAbstracts)
{
    add(1, 0);
    InProcessTables store(*db_);
    store.ensureTransferJournal();
    {
        TransferWriter batch(store);
        for (int32_t id : {2, 3}) {
            batch.journal(id);
            batch.append(id, "new");
        }
    }
    EXPECT_EQ(store.transferJournalRange().count, 2);
    store.dropJournaledTransfer();
    EXPECT_EQ(store.ids(), std::vector<int32_t>{1});
    EXPECT_EQ(store.transferJournalRange().count, 0);
}

TEST_F(InProcessTablesTest, TheStatusRecordIsTheFirstRow)
{
    db_->execute("INSERT INTO AbsStatus (held, ActiveBundleId) VALUES (1, 99)");
    InProcessTables store(*db_);
    store.setStatus(StatusField::ActiveBundleId, Variant(12));
    EXPECT_EQ(store.status(StatusField::ActiveBundleId).toInt32(), 12);
    EXPECT_EQ(db_->scalar("SELECT ActiveBundleId FROM AbsStatus WHERE held = 1").toInt32(), 99);
}

class HeldStoreTest : public ::testing::Test {
protected:
    void SetUp() override { db_ = databaseFrom(dir_ / "Tracking.mdb", "tracking-schema.sql"); }

    TempDir dir_;
    std::shared_ptr<Connection> db_;
};

// Holding again (a cut run) keeps the first; the first claim takes the
// abstract, a second one (another workstation) finds it gone.
TEST_F(HeldStoreTest, AnAbstractIsHeldOnceAndClaimedOnce)
{
    HeldStore held(*db_);
    held.hold({5, "first", 2, "ANN", "BOB", "01/02/2024"});
    held.hold({5, "second", 0, "CAT", "BOB", "01/03/2024"});
    held.hold({4, "other", 0, "CAT", "BOB", "01/03/2024"});
    const std::vector<HeldRow> rows = held.heldFor("ANN");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].abstract, "first");
    const std::optional<HeldCopy> copy = held.read(5);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->editsError.toInt32(), 2);
    EXPECT_EQ(held.heldForOf(Variant(4))->concatText(), "CAT");
    EXPECT_TRUE(held.claim(5, copy->hold));
    EXPECT_FALSE(held.claim(5, copy->hold));
    EXPECT_FALSE(held.read(5).has_value());
    EXPECT_FALSE(held.heldForOf(Variant(5)).has_value());
}

// A claim takes only the hold it copied: a row any column of which a later
// hold wrote otherwise (the record, the count, for whom, by whom, the day;
// a null included) stays exactly as it is.
TEST_F(HeldStoreTest, AClaimLeavesTheRowOfALaterHold)
{
    HeldStore held(*db_);
    held.hold({5, "first", 2, "ANN", "BOB", "01/02/2024"});
    const std::string copied = held.read(5)->hold;
    const char* laterHolds[] = {"UPDATE tblProcessHeld SET Abstract = 'first corrected'",
                                "UPDATE tblProcessHeld SET EditsError = 3",
                                "UPDATE tblProcessHeld SET heldfor = 'CAT'",
                                "UPDATE tblProcessHeld SET HeldBy = 'ANN'",
                                "UPDATE tblProcessHeld SET DateHeld = '01/03/2024'",
                                "UPDATE tblProcessHeld SET DateHeld = NULL"};
    for (const char* later : laterHolds) {
        SCOPED_TRACE(later);
        db_->execute("DELETE FROM tblProcessHeld");
        held.hold({5, "first", 2, "ANN", "BOB", "01/02/2024"});
        db_->execute(later);
        const std::string before = db_->scalar("SELECT Abstract || '|' || EditsError || '|' || heldfor || '|' || "
                                               "HeldBy || '|' || COALESCE(DateHeld, 'null') FROM tblProcessHeld")
                                       .concatText();
        EXPECT_FALSE(held.claim(5, copied));
        EXPECT_EQ(db_->scalar("SELECT Abstract || '|' || EditsError || '|' || heldfor || '|' || HeldBy || '|' || "
                              "COALESCE(DateHeld, 'null') FROM tblProcessHeld")
                      .concatText(),
                  before);
        EXPECT_NE(held.read(5)->hold, copied);
    }
}

// A pull's reservation stands until a claim takes the abstract: a pull
// whose reservation a claim elsewhere ended takes no later hold's row, even
// one written back as it was; its own claim ends every other reservation of
// the abstract, and the reservations go with what its token noted.
TEST_F(HeldStoreTest, AClaimTakesOnlyWhatItsPullStillReserves)
{
    HeldStore::keepJournal(*db_);
    HeldStore held(*db_);
    const HeldAbstract first{5, "first", 2, "ANN", "BOB", "01/02/2024"};
    held.hold(first);
    const std::string stopped = HeldStore::reservingToken(), elsewhere = HeldStore::reservingToken();
    EXPECT_TRUE(HeldStore::reserves(stopped));
    EXPECT_FALSE(HeldStore::reserves("0123456789abcdef0123456789abcdef"));
    held.reserve(stopped, {5, 6});
    const std::string copied = held.read(5)->hold;
    held.reserve(elsewhere, {5});
    EXPECT_TRUE(held.claim(5, held.read(5)->hold, elsewhere));
    held.hold(first);
    EXPECT_EQ(held.read(5)->hold, copied);
    EXPECT_FALSE(held.claim(5, copied, stopped));
    EXPECT_EQ(held.read(5)->hold, copied);
    // A pull an earlier build noted reserved nothing: the mark alone decides.
    EXPECT_TRUE(held.claim(5, copied, "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM tblHeldJournal").toInt32(), 1);
    held.forgetMoves(stopped);
    held.forgetMoves(elsewhere);
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM tblHeldJournal").toInt32(), 0);
}

// An edits database of the version before stored failures had an owner:
// upgraded, its rows are kept without an owner, seen by no registrar until
// one is given them, and the copies a pull keeps for a bundle's reports have
// their table.
TEST(StoredFailuresTest, AnEarlierEditsDatabaseIsUpgradedKeepingItsRowsWithoutAnOwner)
{
    TempDir dir;
    test::createDatabase(dir / "QuarnEdits.mdb",
                         "CREATE TABLE ImportEditResult (ID INTEGER PRIMARY KEY AUTOINCREMENT, AbsRefID INTEGER, "
                         "RecordId TEXT, EditSet TEXT, EditName TEXT, ErrorMessage TEXT, ErrFieldNumber TEXT, "
                         "ErrorField TEXT, OldValue TEXT, NewValue TEXT, Fix INTEGER NOT NULL DEFAULT 0, status INTEGER "
                         "NOT NULL DEFAULT 0, OriginalError INTEGER NOT NULL DEFAULT 0, RepHosp TEXT, Disposition TEXT, "
                         "errornumber INTEGER, project TEXT);"
                         "INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Disposition, OriginalError) VALUES "
                         "(7, 'a', 'InProcess', 1), (7, 'b', 'InProcess', 1), (8, 'c', 'Released', 1);");
    const auto db = test::openDatabase(dir / "QuarnEdits.mdb");
    ASSERT_TRUE(StoredFailures::kept(*db));
    StoredFailures::upgrade(*db);   // again: nothing more
    StoredFailures tst(*db, "TST");
    EXPECT_FALSE(tst.any());
    const auto ownerless = tst.ownerless();
    ASSERT_EQ(ownerless.size(), 2u);
    EXPECT_EQ(ownerless[1].first, 8);
    EXPECT_EQ(ownerless[1].second.concatText(), "Released");
    tst.giveOwnerless(7, "TST");
    EXPECT_EQ(tst.dispositionsOf({7}).size(), 2u);
    EXPECT_TRUE(StoredFailures(*db, "OTH").dispositionsOf({7}).empty());
    EXPECT_EQ(tst.ownerless().size(), 1u);
    tst.takeOver({8}, {{8, 3}});   // taken from no one: nothing to copy
    EXPECT_EQ(test::handedOverFailures(*db), 0);
    EXPECT_EQ(tst.dispositionsOf({8}).size(), 1u);
}

} // namespace

// Where the databases say a registrar's work is: an abstract of a bundle
// stays the work of whoever took the bundle in until it leaves that store
// (released, rejected, in the held store: one set aside as held stays in it
// until the release) or its stored failures say another's store holds it
// (pulled back); what a store read holds is no user's missing work.
TEST(KnownWorkTest, AnAbstractIsTheWorkOfTheStoreThatHoldsIt)
{
    TempDir dir;
    const auto track = databaseFrom(dir / "Tracking.mdb", "tracking-schema.sql");
    std::ifstream seed(std::filesystem::path(QUARNEL_SETUP_DIR) / "tracking-seed.sql");
    std::stringstream seedText;
    seedText << seed.rdbuf();
    track->executeScript(seedText.str());
    const auto edits = databaseFrom(dir / "QuarnEdits.mdb", "edits-schema.sql");
    track->execute("INSERT INTO Bundle_Registration (BundleId, Abstractor) VALUES (1, 'ALI'), (2, 'bob')");
    for (int32_t id = 1; id <= 8; ++id)
        track->execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId) VALUES (?, ?)",
                       {Variant(id), Variant(id <= 7 ? 1 : 2)});
    const auto event = [&](int32_t id, const char* description) {
        track->execute("INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code) SELECT ?, "
                       "Process_Event_Code FROM Process_Event_Description WHERE Event_Description = ?",
                       {Variant(id), Variant(description)});
    };
    event(1, "Transfer InProcess");   // 1: at work in ALI's store
    event(2, "Relase Abstract");
    event(3, "Reject Abstract");
    event(4, "Hold Abstract");        // set aside for a colleague, still in ALI's store
    HeldStore(*track).hold({5, "five", 0, "BOB", "ALI", "01/02/2024"});
    // 6: pulled back by BOB after a Hold All, with its failures; 7 passes,
    // pulled back the same way, and leaves no trace.
    // 5's rows stay set aside until its bundle's results are accumulated.
    edits->execute("INSERT INTO ImportEditResult (AbsRefID, Disposition, UserID) VALUES (6, 'Inprocess', 'BOB'), "
                   "(2, 'Released', 'ALI'), (9, 'InProcess', NULL), (5, 'H', 'ALI')");

    const KnownWork known(edits.get(), track.get());
    EXPECT_EQ(known.of("ALI").registered, (std::set<int32_t>{1, 4, 7}));
    EXPECT_TRUE(known.of("ALI").failing.empty()) << "a released abstract's rows are no work";
    EXPECT_EQ(known.of("ali").registered, known.of("ALI").registered) << "user IDs match without regard to case";
    EXPECT_EQ(known.of("BOB").failing, (std::set<int32_t>{6}));
    EXPECT_EQ(known.of("BOB").registered, (std::set<int32_t>{8})) << "taken in as bob";
    EXPECT_EQ(known.of("").failing, (std::set<int32_t>{9}));
    EXPECT_EQ(known.of("ALI").text(),
              "3 abstracts of the user's bundles registered in the tracking database and neither released, rejected "
              "nor held since");
    // BOB's store read: 7 is there, so ALI misses 1 and 4.
    EXPECT_EQ(known.of("ALI", {6, 7}).registered, (std::set<int32_t>{1, 4}));
    EXPECT_EQ(known.of("BOB", {6, 7}).registered, (std::set<int32_t>{8}));
    EXPECT_TRUE(known.all({1, 4, 6, 7, 8, 9}).empty());
    // On a server the registrations are every workstation's: not read.
    EXPECT_TRUE(KnownWork(nullptr, nullptr).of("ALI").empty());
}
