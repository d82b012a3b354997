// Table built-ins: lookup rlookup ilookup binlookup use read.

#include "AsciiCase.h"
#include "BuiltinArgs.h"
#include "InterpreterState.h"
#include "BuiltinLibrary.h"
#include "CompiledArgs.h"
#include "IndexSearch.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileReader.h"
#include "TableLookup.h"
#include "TextFunctions.h"
#include "Variables.h"

#include <string>
#include <utility>
#include <vector>

namespace ketrel {

namespace {

constexpr std::size_t kKeyLength = 99;

// The table chosen by `use`; forgotten when the run ends (its descriptor
// then goes with the run's other objects).
int32_t currentTable = 0;

// Every table `use` opened in this run, by name. Another table's column
// variables keep the row they last read, so a table stays open until the run
// ends; only reopening the same table closes its earlier descriptor, whose
// column variables the reopening declares afresh.
std::vector<std::pair<std::string, int32_t>> openedTables;

void forgetCurrentTable()
{
    currentTable = 0;
    openedTables.clear();
}

[[maybe_unused]] const bool listening = (KZi_AddRunEndListener(&forgetCurrentTable), true);

// While logic runs, each column of a table that `use` opens becomes a char
// array named by the column, over the column's value buffer (which belongs
// to the table, `size` bytes), and a missing table is the language's "table
// not found".
void declareTableVariable(const KZi_VariableName& name, int32_t valueHandle, int32_t size)
{
    KZi_DeclareVariable(name, KZi_VarType::CharArray, size, KZi_TextValueOfBlock(valueHandle));
}

// lookup, rlookup and ilookup answer 0 for a table the metafile lacks;
// every other table opened while logic runs must exist.
bool quietLookup = false;

void tableNotFound(std::string_view)
{
    if (!quietLookup)
        KZi_SyntaxError(KZi_SE::TableNotFound);
}

class QuietLookup {
public:
    QuietLookup() { quietLookup = true; }
    ~QuietLookup() { quietLookup = false; }
    QuietLookup(const QuietLookup&) = delete;
    QuietLookup& operator=(const QuietLookup&) = delete;
};

[[maybe_unused]] const bool tableHooks = [] {
    if (!KZi_TableVariableHook)
        KZi_TableVariableHook = &declareTableVariable;
    if (!KZi_TableNotFoundHook)
        KZi_TableNotFoundHook = &tableNotFound;
    return true;
}();

template <class A>
int32_t lookupInMode(A& a, int32_t mode)
{
    a.open();
    const KZi_TextArg key = a.text(kKeyLength);
    a.comma();
    const std::string_view target = a.lookupTarget();
    int32_t start = 1, length = 0;
    if (a.follows()) {
        start = a.number(false);
        if (a.follows())
            length = a.number(false);
    }
    a.close();
    return KZi_LookupOf(key.text, target, start, length, mode, a.tableMemo());
}

// Element `index` of a binary table whose elements are `width` bits wide
// (negative: signed); 0 for another width or an element outside the image.
int32_t binaryElement(const KZi_DirEntry& entry, int64_t index, int32_t width)
{
    if (index < 0)
        return 0;
    const KZi_Span& image = entry.image;
    unsigned char b[4] = {0, 0, 0, 0};
    switch (width) {
    case 1: {
        if (!KZi_ReadWithin(image, image.position + index / 8, b, 1))
            return 0;
        return (b[0] >> (7 - index % 8)) & 1;
    }
    case 8:
    case -8:
        if (!KZi_ReadWithin(image, image.position + index, b, 1))
            return 0;
        return width == 8 ? b[0] : static_cast<int8_t>(b[0]);
    case 16:
    case -16: {
        if (!KZi_ReadWithin(image, image.position + index * 2, b, 2))
            return 0;
        const auto v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return width == 16 ? v : static_cast<int16_t>(v);
    }
    case 32:
    case -32:
        if (!KZi_ReadWithin(image, image.position + index * 4, b, 4))
            return 0;
        return static_cast<int32_t>(KZi_LittleEndian(b, 4));
    default:
        return 0;
    }
}

} // namespace

int32_t KZi_LookupOf(std::string_view key, std::string_view target, int32_t start, int32_t length, int32_t mode,
                     KZi_TableMemo* memo)
{
    const QuietLookup quiet;
    return KZi_TableHasRow(key, target, start, length, mode, memo) == 1 ? 1 : 0;
}

namespace {

template <class A>
int32_t lookupBody(A& a)
{
    return lookupInMode(a, KZi_MATCH_EXACT);
}

template <class A>
int32_t rlookupBody(A& a)
{
    return lookupInMode(a, KZi_MATCH_OR_BEFORE);
}

template <class A>
int32_t ilookupBody(A& a)
{
    a.open();
    const KZi_TextArg key = a.text(kKeyLength);
    a.comma();
    const std::string_view target = a.lookupTarget();
    a.close();
    const QuietLookup quiet;
    return KZi_IndexedRowPosition(key.text, target, KZi_MATCH_EXACT) > 0 ? 1 : 0;
}

template <class A>
int32_t binlookupBody(A& a)
{
    a.open();
    const std::string name = quarnel::ascii::upper(a.text().text);
    a.comma();
    const int64_t row = a.number(false);
    const bool hasColumn = a.follows();
    const int64_t column = hasColumn ? a.number(false) : 0;
    a.close();

    KZi_DirEntry entry{};
    if (!KZi_FindDirEntry(name, entry))
        KZi_SyntaxError(KZi_SE::TableNotFound);
    // A binary table keeps its element width in bits where other tables keep
    // their record count.
    const int64_t index = hasColumn ? (row - 1) * entry.recordLength + column - 1 : row - 1;
    return binaryElement(entry, index, entry.recordCount);
}

template <class A>
int32_t useBody(A& a)
{
    a.open();
    const std::string name = quarnel::ascii::upper(a.text().text);
    a.close();
    for (auto it = openedTables.begin(); it != openedTables.end(); ++it) {
        if (it->first == name) {
            KZi_CloseTable(it->second);
            openedTables.erase(it);
            break;
        }
    }
    currentTable = KZi_OpenTable(name);
    if (currentTable != 0)
        openedTables.emplace_back(name, currentTable);
    return 0;
}

template <class A>
int32_t readBody(A& a)
{
    a.open();
    bool positioned = false;
    int32_t n = 0;
    if (!a.closes()) {
        n = a.number(false);
        positioned = true;
        a.close();
    }
    KZi_Table* table = currentTable != 0 ? KZi_TableOf(currentTable) : nullptr;
    if (!table)
        return 0;
    if (positioned && n >= 1 && n <= table->recordCount)
        KZi_SeekRecord(*table, n);
    std::string row;
    return KZi_ReadNextRow(*table, row) ? 1 : 0;
}

} // namespace

KZI_BUILTIN(lookup)
KZI_BUILTIN(rlookup)
KZI_BUILTIN(ilookup)
KZI_BUILTIN(binlookup)
KZI_BUILTIN(use)
KZI_BUILTIN(read)

} // namespace ketrel
