// The staging library's schema choice and schema tables, through its exports.

#include "CStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The result code is dropped: a schema number that does not exist leaves an empty name, which the
// loop over the schemas uses as its end.
std::string schemaName(int32_t schema)
{
    std::array<char, 50> buffer{};
    CStage_VB_get_schema_name(schema, buffer.data(), static_cast<int32_t>(buffer.size()));
    return buffer.data();
}

int32_t schemaOf(const char* site, const char* histology) { return CStage_VB_get_schema_number(site, histology); }

struct Choice {
    const char* site;
    const char* histology;
    const char* schema;
};

TEST(CStageSchemaChoice, SiteAndHistologyTogetherChooseTheSchema)
{
    // Blanks around a code are ignored, as in "C504 " and " 8520", but a shortened site such as
    // "C50" is not completed.
    const Choice cases[] = {
        {"C509", "8500", "Breast"},        {"C500", "8140", "Breast"},      {"C504 ", " 8520", "Breast"},
        {"C711", "9440", "Brain"},         {"C719", "9380", "Brain"},
        // Lymphoma histologies choose their schema at any site, breast included.
        {"C500", "9650", "Lymphoma"},      {"C711", "9729", "Lymphoma"},    {"C779", "9590", "Lymphoma"},
        // Systemic histologies beyond the lymphomas are never staged by site.
        {"C509", "9800", "Other Sites"},
        // Everything else, and texts that are no codes, fall to the catch-all.
        {"C619", "8140", "Other Sites"},   {"C510", "8500", "Other Sites"}, {"C50", "8500", "Other Sites"},
        {"", "", "Other Sites"},           {"X509", "8500", "Other Sites"},
    };
    // Names are compared, not numbers, so these cases do not depend on how the schemas are
    // numbered.
    for (const Choice& c : cases)
        EXPECT_EQ(schemaName(schemaOf(c.site, c.histology)), c.schema) << c.site << " / " << c.histology;
    EXPECT_EQ(schemaOf(nullptr, "8500"), -1);
    EXPECT_EQ(schemaOf("C509", nullptr), -1);
}

// Calls a text export with a buffer of `capacity` characters inside guard
// bytes and checks that nothing beyond the capacity was written.
struct Guarded {
    // What the call returned; the text and the guard check are judged apart from it, because a
    // failing call must keep to its buffer too.
    int32_t result = 0;
    std::string text;
    bool guardsIntact = true;
};

// The memory is 16 pattern bytes, the buffer, then 16 more. For capacity 7 that is 39 bytes, of
// which 16 to 22 may change. A stray write is noticed only if it lands within those 16 bytes on
// either side and changes the pattern.
Guarded callGuarded(int32_t capacity, const std::function<int32_t(char*, int32_t)>& call)
{
    constexpr size_t kGuard = 16;
    constexpr char kPattern = '\x7F';
    // A negative capacity reserves no buffer bytes, yet the call below still receives the negative
    // number itself.
    std::string memory(kGuard + static_cast<size_t>(std::max(capacity, 0)) + kGuard, kPattern);
    char* buffer = memory.data() + kGuard;
    Guarded g;
    g.result = call(buffer, capacity);
    for (size_t i = 0; i < memory.size(); ++i) {
        const bool inside = i >= kGuard && i < kGuard + static_cast<size_t>(std::max(capacity, 0));
        if (!inside && memory[i] != kPattern)
            g.guardsIntact = false;
    }
    if (capacity > 0) {
        // The NUL is searched for within the capacity first; without one, building the string
        // would read on into the guard bytes. The marker text then makes the comparison in the
        // test fail.
        const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(capacity));
        g.text = nul != nullptr ? std::string(buffer) : std::string("<no NUL>");
    }
    return g;
}

TEST(CStageBuffers, NoTextCallWritesBeyondTheCapacityItIsGiven)
{
    const int32_t breast = schemaOf("C509", "8500");
    // Each entry hides its own arguments behind the same buffer and capacity, so that one loop can
    // try all of them at every size.
    const std::function<int32_t(char*, int32_t)> calls[] = {
        [](char* b, int32_t n) { return CStage_VB_get_version(b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_schema_name(breast, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_table_pattern(breast, 2, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_code_string(breast, 2, 3, 1, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_code_string(breast, 1, 2, 1, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_description_string(breast, 2, 3, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_table_note(breast, 1, 2, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_table_footnote(breast, 2, 1, b, n); },
        // Failing calls write their empty text within the capacity too.
        [=](char* b, int32_t n) { return CStage_VB_get_code_string(breast, 2, 99, 1, b, n); },
        [=](char* b, int32_t n) { return CStage_VB_get_table_note(breast, 2, 99, b, n); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // 5000 is meant to hold the whole text, against which the shorter runs are compared.
        // Damaged guards here make those comparisons pointless, so the test stops.
        const Guarded whole = callGuarded(5000, calls[i]);
        ASSERT_TRUE(whole.guardsIntact) << "call " << i;
        for (int32_t capacity : {-1, 0, 1, 2, 3, 7}) {
            const Guarded g = callGuarded(capacity, calls[i]);
            EXPECT_TRUE(g.guardsIntact) << "call " << i << " capacity " << capacity;
            // With no room even for a NUL the call must answer -1 and write nothing. For larger
            // capacities the result is left unchecked, since the list also holds calls that fail
            // on purpose. Capacity 1 gives empty text, capacity 3 the first two characters.
            if (capacity < 1) {
                EXPECT_EQ(g.result, -1) << "call " << i << " capacity " << capacity;
                continue;
            }
            // The text is the whole text cut to the capacity, NUL-ended.
            EXPECT_EQ(g.text, whole.text.substr(0, static_cast<size_t>(capacity - 1)))
                << "call " << i << " capacity " << capacity;
        }
    }
    EXPECT_EQ(CStage_VB_get_version(nullptr, 10), -1);
}

TEST(CStageBuffers, VersionStartsWithANumberAndFitsTheSmallestCallerBuffer)
{
    const Guarded g = callGuarded(10, [](char* b, int32_t n) { return CStage_VB_get_version(b, n); });
    EXPECT_EQ(g.result, 0);
    ASSERT_FALSE(g.text.empty());
    // A buffer of ten holds nine characters and the NUL.
    EXPECT_LT(g.text.size(), 10u);
    EXPECT_TRUE(g.text[0] >= '0' && g.text[0] <= '9') << g.text;
    // The abstract's version fields hold six characters.
    EXPECT_LE(g.text.size(), 6u);
}

// The caller may pass a pointer to receive the result code; without one only the text is returned.
std::string code(int32_t schema, int32_t table, int32_t row, int32_t column, int32_t* result = nullptr)
{
    std::array<char, 20> buffer;
    // The filler is not zero, so an empty text can only come from a NUL the call wrote itself.
    buffer.fill('#');
    const int32_t r = CStage_VB_get_code_string(schema, table, row, column, buffer.data(), 20);
    if (result != nullptr)
        *result = r;
    return buffer.data();
}

// The buffer starts zeroed, so a call that writes nothing reads as an empty pattern.
std::string pattern(int32_t schema, int32_t table)
{
    std::array<char, 20> buffer{};
    CStage_VB_get_table_pattern(schema, table, buffer.data(), 20);
    return buffer.data();
}

TEST(CStageTables, EveryLookUpTableOfEverySchemaIsComplete)
{
    // The loop ends at the first number without a name, so schemas must be numbered from 1 without
    // gaps. The checks after the loop fix the last one at 4; otherwise an early end would pass
    // unnoticed.
    for (int32_t schema = 1; !schemaName(schema).empty(); ++schema) {
        // Tables 1 to 13 are the ones the control table's look-up fields name.
        for (int32_t table = 1; table <= 13; ++table) {
            SCOPED_TRACE(schemaName(schema) + " table " + std::to_string(table));
            const int32_t rows = CStage_VB_get_number_of_rows(schema, table);
            // Stops the test at 0 or -1 rows, where the row loop would check nothing and still
            // pass.
            ASSERT_GE(rows, 1);
            const std::string p = pattern(schema, table);
            ASSERT_EQ(p.substr(0, 4), "1-1-");
            // The last part of the pattern counts the derived columns, and the code column comes
            // before them: "1-1-3" gives 4 columns, "1-1-0" only the code. The description is not
            // among them and has its own call.
            const int32_t columns = 1 + std::stoi(p.substr(4));
            for (int32_t row = 1; row <= rows; ++row) {
                int32_t result = -2;
                EXPECT_FALSE(code(schema, table, row, 1, &result).empty());
                EXPECT_EQ(result, 0);
                std::array<char, 5000> description{};
                EXPECT_EQ(CStage_VB_get_description_string(schema, table, row, description.data(), 5000), 0);
                EXPECT_NE(description[0], '\0');
                // The first column past the end must answer -1. A cell that exists but is empty
                // answers 1, so the two can be told apart.
                code(schema, table, row, columns + 1, &result);
                EXPECT_EQ(result, -1) << "a column past the pattern";
            }
        }
        EXPECT_EQ(CStage_VB_get_number_of_rows(schema, 14), -1);
        EXPECT_EQ(CStage_VB_get_number_of_rows(schema, 0), -1);
    }
    EXPECT_EQ(schemaName(4), "Other Sites");
    EXPECT_EQ(schemaName(5), "");
}

TEST(CStageTables, BreastExtensionShowsWhatEachCodeDerives)
{
    const int32_t breast = schemaOf("C509", "8500");
    // The three patterns cover a table deriving three values, one deriving a single value, and a
    // factor table that only lists its codes.
    EXPECT_EQ(pattern(breast, 2), "1-1-3");
    EXPECT_EQ(pattern(breast, 1), "1-1-1");
    EXPECT_EQ(pattern(breast, 8), "1-1-0");
    // The count makes row 11 the first unknown row in the checks below.
    EXPECT_EQ(CStage_VB_get_number_of_rows(breast, 2), 10);

    // Row 1: code 00, AJCC Tis, SEER 1977 and 2000 both in situ.
    EXPECT_EQ(code(breast, 2, 1, 1), "00");
    EXPECT_EQ(code(breast, 2, 1, 2), "Tis");
    EXPECT_EQ(code(breast, 2, 1, 3), "0");
    EXPECT_EQ(code(breast, 2, 1, 4), "0");
    // Row 5 (code 30) derives nothing under SEER 1977: an empty cell answers 1.
    int32_t result = 0;
    EXPECT_EQ(code(breast, 2, 5, 1), "30");
    EXPECT_EQ(code(breast, 2, 5, 3, &result), "");
    // The text is empty here just as for a failed call; only the result code shows that the cell
    // exists.
    EXPECT_EQ(result, 1);
    // Unknown rows, columns, tables and schemas answer -1 and the empty text.
    for (auto [s, t, r, c] : {std::array{breast, 2, 0, 1}, std::array{breast, 2, 11, 1}, std::array{breast, 2, 1, 0},
                              std::array{breast, 2, 1, 5}, std::array{breast, 14, 1, 1}, std::array{0, 2, 1, 1},
                              std::array{99, 2, 1, 1}}) {
        // Each array holds schema, table, row and column. Several lie just outside the table: row
        // 0 and row 11 of ten, column 0 and column 5 of four.
        EXPECT_EQ(code(s, t, r, c, &result), "");
        EXPECT_EQ(result, -1) << s << " " << t << " " << r << " " << c;
    }
    // Ranges are shown as the table holds them.
    EXPECT_EQ(code(breast, 1, 2, 1), "001-020");
    EXPECT_EQ(schemaName(0), "");
    std::array<char, 50> name{};
    EXPECT_EQ(CStage_VB_get_schema_name(0, name.data(), 50), -1);
    // Table 0 is refused even though the schema exists.
    EXPECT_EQ(CStage_VB_get_table_pattern(breast, 0, name.data(), 50), -1);
}

TEST(CStageTables, NotesAndFootnotesAreNumberedFromOne)
{
    const int32_t breast = schemaOf("C509", "8500");
    // The counts set the limits for the numbers tried below: two notes in table 1, three footnotes
    // in table 2.
    EXPECT_EQ(CStage_VB_get_number_of_notes(breast, 1), 2);
    EXPECT_EQ(CStage_VB_get_number_of_footnotes(breast, 2), 3);
    EXPECT_EQ(CStage_VB_get_number_of_footnotes(breast, 4), 1);
    // An unknown table or schema answers -1, which keeps it apart from a table that has no notes.
    EXPECT_EQ(CStage_VB_get_number_of_notes(breast, 0), -1);
    EXPECT_EQ(CStage_VB_get_number_of_footnotes(0, 1), -1);

    std::array<char, 1000> text{};
    EXPECT_EQ(CStage_VB_get_table_note(breast, 1, 1, text.data(), 1000), 0);
    EXPECT_EQ(std::string(text.data()),
              "Record the largest dimension of the invasive tumour, in millimetres, before any treatment.");
    EXPECT_EQ(CStage_VB_get_table_footnote(breast, 2, 1, text.data(), 1000), 0);
    EXPECT_EQ(std::string(text.data()), "\"by size\": the T category is taken from CS Tumor Size (table 1).");
    // The numbers just before and just after the two notes.
    for (int32_t k : {0, 3}) {
        // Clears out the text of the earlier call, so that the empty text has to come from the
        // failing call itself.
        text.fill('#');
        EXPECT_EQ(CStage_VB_get_table_note(breast, 1, k, text.data(), 1000), -1);
        EXPECT_EQ(text[0], '\0');
    }
    // One past the three footnotes of this table.
    EXPECT_EQ(CStage_VB_get_table_footnote(breast, 2, 4, text.data(), 1000), -1);
}

} // namespace
