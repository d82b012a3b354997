// Choice lists: selected columns of an embedded table read out in the order
// of one of its indexes. One list is open at a time, from KZ_InitChoices (or
// KZ_InitFieldChoices) until KZ_FreeChoices or the next opening.
//
// Ownership: the open table is an engine object of class 3 held by its
// handle here; the index walk is the index search's one engine-wide walk.

#include "AsciiCase.h"
#include "EditSets.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "IndexSearch.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "TableLookup.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ketrel {

namespace {

enum : int32_t {
    KZ_ERR_NO_LOOKUP = 901,
    KZ_ERR_NO_DOT = 902,
    KZ_ERR_EMPTY_INDEX = 903,       // also an index damaged beyond walking
    KZ_ERR_TABLE_NOT_FOUND = 904,
};

constexpr std::size_t kMaxColumns = 19;
constexpr int32_t kBatch = 100;

struct ChoiceList {
    int32_t table = 0;              // handle of the open table, 0 = none
    std::vector<int32_t> columns;   // selected column numbers, from 1
    std::string tag;
};
ChoiceList openList;

// Clears only the state kept here: unlike closeChoices, it neither closes the table nor releases
// the index walk.
void forgetChoices()
{
    openList = ChoiceList{};
}

KZi_HookRegistrar stopChoices(KZi_Phase::Stop, KZi_ORDER_OTHER, &forgetChoices);
KZi_HookRegistrar resetChoices(KZi_Phase::Reset, KZi_ORDER_OTHER, &forgetChoices);

// Goes back to no open list. The handle is looked up first, so a table that is no longer open is
// not closed again; the walk is released even when no list was open.
void closeChoices()
{
    if (openList.table != 0 && KZi_TableOf(openList.table) != nullptr)
        KZi_CloseTable(openList.table);
    KZi_IndexRelease();
    openList = ChoiceList{};
}

// Returns at most kMaxColumns column numbers in the order of the list, repeats kept. An item that
// reads as a positive number is a column number, dropped when beyond the table; another item is
// matched by name in either case. With five columns and NAME second, "3,name,99" gives 3, 2.
std::vector<int32_t> selectColumns(const KZi_Table& table, std::string_view list, bool hasList)
{
    std::vector<int32_t> selected;
    const KZi_Column* columns = KZi_ColumnsOf(table);
    if (!hasList) {
        for (int32_t c = 1; c <= table.columnCount && selected.size() < kMaxColumns; ++c)
            selected.push_back(c);
        return selected;
    }
    std::size_t from = 0;
    while (from <= list.size() && selected.size() < kMaxColumns) {
        std::size_t to = list.find(',', from);
        if (to == std::string_view::npos)
            to = list.size();
        const std::string_view item = list.substr(from, to - from);
        const int32_t number = KZi_DecimalValue(item);
        if (number > 0) {
            if (number <= table.columnCount)
                selected.push_back(number);
        } else {
            for (int32_t c = 0; c < table.columnCount && selected.size() < kMaxColumns; ++c) {
                const std::string_view name(columns[c].name, strnlen(columns[c].name, sizeof columns[c].name));
                if (quarnel::ascii::equalsNoCase(name, item))
                    selected.push_back(c + 1);
            }
        }
        from = to + 1;
    }
    return selected;
}

int32_t initChoices(std::string_view spec, std::string_view key, char* widths, int32_t* totalWidth,
                    int32_t* rowCount)
{
    const std::size_t firstDot = spec.find('.');
    if (firstDot == std::string_view::npos)
        return KZ_ERR_NO_DOT;
    const std::size_t paren = spec.find('(');
    // A second dot starts a tag only when it stands before the parenthesis. "LIB.DBF.TAG(NAME,3)"
    // has dots at 3 and 7 and the parenthesis at 11: table LIB.DBF, tag TAG, columns NAME,3. In
    // "LIB.DBF(A.B)" the second dot, at 9, follows the parenthesis at 7: no tag.
    const std::size_t secondDot = spec.find('.', firstDot + 1);
    const bool hasTag = secondDot != std::string_view::npos && (paren == std::string_view::npos || secondDot < paren);
    const std::string_view tableName = spec.substr(0, hasTag ? secondDot : paren);
    const std::string_view tag =
        hasTag ? spec.substr(secondDot + 1, paren == std::string_view::npos ? std::string_view::npos
                                                                            : paren - secondDot - 1)
               : std::string_view();
    std::string_view columnList;
    if (paren != std::string_view::npos) {
        columnList = spec.substr(paren + 1);
        columnList = columnList.substr(0, columnList.find(')'));
    }

    // A spec without a dot has returned with the previous list still open; from here on that list
    // is gone, even when the new table is not found.
    closeChoices();
    const int32_t handle = KZi_OpenTable(tableName);
    if (handle == 0)
        return KZ_ERR_TABLE_NOT_FOUND;
    openList.table = handle;
    const KZi_Table& table = *KZi_TableOf(handle);
    // A table of another kind stays open, but the widths, total and row count are left unwritten
    // and getChoices delivers 0 rows.
    if (table.kind != KZi_KIND_DBF)
        return 0;

    openList.columns = selectColumns(table, columnList, paren != std::string_view::npos);
    const KZi_Column* columns = KZi_ColumnsOf(table);
    int32_t total = 0;
    // Byte 0 takes the number of columns, then one byte follows per width, with no terminator: up
    // to 20 bytes. Widths 10 and 5 give 2, 10, 5 and a total of 15.
    if (widths)
        widths[0] = static_cast<char>(openList.columns.size());
    for (std::size_t i = 0; i < openList.columns.size(); ++i) {
        const int32_t width = columns[openList.columns[i] - 1].width;
        if (widths)
            widths[i + 1] = static_cast<char>(width);
        total += width;
    }
    if (totalWidth)
        *totalWidth = total;
    if (tag.empty() || table.index.position == 0)
        return 0;

    if (KZi_IndexSearch(table.index, tag, "", KZi_MATCH_PREFIX) < 1) {
        closeChoices();
        return KZ_ERR_EMPTY_INDEX;
    }
    // An index holds one entry per record: more entries than the table has
    // records means a damaged index (a sibling chain that loops back), which
    // is refused as one without entries.
    int64_t entries = 1;
    int32_t numbers[KZi_WALK_MAX];
    for (;;) {
        int32_t found = 0;
        const int32_t walked = KZi_IndexWalk(1, numbers, KZi_WALK_MAX, &found, false);
        entries += found;
        // Tested inside the loop, since a chain that loops back need never meet the end condition
        // below.
        if (entries > table.recordCount) {
            closeChoices();
            return KZ_ERR_EMPTY_INDEX;
        }
        if (walked != 0 || found == 0)
            break;
    }
    if (rowCount)
        *rowCount = static_cast<int32_t>(entries);

    openList.tag = std::string(tag);
    // Counting has moved the walk, so it is set anew by the key, then taken back up to two
    // entries. The numbers read are dropped: only the position matters, from which the first
    // KZ_GetChoices goes on.
    KZi_IndexSearch(table.index, tag, key, KZi_MATCH_NOT_LESS);
    int32_t found = 0;
    KZi_IndexWalk(-1, numbers, 2, &found, false);
    return 0;
}

// Reads on from where the walk stands, so successive calls page through the list. `rows` needs
// room for rowCount times the total width, plus one byte for the ending zero.
int32_t getChoices(char* rows, int32_t direction, int32_t rowCount, int32_t* delivered)
{
    if (delivered)
        *delivered = 0;
    KZi_Table* table = openList.table != 0 ? KZi_TableOf(openList.table) : nullptr;
    if (table == nullptr || table->kind != KZi_KIND_DBF)
        return 0;
    const KZi_Column* columns = KZi_ColumnsOf(*table);
    std::string out;
    int32_t done = 0;
    int32_t numbers[kBatch];
    while (done < rowCount) {
        const int32_t batch = std::min(kBatch, rowCount - done);
        int32_t found = 0;
        KZi_IndexWalk(direction == 1 ? 1 : -1, numbers, batch, &found, false);
        if (found <= 0)
            break;
        done += found;
        for (int32_t i = 0; i < found; ++i) {
            std::string row;
            // A record that cannot be read becomes a row of blanks, so the text still holds `done`
            // rows of equal length.
            if (!KZi_SeekRecord(*table, numbers[i]) || !KZi_ReadNextRow(*table, row))
                row.clear();
            for (int32_t c : openList.columns) {
                const KZi_Column& column = columns[c - 1];
                // Positions count from 1. The size test keeps substr from throwing on a short row,
                // and the padding keeps the cell at full width: position 11, width 5 in a row of
                // 12 characters gives 2 characters and 3 blanks.
                std::string cell = row.size() >= static_cast<std::size_t>(column.position - 1)
                                       ? row.substr(static_cast<std::size_t>(column.position - 1),
                                                    static_cast<std::size_t>(column.width))
                                       : std::string();
                cell.resize(static_cast<std::size_t>(column.width), ' ');
                out += cell;
            }
        }
        if (found < batch)
            break;
    }
    if (delivered)
        *delivered = done;
    if (rows) {
        std::copy(out.begin(), out.end(), rows);
        rows[out.size()] = '\0';
    }
    return 0;
}

} // namespace

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_InitChoices(const char* choiceSpec, const char* key, char* columnWidths, int32_t* totalWidth,
                              int32_t* rowCount)
{
    return KZi_Guarded([&] { return initChoices(KZi_Text(choiceSpec), KZi_Text(key), columnWidths, totalWidth, rowCount); });
}

KZ_API int32_t KZ_InitFieldChoices(int32_t localNum, const char* key, char* columnWidths, int32_t* totalWidth,
                                   int32_t* rowCount)
{
    return KZi_Guarded([&] {
        KZi_DictionaryRow item;
        const std::string spec = KZi_DictionaryItem(localNum, item) ? item.lookupSpec : std::string();
        // Returns before initChoices, so a list already open stays open. The code is made an
        // int32_t because both returns of the lambda must have one type.
        if (spec.empty())
            return int32_t{KZ_ERR_NO_LOOKUP};
        return initChoices(spec, KZi_Text(key), columnWidths, totalWidth, rowCount);
    });
}

KZ_API int32_t KZ_GetChoices(char* rows, int32_t direction, int32_t rowCount, int32_t* rowsCopied)
{
    return KZi_Guarded([&] { return getChoices(rows, direction, rowCount, rowsCopied); });
}

KZ_API int32_t KZ_FreeChoices(void)
{
    return KZi_Guarded([] {
        closeChoices();
        return 0;
    });
}
