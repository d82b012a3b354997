// Reading a schema table from the staging library: the schema chosen by site
// and histology, the column pattern, codes, descriptions, notes, footnotes.
#include "ComError.h"
#include "SchemaTable.h"
#include "StagingLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quarnel::test {
namespace {

using namespace staging;

TEST(SchemaTableLoad, BreastSizeTableBySiteAndHistology)
{
    const SchemaTableContent t = LoadSchemaTable("C509", "8500", 1, "CS Tumor Size");
    EXPECT_EQ(t.schemaName, "Breast");
    EXPECT_EQ(t.fieldDescription, "CS Tumor Size");
    // Pattern 1-1-1: a code, the description, the T category by size.
    EXPECT_EQ(t.headers, (std::vector<std::string>{"CODE", "DESCRIPTION", "CODE"}));
    EXPECT_EQ(t.descriptionColumn, 1);
    ASSERT_EQ(t.cells.size(), 7u);
    EXPECT_EQ(t.cells[1], (std::vector<std::string>{"001-020", "1 to 20 millimetres: enter the size", "T1"}));
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0], "Record the largest dimension of the invasive tumour, in millimetres, before any treatment.");
    ASSERT_EQ(t.footnotes.size(), 2u);
    EXPECT_EQ(t.footnotes[1], "For a range row, enter the size itself, with three digits.");

    // A lymphoma histology of the same site selects the lymphoma schema.
    EXPECT_EQ(LoadSchemaTable("C509", "9680", 1, "").schemaName, "Lymphoma");
}

TEST(SchemaTableLoad, ExtensionTableAsksCodeColumnsOneToFour)
{
    const SchemaTableContent t = LoadSchemaTable("C509", "8500", 2, "CS Extension");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"CODE", "DESCRIPTION", "CODE", "CODE", "CODE"}));
    EXPECT_EQ(t.cells[0], (std::vector<std::string>{"00", "Non-invasive: confined to the lining (in situ)", "Tis",
                                                    "0", "0"}));
    EXPECT_EQ(t.cells[4][3], "") << "an empty further column answers 1: its cell stays empty";
    EXPECT_EQ(t.footnotes.size(), 3u);
}

TEST(SchemaTableLoad, PatternsAndRowHeights)
{
    int32_t a = -1, b = -1, c = -1;
    EXPECT_TRUE(ParseColumnPattern("1-1-3", a, b, c));
    EXPECT_EQ(a + b + c, 5);
    for (const char* bad : {"", "1-1", "1-1-0-0", "1-x-0", "-1-1", "1-0-0", "12345-1-0"})
        EXPECT_FALSE(ParseColumnPattern(bad, a, b, c)) << bad;

    EXPECT_EQ(SchemaRowHeightTwips(3, 195), 644);   // 643.5 rounded
    EXPECT_EQ(SchemaRowHeightTwips(1, 195), 215);
    // 200 lines of 195 twips overflowed 16-bit arithmetic; now the grid's largest row.
    EXPECT_EQ(SchemaRowHeightTwips(200, 195), kMaxRowHeightTwips);
}

// A library whose descriptions and pattern a test chooses; the rest is the
// built library's.
std::string gDescription, gPattern;
int32_t scriptedDescription(int32_t, int32_t, int32_t, char* buffer, int32_t capacity)
{
    std::strncpy(buffer, gDescription.c_str(), static_cast<size_t>(capacity));
    return 0;
}
int32_t scriptedPattern(int32_t, int32_t, char* buffer, int32_t capacity)
{
    std::strncpy(buffer, gPattern.c_str(), static_cast<size_t>(capacity));
    return 0;
}

struct ScriptedTable : ::testing::Test {
    ScriptedTable()
    {
        CStageApi api = cstage();
        api.CStage_VB_get_description_string = scriptedDescription;
        api.CStage_VB_get_table_pattern = scriptedPattern;
        overrideStagingLibrary(api);
        gPattern = "1-1-0";
    }
    ~ScriptedTable() override { clearStagingLibraryOverride(); }
};

TEST_F(ScriptedTable, DescriptionsTrimmedWithCrLfLines)
{
    gDescription = "  first\nsecond\nthird  ";
    const SchemaTableContent t = LoadSchemaTable("C509", "8500", 1, "");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"CODE", "DESCRIPTION"}));
    EXPECT_EQ(t.cells[0][1], "first\r\nsecond\r\nthird");

    // A description of 4,999 line feeds grows past the buffer; kept whole.
    gDescription = "x" + std::string(4998, '\n') + "y";
    EXPECT_EQ(LoadSchemaTable("C509", "8500", 1, "").cells[0][1].size(), 2u + 2 * 4998);
}

TEST_F(ScriptedTable, BadPatternOrUnknownTableIsAClearError)
{
    gPattern = "one-1-0";
    try {
        LoadSchemaTable("C509", "8500", 1, "");
        FAIL() << "a bad pattern was taken";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_NE(e.description().find("\"one-1-0\""), std::string::npos) << e.description();
    }
    gPattern = "1-1-0";
    EXPECT_THROW(LoadSchemaTable("C509", "8500", 14, ""), ComError);
}

} // namespace
} // namespace quarnel::test
