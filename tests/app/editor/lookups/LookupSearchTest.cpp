// Fills and word search of the look-up windows: every window over its own
// table, every word a bound parameter.
#include "ComError.h"
#include "LookupFixture.h"
#include "LookupSearch.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

std::vector<std::string> codes(const std::vector<LookupRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.code);
    return out;
}

using V = std::vector<std::string>;

TEST(SplitSearchWords, BlanksSeparateWords)
{
    const struct {
        const char* text;
        V words;
    } cases[] = {
        {"", {""}},
        {"   ", {""}},
        {"lung", {"lung"}},
        {"  lung  upper ", {"lung", "upper"}},
        {"o'brien  st.", {"o'brien", "st."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitSearchWords(c.text), c.words) << '"' << c.text << '"';
}

class LookupSearchTest : public ::testing::Test {
protected:
    test::LookupFixture fx{R"sql(
        INSERT INTO hospcodes (value, label) VALUES ('0000009001', 'O''Malley Memorial Hospital');
        INSERT INTO hospcodes (value, label) VALUES ('0000009002', NULL);
    )sql"};
    Connection& db() { return fx.codeValues(); }
};

TEST_F(LookupSearchTest, WordsAreBoundParametersJoinedWithAnd)
{
    const auto q = buildSearchQuery(db(), {LookupKind::Generic, "HOSPCODES"}, " o'malley   memorial ");
    EXPECT_EQ(q.sql, "SELECT value, label FROM \"hospcodes\" WHERE (label LIKE ? OR value LIKE ?) AND "
                     "(label LIKE ? OR value LIKE ?) ORDER BY label");
    EXPECT_EQ(q.params, (V{"%o'malley%", "%o'malley%", "%memorial%", "%memorial%"}));
    EXPECT_EQ(codes(SearchLookupRows(db(), {LookupKind::Generic, "hospcodes"}, "o'malley memorial")),
              V{"0000009001"});
    EXPECT_TRUE(SearchLookupRows(db(), {LookupKind::Generic, "hospcodes"}, "x' OR '1'='1").empty());
}

TEST_F(LookupSearchTest, EachWindowSearchesItsOwnTable)
{
    // Sites: code and help id; every word must occur in the label or the code.
    const auto sites = SearchLookupRows(db(), {LookupKind::PrimarySite, "VexSites"}, "lung C34");
    EXPECT_EQ(codes(sites), (V{"C349", "C349", "C341"}));   // synonyms too, by label
    for (const auto& r : sites) {
        EXPECT_EQ(r.code.substr(0, 3), "C34");
        EXPECT_EQ(r.helpId, "20" + r.code.substr(1));   // the code's help topic
    }
    // Histology: "value/behaviour", help id, ordered by label.
    const auto histo = SearchLookupRows(db(), {LookupKind::Histology, "Histology3"}, "acinar");
    ASSERT_EQ(histo.size(), 1u);
    EXPECT_EQ(histo[0].code, "8550/3");
    EXPECT_EQ(histo[0].helpId, "28550");
    EXPECT_TRUE(SearchLookupRows(db(), {LookupKind::Histology, "Histology2"}, "acinar").empty());
    // A generic window over the state table finds states, not hospitals.
    EXPECT_EQ(codes(SearchLookupRows(db(), {LookupKind::Generic, "statetab"}, "ore")), V{"OR"});
    // Place tables are ordered by code, every row (synonyms too).
    EXPECT_EQ(codes(SearchLookupRows(db(), {LookupKind::Generic, "Place_Birthtab"}, "")),
              (V{"001", "002", "100", "999", "999"}));
}

TEST_F(LookupSearchTest, EmptySearchListsRowsWithLabelOrCodeNoMatchListsNone)
{
    const auto all = SearchLookupRows(db(), {LookupKind::Generic, "hospcodes"}, "   ");
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(all.front().label, "");   // Null label reads as empty text, sorted first
    EXPECT_TRUE(SearchLookupRows(db(), {LookupKind::Generic, "hospcodes"}, "zzz").empty());
}

TEST_F(LookupSearchTest, FillsOrderByLabel)
{
    const auto sites = FillLookupRows(db(), {LookupKind::PrimarySite, "vexsites"});
    ASSERT_EQ(sites.size(), 12u);
    EXPECT_EQ(sites.front().label, "Bladder, not specified");
    EXPECT_EQ(sites.front().helpId, "20679");
    const auto histo = FillLookupRows(db(), {LookupKind::Histology, "Histology2"});
    EXPECT_EQ(histo.front().code, "8140/2");   // "Adenocarcinoma in situ"
    const auto states = FillLookupRows(db(), {LookupKind::Generic, "statetab"});
    EXPECT_EQ(states.front().code, "AZ");
    EXPECT_EQ(states.front().helpId, "");
}

TEST_F(LookupSearchTest, UnknownTableNeverReachesAStatement)
{
    for (const char* table : {"nosuchtab", "hospcodes; DROP TABLE hospcodes", "hospcodes\" --"}) {
        EXPECT_THROW(FillLookupRows(db(), {LookupKind::Generic, table}), ComError) << table;
        EXPECT_THROW(SearchLookupRows(db(), {LookupKind::Generic, table}, ""), ComError) << table;
    }
    EXPECT_EQ(FillLookupRows(db(), {LookupKind::Generic, "hospcodes"}).size(), 7u);
}

} // namespace
} // namespace quarnel::editor
