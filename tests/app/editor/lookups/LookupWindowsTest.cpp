// Opening, filling, searching and preloading the look-up windows, with
// windows that record what reached them.
#include "LookupFixture.h"
#include "LookupWindows.h"
#include "ComError.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// Takes the place of a real window and keeps the last caption and rows, with a count for each kind
// of call, so a test can tell a refill from a search and a hidden window from a shown one.
struct RecordingView : LookupView {
    LookupWindowId id;
    std::string title;
    std::vector<LookupRow> rows;
    int fills = 0, searches = 0, clears = 0, shows = 0;
    bool shown = false;

    explicit RecordingView(LookupWindowId i) : id(i) {}
    void setCaption(const std::string& c) override { title = c; }
    std::string caption() const override { return title; }
    void clearSearch() override { ++clears; }
    void setRows(const std::vector<LookupRow>& r, bool fromSearch) override
    {
        rows = r;
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands in the field.
        ++(fromSearch ? searches : fills);
    }
    void showWithFocus() override
    {
        ++shows;
        shown = true;
    }
    void hideWindow() override { shown = false; }
    bool isShown() const override { return shown; }
};

class LookupWindowsTest : public ::testing::Test {
protected:
    test::LookupFixture fx;
    // Holds each view the factory creates, in order of creation. It is declared before the windows
    // object, whose factory writes to it, so it is built first and destroyed last.
    std::vector<std::shared_ptr<RecordingView>> made;
    LookupWindows windows{fx.codeValues(), fx.control(), [this](LookupWindowId id) {
                              made.push_back(std::make_shared<RecordingView>(id));
                              return made.back();
                          }};

    // The window must already exist, since window() gives null for one not yet created. The cast
    // holds because the factory makes nothing but RecordingView objects.
    RecordingView& view(LookupWindowId id) { return static_cast<RecordingView&>(*windows.window(id)); }
    static RecordingView& as(const std::shared_ptr<LookupView>& v) { return static_cast<RecordingView&>(*v); }
};

TEST_F(LookupWindowsTest, SingleWindowsFillOnRefillOnly)
{
    // The first flag asks for a refill, the second for showing the window.
    windows.OpenPrimarySiteLookup(true, true, "VexSites");
    auto& sites = view(LookupWindowId::PrimarySite);
    EXPECT_EQ(sites.title, "PSite Lookup");
    EXPECT_EQ(sites.rows.size(), 12u);
    EXPECT_EQ(sites.shows, 1);
    // Opened again without a refill, the window keeps its rows. Over both openings its search text
    // is cleared once, whereas a generic window's is cleared at each opening.
    windows.OpenPrimarySiteLookup(false, true, "VexSites");
    EXPECT_EQ(sites.fills, 1);
    EXPECT_EQ(sites.clears, 1);
    // A refill without showing: the rows arrive but the window stays hidden.
    windows.OpenHistologyICDO3Lookup(true, false, "Histology3");
    EXPECT_EQ(view(LookupWindowId::HistologyICDO3).rows.front().code, "8550/3");   // "Acinar ..."
    EXPECT_EQ(view(LookupWindowId::HistologyICDO3).shows, 0);
}

TEST_F(LookupWindowsTest, EveryWindowSearchesItsOwnTable)
{
    // All four windows are opened before the first search, the hospital one last. A table
    // remembered from the latest opening would therefore give hospital rows to the primary-site
    // search below.
    windows.OpenPrimarySiteLookup(true, false, "VexSites");
    windows.OpenHistologyICDO2Lookup(true, false, "Histology2");
    auto states = windows.OpenGenericLookup("statetab", true, true, 80, "Addr at DX--State");
    auto hosp = windows.OpenGenericLookup("hospcodes", true, true, 540, "Reporting Facility");
    // Whatever field the editor selected meanwhile, each window reads its own table.
    ASSERT_TRUE(windows.SearchLookup(view(LookupWindowId::PrimarySite), "breast"));
    EXPECT_EQ(view(LookupWindowId::PrimarySite).rows.front().code, "C500");   // "Breast, central portion": by label
    EXPECT_EQ(view(LookupWindowId::PrimarySite).rows.size(), 3u);
    ASSERT_TRUE(windows.SearchLookup(view(LookupWindowId::HistologyICDO2), "situ"));
    EXPECT_EQ(view(LookupWindowId::HistologyICDO2).rows.front().code, "8140/2");
    ASSERT_TRUE(windows.SearchLookup(*states, "cal"));
    EXPECT_EQ(as(states).rows.front().code, "CA");
    ASSERT_TRUE(windows.SearchLookup(*hosp, "oncology"));
    EXPECT_EQ(as(hosp).rows.front().code, "0000001004");
    // No match: the grid keeps its rows.
    EXPECT_FALSE(windows.SearchLookup(*states, "nowhere"));
    EXPECT_EQ(as(states).rows.front().code, "CA");
}

TEST_F(LookupWindowsTest, GenericWindowsAreSharedByTable)
{
    // Refill is false, yet the new window is filled, because it has no rows so far.
    auto a = windows.OpenGenericLookup("Place_Birthtab", false, true, 250, "Birthplace");
    EXPECT_EQ(as(a).fills, 1);   // created: filled once
    // The table name is compared without regard to case, so this opening gets the same window.
    // Only the caption changes; the registry keeps one entry under 250, the number of the first
    // opening, and 9999 is not added.
    auto b = windows.OpenGenericLookup("PLACE_BIRTHTAB", false, true, 9999, "Other field");
    EXPECT_EQ(a, b);
    EXPECT_EQ(as(b).title, "Other field");
    EXPECT_EQ(as(b).fills, 1);
    EXPECT_EQ(as(b).clears, 2);   // cleared on every opening
    ASSERT_EQ(windows.registry().size(), 1u);
    EXPECT_EQ(windows.registry()[0].first, "250");
    EXPECT_EQ(windows.tagOf(*b), "PLACE_BIRTHTAB");
    // Asking for a refill fills the existing window a second time, even though it is not to be
    // shown.
    windows.OpenGenericLookup("Place_Birthtab", true, false, 250, "Birthplace");
    EXPECT_EQ(as(a).fills, 2);
    EXPECT_THROW(windows.OpenGenericLookup("nosuchtab", true, true, 1, "x"), ComError);
}

TEST_F(LookupWindowsTest, TablesButton)
{
    // The added row exists only in the control database, so its presence shows which database
    // filled the window.
    fx.control().execute("INSERT INTO Place_Birthtab (value, label, preferred) VALUES ('050', 'Elsewhere', -1)");
    ASSERT_TRUE(windows.TablesButton(250));
    auto& places = view(LookupWindowId::Places);
    EXPECT_EQ(places.title, "BirthPlace");
    ASSERT_EQ(places.rows.size(), 5u);
    // By code, 050 would stand between 002 and 100; its last place shows that this fill is not
    // sorted by code.
    EXPECT_EQ(places.rows[4].code, "050");   // the control database's order
    ASSERT_TRUE(windows.SearchLookup(places, ""));   // then the code-values table, by code
    // Both lists have five rows, so the count alone cannot tell the databases apart. The first
    // code, together with the order, does.
    EXPECT_EQ(places.rows.size(), 5u);
    EXPECT_EQ(places.rows[0].code, "001");
    // The places window is one of the single windows, so opening it adds nothing to the registry
    // of generic ones.
    EXPECT_TRUE(windows.registry().empty());
    // The primary-site window before any fill: shown with its header row only.
    ASSERT_TRUE(windows.TablesButton(400));
    EXPECT_EQ(view(LookupWindowId::PrimarySite).fills, 0);
    EXPECT_EQ(view(LookupWindowId::PrimarySite).title, "PSite Lookup");
    ASSERT_TRUE(windows.TablesButton(522));
    // The button gives this window a shorter caption than OpenHistologyICDO3Lookup does.
    EXPECT_EQ(view(LookupWindowId::HistologyICDO3).title, "Histology Lookup");
    // No look-up window belongs to 160, which the caller learns from the false result.
    EXPECT_FALSE(windows.TablesButton(160));
}

TEST_F(LookupWindowsTest, PreloadFillsEachWindowOnce)
{
    // Keywords match in any case. The second primary-site entry does not fill that window again,
    // and HOSPCODES,x counts as the table hospcodes, so 541 shares the window made for 540.
    windows.PreloadLookupForms({
        {400, "PRIMARYSITE(VexSites) preload"},
        {401, "primarysite(Other) PRELOAD"},
        {420, "HISTOLOGY2(Histology2) preload"},
        {540, "SPECIALGENERIC(hospcodes) preload"},
        {541, "SPECIALGENERIC(HOSPCODES,x) preload"},
        {522, "HISTOLOGY3(Histology3)"},           // no "preload": nothing
        {600, "SPECIALGENERIC preload"},            // no parentheses: no keyword matches
        {700, "DOCTORQUERY(x) preload"},
        {800, "COLLABLOOKUP(1) preload"},
    });
    EXPECT_EQ(view(LookupWindowId::PrimarySite).fills, 1);
    EXPECT_EQ(view(LookupWindowId::HistologyICDO2).fills, 1);
    EXPECT_EQ(windows.window(LookupWindowId::HistologyICDO3), nullptr);
    ASSERT_EQ(windows.registry().size(), 1u);
    EXPECT_EQ(windows.registry()[0].first, "540");
    auto& hosp = as(windows.registry()[0].second);
    EXPECT_EQ(hosp.fills, 1);
    EXPECT_EQ(hosp.title, "");   // captioned when F4 opens it
    EXPECT_EQ(hosp.shows, 0);
    // Primary site, histology 2 and hospcodes; the doctor query and COLLABLOOKUP entries create no
    // window.
    EXPECT_EQ(made.size(), 3u);
}

} // namespace
} // namespace quarnel::editor
