// The look-up grid's decisions: incremental search, arrow keys, the code a
// choice takes and the row heights.
#include "LookupGridRules.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Rows are numbered from 1 in the results, so the first entry here is row 1. The blank after "Duct
// carcinoma" is deliberate: it shows that descriptions are trimmed before the comparison.
const std::vector<GridRowText> kHistology{{"8010/2", "Carcinoma in situ"}, {"8140/3", "Adenocarcinoma"},
                                          {"8500/3", "Duct carcinoma "}};

TEST(LookupGridRules, IncrementalSearch)
{
    // A generic window matches the start of the whole code or of the description, ignoring case,
    // so "8140/" finds 8140/3 there but nothing in the histology window.
    const struct {
        LookupWindowKind kind;
        const char* typed;
        std::optional<int32_t> row;
    } cases[] = {
        {LookupWindowKind::Histology, "", 1},          // every text begins with the empty text
        {LookupWindowKind::Histology, "8140", 2},
        {LookupWindowKind::Histology, "8140/", std::nullopt},   // codes compared on four characters
        {LookupWindowKind::Generic, "8140/", 2},
        {LookupWindowKind::Generic, "adeno", 2},
        {LookupWindowKind::Generic, "duct carcinoma ", std::nullopt},   // descriptions are trimmed, the text is not
        {LookupWindowKind::Generic, "carcinoma in", 1},
        {LookupWindowKind::Generic, "zzz", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(incrementalMatch(kHistology, c.kind, c.typed), c.row) << c.typed;
}

TEST(LookupGridRules, ArrowKeysStopAtEitherEnd)
{
    // Of 4 rows, row 0 is the header, so the current row stays within 1 to 3 and a move past
    // either end gives no row.
    EXPECT_EQ(arrowMove(1, 4, false), std::nullopt);
    EXPECT_EQ(arrowMove(2, 4, false), 1);
    EXPECT_EQ(arrowMove(2, 4, true), 3);
    EXPECT_EQ(arrowMove(3, 4, true), std::nullopt);
}

TEST(LookupGridRules, ChosenCode)
{
    EXPECT_EQ(chosenCode(LookupWindowKind::Histology, ChooseBy::Click, "8140/3"), "8140");
    EXPECT_EQ(chosenCode(LookupWindowKind::Histology, ChooseBy::CurrentCellChange, "8140/3"), "8140");
    // Only taking the focus keeps the behaviour part; a click or a cell change cuts the histology
    // code to four characters.
    EXPECT_EQ(chosenCode(LookupWindowKind::Histology, ChooseBy::GridFocus, "8140/3"), "8140/3");
    EXPECT_EQ(chosenCode(LookupWindowKind::PrimarySite, ChooseBy::Click, "C509"), "C509");
    EXPECT_EQ(chosenCode(LookupWindowKind::Generic, ChooseBy::GridFocus, "001"), std::nullopt);
}

TEST(LookupGridRules, RowHeights)
{
    // The lengths lie on both sides of each step, at 28, 56 and 84 characters. The last step adds
    // 300 rather than 250.
    const std::pair<size_t, int32_t> view[] = {{28, 250}, {29, 500}, {56, 500}, {57, 750}, {84, 750}, {85, 1050}};
    for (auto [length, twips] : view)
        EXPECT_EQ(updateGridViewHeight(length), twips) << length;
    EXPECT_EQ(headerSortHeight(50), 250);
    EXPECT_EQ(headerSortHeight(51), 600);
}

} // namespace
} // namespace quarnel::editor
