#pragma once

// The invented data set of the staging library: its schemas, their code
// tables with notes and footnotes, and the AJCC stage groups.
//
// Every schema has the thirteen tables that the control table's look-up
// fields name: 1 CS Tumor Size, 2 CS Extension, 3 CS Tumor Size/Ext Eval,
// 4 CS Lymph Nodes, 5 CS Reg Nodes Eval, 6 CS Mets at DX, 7 CS Mets Eval,
// 8 to 13 CS Site-Specific Factors 1 to 6. A row holds one code or a range
// of equal-width digit codes ("001-020"), a description and up to three
// further code columns that show what the code derives:
//   tumour size (AJCC schemas)      AJCC T by size
//   extension, nodes, mets          AJCC T / N / M (AJCC schemas only),
//                                   then SEER 1977 and SEER 2000 components
//   evaluation tables               the descriptor letter
// An empty further column means the code derives nothing there.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cstage {

enum TableNumber : int32_t {
    TumorSize = 1,
    Extension,
    SizeExtEval,
    LymphNodes,
    NodesEval,
    MetsAtDx,
    MetsEval,
    SiteFactor1,
    SiteFactor6 = SiteFactor1 + 5,
};
constexpr int32_t kTableCount = SiteFactor6;

struct TableRow {
    std::string_view code;
    std::string_view description;
    std::array<std::string_view, 3> more{};
};

struct SchemaTable {
    std::string_view title;
    int32_t moreColumns = 0;   // the pattern is "1-1-<moreColumns>"
    std::vector<TableRow> rows;
    std::vector<std::string_view> notes;
    std::vector<std::string_view> footnotes;

    // The row whose code or range holds `code` (blanks around it ignored);
    // null when there is none.
    const TableRow* find(std::string_view code) const;
};

// One AJCC stage group: the categories it takes ("*" takes any) and the
// group's name. The first row that matches decides.
struct StageGroupRow {
    std::string_view t, n, m, group;
};

struct Schema {
    std::string_view name;
    bool ajcc = false;   // derives AJCC TNM and a stage group
    std::array<const SchemaTable*, kTableCount> tables{};
    const std::vector<StageGroupRow>* stageGroups = nullptr;

    const SchemaTable* table(int32_t number) const
    {
        return number >= 1 && number <= kTableCount ? tables[static_cast<size_t>(number - 1)] : nullptr;
    }
    // Position of the SEER 1977 component among a table's further columns
    // (SEER 2000 follows it).
    size_t summaryColumn() const { return ajcc ? 1 : 0; }
};

// Schemas are numbered from 1; null for any other number.
const Schema* schemaByNumber(int32_t number);
// The schema a site and histology select (the catch-all when nothing else
// fits); the blanks around each text are ignored.
int32_t schemaNumberFor(std::string_view site, std::string_view histology);
// The catch-all schema's number.
int32_t catchAllSchema();

// A text with the blanks at both ends removed.
std::string_view trimBlanks(std::string_view s);

} // namespace cstage
