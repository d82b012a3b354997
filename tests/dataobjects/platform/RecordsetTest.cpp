/*
 * Runs Recordset against an SQLite file through opening, moving, finding, seeking, bookmarks,
 * editing and deleting. Before each test the fixture builds a fresh database, with one keyed table
 * and one without a key, and opens a connection to it that the test's record sets share. Where a
 * write matters, the test also asks the connection directly with scalar, so what the table holds
 * is checked apart from what the set shows. Expected failures are compared by number: errorOf
 * turns a thrown ComError into the code that the test names.
 */
#include "ComError.h"
#include "DbErrors.h"
#include "Recordset.h"
#include "TempDir.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quarnel;
using quarnel::test::TempDir;

namespace {

class RecordsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows are chosen for the tests below: DxDate has a Null Prompting and a set Protected
        // flag, NOCASE lets 'psite' match PSite inside SQL, and NoKey holds two identical rows
        // that no key can tell apart.
        test::createDatabase(file_,
                             "CREATE TABLE Fields (Id INTEGER PRIMARY KEY, FieldName TEXT COLLATE NOCASE, Item INTEGER,"
                             " Prompting TEXT, Protected BOOLEAN DEFAULT 0);"
                             "INSERT INTO Fields VALUES (1, 'DxDate', 390, NULL, 1);"
                             "INSERT INTO Fields VALUES (2, 'PSite', 400, 'C', 0);"
                             "INSERT INTO Fields VALUES (3, 'LastName', 2230, 'X', 0);"
                             "CREATE TABLE NoKey (Code TEXT, Label TEXT);"
                             "INSERT INTO NoKey VALUES ('A', 'first'), ('A', 'first'), ('B', 'second');");
        conn_ = test::openDatabase(file_);
    }

    // The defaults give a read-only static set, so a test that writes has to pass a lock type. The
    // params fill the ? marks of the source.
    std::shared_ptr<Recordset> openSet(const std::string& source, int32_t lock = adLockReadOnly,
                                       int32_t options = adCmdUnspecified, std::vector<Variant> params = {})
    {
        auto rs = Recordset::create();
        rs->open(source, conn_, adOpenStatic, lock, options, std::move(params));
        return rs;
    }

    // Returns 0 when nothing was thrown, so a missing error shows up as a mismatch with the
    // expected code. An exception of another type passes through and fails the test.
    static int32_t errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ComError& e) {
            return e.number();
        }
        return 0;
    }

    // The order of these members matters: file_ is built from dir_, and destruction runs
    // backwards, so the fixture lets go of its connection before the folder object goes.
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "rs.db";
    std::shared_ptr<Connection> conn_;
};

TEST_F(RecordsetTest, WalksRowsAndReadsFieldsByNameOrPosition)
{
    auto rs = openSet("SELECT FieldName, Item, Prompting, Protected FROM Fields WHERE Item >= ? ORDER BY Item", adLockReadOnly,
                      adCmdText, {Variant(int16_t{390})});
    EXPECT_EQ(rs->state(), adStateOpen);
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_FALSE(rs->bof());
    // Names are matched without regard to case, and positions count from 0, so value(1) is Item.
    EXPECT_EQ(rs->value("fieldname").toText(), "DxDate");
    EXPECT_EQ(rs->value(1).toInt16(), 390);
    EXPECT_TRUE(rs->value("Prompting").isNull());
    EXPECT_EQ(rs->value("Protected"), Variant(true));
    std::vector<std::string> names;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        names.push_back(rs->value("FieldName").toText());
    EXPECT_EQ(names, (std::vector<std::string>{"DxDate", "PSite", "LastName"}));
    // The loop ended past the last row, where there is nothing to read and no further move
    // forward.
    EXPECT_EQ(errorOf([&] { rs->value("FieldName"); }), dberr::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->moveNext(); }), dberr::NoCurrentRecord);
    // Back on a row first, since off the rows even an existing field gives NoCurrentRecord, as
    // just shown.
    rs->moveFirst();
    EXPECT_EQ(errorOf([&] { rs->value("NoSuchField"); }), dberr::ItemNotFound);
    // Four columns were selected, at positions 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(errorOf([&] { rs->value(4); }), dberr::ItemNotFound);
    rs->close();
    EXPECT_EQ(errorOf([&] { rs->eof(); }), dberr::ObjectClosed);
}

TEST_F(RecordsetTest, EmptyResultIsAtBothEnds)
{
    auto rs = openSet("SELECT * FROM Fields WHERE Item < 0");
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST_F(RecordsetTest, TableSourcesAreCheckedAgainstTheDatabasesNames)
{
    auto rs = openSet("fields", adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->fieldName(0), "Id");
    // The whole text has to be the name of a table. The count below shows that the second
    // statement in it did not run.
    EXPECT_EQ(errorOf([&] { openSet("Fields; DROP TABLE Fields", adLockReadOnly, adCmdTableDirect); }), dberr::CommandError);
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM Fields").toInt32(), 3);
}

TEST_F(RecordsetTest, FindSearchesForwardFromTheCurrentRow)
{
    auto rs = openSet("SELECT * FROM NoKey ORDER BY rowid");
    // Without a skip the search includes the current row. The rows are A, A, B: this finds row 1,
    // a skip of 1 from there finds row 2, and a skip of 1 from row 2 meets only B and ends at eof.
    EXPECT_TRUE(rs->find("code", Variant("a")));
    EXPECT_EQ(rs->absolutePosition(), 1);
    EXPECT_TRUE(rs->find("Code", Variant("A"), 1));
    EXPECT_EQ(rs->absolutePosition(), 2);
    EXPECT_FALSE(rs->find("Code", Variant("A"), 1));
    EXPECT_TRUE(rs->eof());
    rs->moveFirst();
    EXPECT_TRUE(rs->find("Label", Variant("second")));
    EXPECT_FALSE(rs->find("Label", Variant::null()));
}

TEST_F(RecordsetTest, FindWithATextCriterion)
{
    auto rs = openSet("SELECT * FROM Fields ORDER BY Id");
    const struct {
        const char* criteria;
        int32_t skip;
        int32_t direction;
        int32_t foundId;   // 0: not found
    } cases[] = {
        {"FieldName = 'psite'", 0, 1, 2},
        {"[FieldName] = \"LastName\"", 0, 1, 3},
        {"Item > 390", 0, 1, 2},
        {"Item >= 2230", 0, 1, 3},
        {"Item <> 390", 0, 1, 2},
        {"FieldName LIKE 'l*e'", 0, 1, 3},
        {"FieldName like 'Dx_at?'", 0, 1, 1},
        {"Prompting = 'X'", 0, 1, 3},
        {"FieldName = 'O''Brien'", 0, 1, 0},
        {"Item < 400", 0, -1, 1},
        {"Item = 390", 1, 1, 0},
    };
    // In the LIKE cases * stands for any run of characters, while ? and _ each stand for one:
    // 'Dx_at?' fits DxDate with D and e. The doubled apostrophe must be read as part of the text,
    // not as its end. "Item < 400" searches backwards and finds the starting row itself, whereas
    // "Item = 390" skips that row and so misses.
    for (const auto& c : cases) {
        // A miss leaves the set past one of its ends, so each case starts again from the first
        // row.
        rs->moveFirst();
        const bool found = rs->findCriteria(c.criteria, c.skip, c.direction);
        EXPECT_EQ(found, c.foundId != 0) << c.criteria;
        if (found)
            EXPECT_EQ(rs->value("Id").toInt32(), c.foundId) << c.criteria;
        else
            EXPECT_TRUE(c.direction > 0 ? rs->eof() : rs->bof()) << c.criteria;
    }
    rs->moveFirst();
    // In turn these lack an operator, a value, a field and a closing quote, then use an unknown
    // operator and a second condition. A well-formed criterion on an unknown column gives
    // ItemNotFound instead.
    for (const char* bad : {"FieldName", "FieldName = ", "= 'a'", "FieldName = 'open", "FieldName ~ 'a'", "Item = 1 OR 1"})
        EXPECT_EQ(errorOf([&] { rs->findCriteria(bad); }), dberr::BadArguments) << bad;
    EXPECT_EQ(errorOf([&] { rs->findCriteria("Nope = 1"); }), dberr::ItemNotFound);
}

TEST_F(RecordsetTest, SeekByIndexOnATableOpenedDirectly)
{
    conn_->execute("CREATE INDEX FieldsByItem ON Fields (Item)");
    auto rs = openSet("Fields", adLockReadOnly, adCmdTableDirect);
    EXPECT_TRUE(rs->supportsIndex());
    rs->setIndex("fieldsbyitem");
    EXPECT_TRUE(rs->seek(Variant(int32_t{2230})));
    EXPECT_EQ(rs->value("FieldName"), Variant("LastName"));
    EXPECT_FALSE(rs->seek(Variant(int32_t{1})));
    EXPECT_TRUE(rs->eof());
    // No index of this name was created; it selects the table's own key, here Id.
    rs->setIndex("PrimaryKey");
    EXPECT_TRUE(rs->seek(Variant(int32_t{2})));
    EXPECT_EQ(rs->value("FieldName"), Variant("PSite"));
    // Setting an unknown name raises nothing; the error comes from the seek that uses it.
    rs->setIndex("NoSuchIndex");
    EXPECT_EQ(errorOf([&] { rs->seek(Variant(int32_t{2})); }), dberr::BadArguments);

    auto query = openSet("SELECT * FROM Fields");
    EXPECT_FALSE(query->supportsIndex());
    query->setIndex("PrimaryKey");
    EXPECT_EQ(errorOf([&] { query->seek(Variant(int32_t{2})); }), dberr::NotSupported);
}

TEST_F(RecordsetTest, BookmarksReturnToARow)
{
    auto rs = openSet("SELECT * FROM Fields ORDER BY Id");
    rs->moveNext();
    const Variant mark = rs->bookmark();
    rs->moveLast();
    rs->setBookmark(mark);
    EXPECT_EQ(rs->value("Id").toInt32(), 2);
    // Only a whole row number of the set is a bookmark; the row stays.
    const Variant notRows[] = {Variant(int32_t{99}), Variant(int32_t{0}), Variant(-1.0), Variant(2.5),
                               Variant(1e300), Variant(-1e300), Variant(std::nan("")),
                               Variant(std::numeric_limits<double>::infinity()), Variant("2"), Variant()};
    // Rows count from 1 and the set has three, so 0 and 99 both miss. Huge values, NaN and
    // infinity have no integer equivalent, and converting such a double to an integer is undefined
    // in C++.
    for (const Variant& bad : notRows) {
        EXPECT_EQ(errorOf([&] { rs->setBookmark(bad); }), dberr::BadArguments) << bad.toText();
        EXPECT_EQ(rs->value("Id").toInt32(), 2);
    }
    // A whole number held as a double is accepted, although the text "2" was not.
    rs->setBookmark(Variant(3.0));
    EXPECT_EQ(rs->value("Id").toInt32(), 3);
}

TEST_F(RecordsetTest, AddNewUpdateAndCancelWriteOnlyWhatWasStored)
{
    auto rs = openSet("Fields", adLockOptimistic, adCmdTable);
    rs->addNew();
    rs->setValue("FieldName", Variant("Sex"));
    rs->setValue("Item", Variant(int16_t{220}));
    rs->update();
    // The stored row is read back, with the key and the default the table assigned.
    EXPECT_EQ(rs->value("Id").toInt32(), 4);
    EXPECT_EQ(rs->value("Protected"), Variant(false));
    EXPECT_EQ(rs->recordCount(), 4);

    // Cancelling a new row returns to the row that was current before addNew, here the stored
    // "Sex".
    rs->addNew();
    rs->setValue("FieldName", Variant("Dropped"));
    rs->cancelUpdate();
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(rs->value("FieldName").toText(), "Sex");

    rs->moveFirst();
    rs->setValue("Prompting", Variant("D"));
    rs->cancelUpdate();
    EXPECT_TRUE(rs->value("Prompting").isNull());
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM Fields").toInt32(), 4);
    EXPECT_TRUE(conn_->scalar("SELECT Prompting FROM Fields WHERE Id = 1").isNull());
}

TEST_F(RecordsetTest, ChangesToAStatementsRowsGoToTheirTable)
{
    // Identified by the key among the columns.
    auto rs = openSet("SELECT Id, Item FROM Fields WHERE FieldName = ?", adLockPessimistic, adCmdText, {Variant("psite")});
    // The parameter 'psite' found the row PSite because the column compares without case.
    rs->setValue("Item", Variant(int32_t{401}));
    rs->moveNext();   // moving off a changed row stores it
    EXPECT_EQ(conn_->scalar("SELECT Item FROM Fields WHERE Id = 2").toInt32(), 401);

    // Without a key: exactly one of two identical rows changes.
    auto nk = openSet("SELECT Code, Label FROM NoKey WHERE Code = 'A'", adLockOptimistic);
    nk->setValue("Label", Variant("changed"));
    nk->update();
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM NoKey WHERE Label = 'changed'").toInt32(), 1);

    // Computed columns and read-only sets refuse writes.
    auto computed = openSet("SELECT Id, Item * 2 AS Twice FROM Fields", adLockOptimistic);
    // Twice is an expression with no table column behind it, so setValue itself refuses, before
    // any update.
    EXPECT_EQ(errorOf([&] { computed->setValue("Twice", Variant(int32_t{1})); }), dberr::NotAllowed);
    auto ro = openSet("SELECT Id, Item FROM Fields");
    EXPECT_EQ(errorOf([&] { ro->setValue("Item", Variant(int32_t{1})); }), dberr::NotAllowed);
}

TEST_F(RecordsetTest, UpdateOfARowDeletedElsewhereFails)
{
    auto rs = openSet("Fields", adLockOptimistic, adCmdTable);
    conn_->execute("DELETE FROM Fields WHERE Id = 1");
    // The set still holds the row it read, so the edit is accepted; only update discovers that no
    // stored row matches.
    rs->setValue("Item", Variant(int32_t{1}));
    EXPECT_EQ(errorOf([&] { rs->update(); }), dberr::RowNotFound);
}

TEST_F(RecordsetTest, DeletedRowStaysCurrentUntilTheNextMove)
{
    auto rs = openSet("SELECT * FROM Fields ORDER BY Id", adLockOptimistic);
    rs->deleteCurrent();
    EXPECT_EQ(errorOf([&] { rs->value("Id"); }), dberr::NoCurrentRecord);
    // The move goes to the row after the deleted one, Id 2, and does not skip on to Id 3.
    rs->moveNext();
    EXPECT_EQ(rs->value("Id").toInt32(), 2);
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM Fields").toInt32(), 2);
}

TEST_F(RecordsetTest, MaxRecordsAndSurvivalAcrossTransactions)
{
    auto rs = Recordset::create();
    // Set before open, which is why this test does not use openSet. The limit keeps two of the
    // three rows.
    rs->setMaxRecords(2);
    rs->setProperty("Preserve on Commit", Variant(true));
    EXPECT_EQ(rs->property("preserve on commit"), Variant(true));
    conn_->beginTrans();
    rs->open("SELECT * FROM Fields", conn_, adOpenKeyset, adLockReadOnly);
    // The set was opened inside the transaction and must stay readable, on its first row, after
    // the rollback.
    conn_->rollbackTrans();
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->value("Id").toInt32(), 1);
}

TEST_F(RecordsetTest, OpenOnAClosedConnectionFails)
{
    conn_->close();
    EXPECT_EQ(errorOf([&] { openSet("Fields"); }), dberr::ObjectClosed);
    // A set that was never given a connection fails with the same code as one whose connection is
    // closed.
    auto unbound = Recordset::create();
    EXPECT_EQ(errorOf([&] { unbound->open(); }), dberr::ObjectClosed);
}

} // namespace
