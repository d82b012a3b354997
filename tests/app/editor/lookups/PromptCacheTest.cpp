// The prompting cache: sharing, order, Null and size rules.
#include "ComError.h"
#include "LookupFixture.h"
#include "PromptCache.h"
#include "VbHelpers.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Code tables for the order rules, and a control table of our own.
const char* const kCodeTables = R"sql(
CREATE TABLE t12 (value TEXT, label TEXT);
CREATE TABLE t13 (value TEXT, label TEXT);
CREATE TABLE EthnicRaceCodes (value TEXT, label TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 13)
    INSERT INTO t13 SELECT printf('%02d', i), char(90 - i) || ' label' FROM n;
INSERT INTO t12 SELECT value, label FROM t13 WHERE value <> '13';
INSERT INTO EthnicRaceCodes SELECT value, label FROM t13;
CREATE TABLE nulltab (value TEXT, label TEXT);
INSERT INTO nulltab VALUES (NULL, 'no code'), ('  7 ', NULL),
    ('A-very-long-code-value', 'a label longer than sixty-four characters, cut where the cache cuts it ...');
CREATE TABLE emptytab (value TEXT, label TEXT);
)sql";

// Gives each test an empty control table and the extra code tables. A test adds control rows with
// field(), builds the cache with load() and reads a list back with listOf(). Rows added after a
// load have no effect until the next one.
class PromptCacheTest : public ::testing::Test {
protected:
    // In t13 the labels run against the codes: 01 has "Y label" and 13 has "M label". The first
    // entry of a list therefore tells which of the two it was sorted by.
    test::LookupFixture fx{kCodeTables};
    std::shared_ptr<Connection> ctl = fx.database(
        "ctl.db", "CREATE TABLE Ctl (NAACCR_Item_No INTEGER, Prompting TEXT, PromptingValue TEXT);");
    PromptCache cache;

    void field(int item, const std::string& table, const char* prompting = "T")
    {
        ctl->execute("INSERT INTO Ctl VALUES (?, ?, ?)", {item, prompting, table});
    }
    int32_t load() { return cache.LoadPromptingTables(*ctl, "Ctl", fx.codeValues()); }
    // FindPromptList sets the cache's current range, which the loop then walks. For an item
    // without a list, start and count are both -1, so the loop runs from -1 to below -2 and the
    // result is empty.
    std::vector<std::string> listOf(int item)
    {
        std::vector<std::string> out;
        cache.FindPromptList(item);
        for (int32_t i = cache.pickStart(); i < cache.pickStart() + cache.pickCount(); ++i)
            out.push_back(vb::Trim(cache.value(i)));
        return out;
    }
};

TEST_F(PromptCacheTest, DemoControlTableSharesListsAndKeepsItemOrder)
{
    // The control table's name is accepted in lower case here, although the pick list tests spell
    // it in mixed case.
    ASSERT_EQ(cache.LoadPromptingTables(fx.control(), "naaccr10control", fx.codeValues()), 1);
    const auto& f = cache.fields();
    ASSERT_FALSE(f.empty());
    // Strictly rising numbers also rule out an item listed twice.
    for (size_t i = 1; i < f.size(); ++i)
        EXPECT_LT(f[i - 1].itemNo, f[i].itemNo);
    // Race 1 to 5 share one list, read once; state at diagnosis and current state too.
    EXPECT_EQ(cache.FindPromptList(160), 8);
    // Kept in a variable because the next find overwrites the cache's start. The same start for
    // another item means the same stored entries, not an equal copy.
    const int32_t raceStart = cache.pickStart();
    for (int item : {161, 162, 163, 164}) {
        EXPECT_EQ(cache.FindPromptList(item), 8);
        EXPECT_EQ(cache.pickStart(), raceStart);
    }
    cache.FindPromptList(80);
    const int32_t stateStart = cache.pickStart();
    cache.FindPromptList(1820);
    EXPECT_EQ(cache.pickStart(), stateStart);
    EXPECT_EQ(stateStart, 0);   // item 80 is the first table-prompted field
    // Fixed widths: codes padded to 15, labels to 64.
    EXPECT_EQ(cache.value(0), "AZ             ");
    EXPECT_EQ(cache.label(0).size(), 64u);
    // A miss returns 0 and sets start and count to -1, so the range of the previous find cannot be
    // read by mistake.
    EXPECT_EQ(cache.FindPromptList(400), 0);   // not table-prompted
    EXPECT_EQ(cache.pickStart(), -1);
    EXPECT_EQ(cache.pickCount(), -1);
}

TEST_F(PromptCacheTest, OrderRules)
{
    field(10, "t12");
    field(20, "t13");
    // Holds the same thirteen rows as t13, so only the table's name can give it another order.
    field(30, "EthnicRaceCodes");
    field(40, "hospcodes");
    field(50, "VexSites");
    ASSERT_EQ(load(), 1);
    // Sorted by label, this list would begin with "12", whose "N label" is the lowest of the
    // twelve.
    EXPECT_EQ(listOf(10).front(), "01");   // 12 rows: by code
    EXPECT_EQ(listOf(20).front(), "13");   // 13 rows: by label ("M label" first)
    EXPECT_EQ(listOf(30).front(), "01");   // "race" in the name: by code
    EXPECT_EQ(listOf(40).front(), "0000001004");   // hospitals by label: "Cedar Plains ..."
    const auto sites = listOf(50);   // preferred rows only, by code
    EXPECT_EQ(sites.size(), 10u);
    EXPECT_EQ(sites.front(), "C180");
    // listOf left the range on item 50, so pickStart() is its first row. The label has 20
    // characters and 44 blanks fill it to 64.
    EXPECT_EQ(cache.label(cache.pickStart()), std::string("Colon, first segment").append(44, ' '));
}

TEST_F(PromptCacheTest, NullsEmptyTablesCaseAndWidths)
{
    field(10, "nulltab");
    field(20, "emptytab");
    field(30, "NULLTAB");   // another spelling: read again, into a list of its own
    field(40, "nulltab");
    ASSERT_EQ(load(), 1);
    cache.FindPromptList(10);
    const int32_t s = cache.pickStart();
    ASSERT_EQ(cache.pickCount(), 3);
    // Ordered by code (3 rows): Null first.
    EXPECT_EQ(cache.value(s), std::string(15, ' '));
    // The stored code is '  7 ': blanks on both sides go before it is padded to 15. A Null label
    // becomes 64 blanks.
    EXPECT_EQ(cache.value(s + 1), "7" + std::string(14, ' '));
    EXPECT_EQ(cache.label(s + 1), std::string(64, ' '));
    EXPECT_EQ(cache.value(s + 2), "A-very-long-cod");
    EXPECT_EQ(cache.label(s + 2).size(), 64u);
    EXPECT_EQ(cache.FindPromptList(20), 0);
    // An empty table still has a list, with a count of 0; -1 is kept for items that have none.
    EXPECT_EQ(cache.pickCount(), 0);
    EXPECT_EQ(cache.FindPromptList(30), 3);
    EXPECT_NE(cache.pickStart(), s);
    EXPECT_EQ(cache.FindPromptList(40), 3);
    EXPECT_EQ(cache.pickStart(), s);
    // pickLast is the last index of the whole cache, not of the current range: 3 + 0 + 3 entries
    // give 0 to 5, and item 40 adds none because it shares item 10's list.
    EXPECT_EQ(cache.pickLast(), 5);
}

TEST_F(PromptCacheTest, NoTablePromptedFieldKeepsThePreviousCache)
{
    field(10, "t12");
    ASSERT_EQ(load(), 1);
    // With no field prompted by a table, load returns 0 and item 10 can still be found with its
    // old twelve entries.
    ctl->execute("UPDATE Ctl SET Prompting = 'F'");
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(listOf(10).size(), 12u);
}

TEST_F(PromptCacheTest, UnknownTableFailsAndKeepsThePreviousCache)
{
    field(10, "t12");
    ASSERT_EQ(load(), 1);
    // No table has this name, so the load fails at its second field. Item 10 is unchanged
    // afterwards, which means a load may replace the cache only once all its tables have been
    // read.
    field(20, "t13; DROP TABLE t12");
    EXPECT_THROW(load(), ComError);
    EXPECT_EQ(listOf(10).size(), 12u);
    EXPECT_EQ(cache.fields().size(), 1u);
    EXPECT_THROW(cache.LoadPromptingTables(*ctl, "NoControl", fx.codeValues()), ComError);
}

TEST_F(PromptCacheTest, MoreEntriesThanSixteenBitsCount)
{
    fx.codeValues().execute("CREATE TABLE bigtab (value TEXT, label TEXT)");
    // 40100 rows go beyond 32767, the largest signed 16-bit number. The zero-padded numbers give
    // the same order by code and by label, so the index checks hold under either sort.
    fx.codeValues().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40100) "
                            "INSERT INTO bigtab SELECT printf('%06d', i), printf('label %06d', i) FROM n");
    field(10, "bigtab");
    field(20, "t12");
    field(30, "bigtab");
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(cache.FindPromptList(10), 40100);
    // Indexes start at 0, so index 32767 is row 32768, the first one whose row number no longer
    // fits in 16 bits.
    EXPECT_EQ(vb::Trim(cache.value(32767)), "032768");
    EXPECT_EQ(vb::Trim(cache.value(40099)), "040100");
    EXPECT_EQ(cache.FindPromptList(20), 12);
    EXPECT_EQ(cache.pickStart(), 40100);
    EXPECT_EQ(cache.FindPromptList(30), 40100);
    EXPECT_EQ(cache.pickStart(), 0);
    // 40100 + 12 entries end at index 40111; item 30 reuses the list of item 10.
    EXPECT_EQ(cache.pickLast(), 40111);
}

} // namespace
} // namespace quarnel::editor
