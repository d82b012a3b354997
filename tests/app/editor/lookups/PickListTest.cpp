// The value panel's pick lists over the demo databases: county lists and
// their hint lines, cached code lists, note lines, type-ahead and clicks.
#include "LookupFixture.h"
#include "MessageBox.h"
#include "PickList.h"
#include "PromptCache.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Loads pick lists with LoadListRtn for fields of several prompting codes and checks the entries,
// the selected index and the length limit, then hands loaded lists to typeAheadSelection and
// pickedCode. SetUp fills one prompting cache from the demo control table, and sources passes that
// same cache and both databases to the loads. Tests change sources or the database tables as they
// go, so later steps depend on earlier ones. Messages go to a scripted box that records them,
// which lets a test tell a hint line in the list from a message shown.
std::vector<std::string> texts(const PickList& l)
{
    std::vector<std::string> out;
    for (const auto& e : l.entries)
        out.push_back(e.text);
    return out;
}

using V = std::vector<std::string>;

class PickListTest : public ::testing::Test {
protected:
    test::LookupFixture fx;
    PromptCache cache;
    ScriptedMessageBox boxes;
    // Declared last because members are built in declaration order and this one needs fx and
    // cache. It works on the fixture's own cache, not a copy: the tests see the cache's current
    // range move after a load. The diagnosis state starts as CA and the current state as blank.
    PickListSources sources{fx.control(), fx.codeValues(), cache, false, "CA", ""};

    // 1 means lists were loaded. A failed assertion here also keeps the test body from running
    // against an empty cache.
    void SetUp() override { ASSERT_EQ(cache.LoadPromptingTables(fx.control(), "NAACCR10Control", fx.codeValues()), 1); }

    static SelectedField field(int item, const char* type, const char* prompting, int length, const char* value,
                               const char* justification = "Y")
    {
        return SelectedField{item, type, prompting, length, justification, value};
    }
};

TEST_F(PickListTest, CachedCodeListSelectsTheFieldsValue)
{
    // The blanks around the value do not hinder the match: " 2 " finds the second entry, index 1.
    // Labels keep the cache's width of 64, hence "Male" and 60 blanks.
    const auto list = LoadListRtn(field(220, "T", "sextab", 1, " 2 "), sources);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].text, " 1\t\tMale" + std::string(60, ' '));
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.maxLength, 1);
    EXPECT_EQ(cache.pickCount(), 4);
    // A table-prompted field without a cached list.
    const auto none = LoadListRtn(field(9999, "T", "sextab", 1, ""), sources);
    EXPECT_EQ(texts(none), V{kHintNoChoice});
    EXPECT_EQ(cache.pickStart(), -1);
}

TEST_F(PickListTest, HintsAndMaximumLengths)
{
    EXPECT_EQ(texts(LoadListRtn(field(400, "F", "PRIMARYSITE(VexSites) preload", 4, ""), sources)), V{kHintF4});
    // The limit is not always the field's length: this field of 8 gets 10, and the county field of
    // 3 below gets 18.
    EXPECT_EQ(LoadListRtn(field(390, "F", "DATE", 8, "", "D"), sources).maxLength, 10);
    // With the flag on, a table-prompted field gets the F5 hint instead of a list. It is reset
    // because the next loads use the same sources.
    sources.stagingOutput = true;
    EXPECT_EQ(texts(LoadListRtn(field(2940, "T", "sextab", 1, ""), sources)), V{kHintF5});
    sources.stagingOutput = false;
    EXPECT_EQ(texts(LoadListRtn(field(1, "M", "FUPUNUSUAL", 2, ""), sources)).front(), "    NOTE:");
    EXPECT_EQ(texts(LoadListRtn(field(1, "M", "NOSUCHMSG", 2, ""), sources)), V{kHintNoChoice});
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PickListTest, CountyListsByState)
{
    // County at diagnosis in CA: its counties and the any-state row, by name; the value selected as a number.
    const auto ca = LoadListRtn(field(90, "F", "COUNTY", 3, "23"), sources);
    EXPECT_EQ(texts(ca), (V{"    001\tAlder County", "    023\tBirch County", "    999\tCounty unknown",
                            "    045\tCypress County"}));
    // "23" finds "023" because both are compared as the number 23; "abc" is no number, so nothing
    // is selected.
    EXPECT_EQ(ca.selected, 1);
    EXPECT_EQ(ca.entries[1].itemData, 23);
    EXPECT_EQ(ca.maxLength, 18);
    EXPECT_EQ(LoadListRtn(field(90, "F", "COUNTY", 3, "abc"), sources).selected, -1);
    // Current county with a blank current state: the two hint lines.
    EXPECT_EQ(texts(LoadListRtn(field(1840, "F", "COUNTY", 3, ""), sources)),
              (V{"CurrState is blank therefore unable to display County list choices.",
                 "You may manually enter a county code or 999 for unknown."}));
    // A state of only blanks counts as blank, just as the empty current state does.
    sources.dxState = " ";
    EXPECT_EQ(texts(LoadListRtn(field(90, "F", "COUNTY", 3, ""), sources)).front(),
              "DxState is blank therefore unable to display County list choices.");
    // Blank states are explained by lines in the list, never by a box, so the box counted further
    // down can only come from the NV load.
    EXPECT_TRUE(boxes.shown().empty());
    // A state without counties of its own still lists the any-state row; a
    // table without even that shows the message and an empty list.
    fx.codeValues().execute("DELETE FROM countytab WHERE countystate = '*'");
    sources.dxState = "NV";
    EXPECT_TRUE(LoadListRtn(field(90, "F", "COUNTY", 3, ""), sources).entries.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No counties are associated with DxState NV.");
    EXPECT_EQ(boxes.shown()[0].title, "Dx County");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
}

TEST_F(PickListTest, FailureIsShownAndTheListKeptEmpty)
{
    // The query now fails inside LoadListRtn, which reports the error itself and returns normally,
    // so the caller has no exception to handle.
    fx.codeValues().execute("DROP TABLE countytab");
    const auto list = LoadListRtn(field(90, "F", "COUNTY", 3, ""), sources);
    EXPECT_TRUE(list.entries.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    // rfind from position 0 tests for a prefix; the text after it comes from the database.
    EXPECT_EQ(boxes.shown()[0].text.rfind("Error occurred in LoadListRtn.\r\nError: ", 0), 0u);
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
}

TEST_F(PickListTest, TypeAheadSelectsAndDeselects)
{
    const auto marital = LoadListRtn(field(150, "T", "maritaltab", 1, ""), sources);
    // -1 and nullopt differ: -1 clears the selection because nothing matches, as for "X", while
    // nullopt leaves the selection as it is, as for empty input.
    const struct {
        const char* typed;
        std::optional<int32_t> selected;
    } cases[] = {
        {"2", 1}, {"wid", 4}, {"D", 3}, {"X", -1}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeAheadSelection(marital, "T", cache, c.typed), c.selected) << c.typed;
    // County lists compare the entry and its name.
    const auto ca = LoadListRtn(field(90, "F", "COUNTY", 3, ""), sources);
    // Letter case and the entry's leading blanks are ignored: "cyp" finds "Cypress County" at
    // index 3, and "02" finds "    023" at index 1.
    EXPECT_EQ(typeAheadSelection(ca, "F", cache, "cyp"), 3);
    EXPECT_EQ(typeAheadSelection(ca, "F", cache, "02"), 1);
    EXPECT_EQ(typeAheadSelection(ca, "F", cache, "zz"), -1);
    // Other prompting codes leave the list alone.
    EXPECT_EQ(typeAheadSelection(ca, "M", cache, "A"), std::nullopt);
}

TEST_F(PickListTest, ClickTakesTheCodeAndIgnoresHintLines)
{
    const auto sex = LoadListRtn(field(220, "T", "sextab", 1, ""), sources);
    // The code is the text before the tab, with its leading blanks kept. A note line such as "
    // NOTE:" also starts with blanks, so these alone do not mark an entry that can be picked.
    EXPECT_EQ(pickedCode(sex.entries[1]), " 2");
    EXPECT_EQ(pickedCode(PickEntry{"    023\tBirch County", 23}), "    023");
    EXPECT_EQ(pickedCode(PickEntry{kHintF4, 0}), std::nullopt);
    EXPECT_EQ(pickedCode(PickEntry{"    NOTE:", 0}), std::nullopt);
}

} // namespace
} // namespace quarnel::editor
