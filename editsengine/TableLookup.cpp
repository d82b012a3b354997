#include "TableLookup.h"

#include "EditRunContext.h"
#include "EngineFrame.h"
#include "IndexSearch.h"
#include "Metafile.h"
#include "MetafileReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

namespace ketrel {

namespace {

std::string_view rightTrimmed(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Closes the table and releases the search buffers on every way out.
class OpenTable {
public:
    explicit OpenTable(std::string_view name) : handle_(KZi_OpenTable(name)) {}
    ~OpenTable()
    {
        KZi_IndexRelease();
        KZi_CloseTable(handle_);
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    KZi_Table* table() const { return handle_ ? KZi_TableOf(handle_) : nullptr; }

private:
    int32_t handle_;
};

// A table passed through (KZi_PassingTable) as OpenTable opens and closes
// one: the search buffers released before the close.
class PassingTable {
public:
    PassingTable() = default;
    ~PassingTable()
    {
        if (table_.isOpen()) {
            KZi_IndexRelease();
            table_.close();
        }
    }
    PassingTable(const PassingTable&) = delete;
    PassingTable& operator=(const PassingTable&) = delete;

    bool open(std::string_view name, KZi_TableMemo* memo) { return table_.open(name, memo); }
    KZi_Table& table() { return table_.table(); }
    const KZi_Column* columns() const { return table_.columns(); }

private:
    KZi_PassingTable table_;
};

// Scanning moves the reader; the caller's position is put back afterwards.
class KeepPosition {
public:
    KeepPosition() : position_(KZi_Position()) {}
    ~KeepPosition()
    {
        if (position_ >= 0)
            KZi_Seek(position_);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    int64_t position_;
};

// The text of `row` from 1-based column `start` on, cut at the separator
// (when there is one) or to `length` characters (when above 0).
std::string_view columnText(std::string_view row, int32_t start, int32_t length, int separator)
{
    const size_t from = static_cast<size_t>(std::max(start, 1) - 1);
    if (from >= row.size())
        return {};
    std::string_view text = row.substr(from);
    if (separator >= 0) {
        const size_t at = text.find(static_cast<char>(separator));
        return at == std::string_view::npos ? text : text.substr(0, at);
    }
    return length > 0 ? text.substr(0, std::min(text.size(), static_cast<size_t>(length))) : text;
}

// The record numbers index searches answered, by index, tag, key and mode.
// The metafile does not change while the engine runs, so a key looked up
// again (a code of every record) costs one hash probe instead of a descent
// through the index's nodes. Bounded: past the limit it starts afresh.
constexpr size_t kMostSearchesKept = 1 << 16;
std::unordered_map<std::string, int32_t> searchedNumbers;
// Counts the times the searches kept were forgotten: an answer a look-up
// kept (KZi_TableMemo) under another count may no longer be kept here.
uint64_t searchesKept = 1;

void forgetSearches()
{
    searchedNumbers.clear();
    ++searchesKept;
}
KZi_HookRegistrar stopSearches(KZi_Phase::Stop, KZi_ORDER_INDEX, &forgetSearches);
KZi_HookRegistrar resetSearches(KZi_Phase::Reset, KZi_ORDER_INDEX, &forgetSearches);

int32_t searchIndex(const KZi_Span& index, std::string_view tag, std::string_view key, int32_t mode)
{
    // The index's span and the mode in their bytes, then the tag and the key:
    // built in one buffer kept from search to search (no allocation once it
    // has grown to the longest key).
    static std::string id;
    id.clear();
    id.append(reinterpret_cast<const char*>(&index.position), sizeof index.position);
    id.append(reinterpret_cast<const char*>(&index.length), sizeof index.length);
    id.append(reinterpret_cast<const char*>(&mode), sizeof mode);
    id += tag;
    id += '\0';
    id += key;
    if (const auto hit = searchedNumbers.find(id); hit != searchedNumbers.end())
        return hit->second;
    const int32_t number = KZi_IndexSearch(index, tag, key, mode);
    if (searchedNumbers.size() >= kMostSearchesKept)
        forgetSearches();
    searchedNumbers.emplace(id, number);
    return number;
}

// Whether a look-up's last search through the index was for this tag, key
// and mode, and is still kept: then its answer stands (the search would be
// answered from what is kept, and the row read again alike).
bool sameSearch(const KZi_TableMemo& m, std::string_view tag, std::string_view key, int32_t mode)
{
    return m.searches == searchesKept && m.mode == mode && m.tagLength == tag.size() &&
           m.keyLength == key.size() && std::string_view(m.search, tag.size()) == tag &&
           std::string_view(m.search + tag.size(), key.size()) == key;
}

void keepSearch(KZi_TableMemo& m, std::string_view tag, std::string_view key, int32_t mode, int32_t found)
{
    if (tag.size() + key.size() > sizeof m.search) {
        m.searches = 0;
        return;
    }
    m.searches = searchesKept;
    m.mode = mode;
    m.found = found;
    m.tagLength = tag.size();
    m.keyLength = key.size();
    std::memcpy(m.search, tag.data(), tag.size());
    std::memcpy(m.search + tag.size(), key.data(), key.size());
}

// `row` null: only whether the row is there (and can be read) is wanted.
int32_t rowThroughIndex(KZi_Table& t, std::string_view tag, std::string_view key, int32_t mode, std::string* row)
{
    const int32_t number = searchIndex(t.index, tag, key, mode);
    if (number < 1 || number > t.recordCount)
        return 0;
    const int64_t position = t.image.position + t.headerLength + int64_t(number - 1) * t.recordLength;
    // Kept from look-up to look-up: no allocation once it has grown to the
    // longest record.
    static std::string record;
    if (t.recordLength < 1)
        return 0;
    record.resize(static_cast<size_t>(t.recordLength));
    if (!KZi_ReadWithin(t.image, position, record.data(), record.size()))
        return 0;
    if (row != nullptr)
        *row = std::string(rightTrimmed(std::string_view(record).substr(1)));
    return 1;
}

int32_t lookUpThroughIndex(KZi_Table& t, std::string_view tag, std::string_view key, int32_t mode, std::string* row,
                           KZi_TableMemo* memo)
{
    if (row != nullptr || memo == nullptr)
        return rowThroughIndex(t, tag, key, mode, row);
    if (sameSearch(*memo, tag, key, mode))
        return memo->found;
    const int32_t found = rowThroughIndex(t, tag, key, mode, nullptr);
    keepSearch(*memo, tag, key, mode, found);
    return found;
}

// A scanned table as one way of comparing its rows sees it: each distinct
// compared text with the first row (in table order) that has it. The
// metafile does not change while the engine runs, so a table is scanned
// once per way of comparing and later look-ups are one hash probe; a logic
// loop of look-ups no longer reads the whole table on every pass.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct ScannedTable {
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> firstRowByKey;
    int64_t bytes = 0;
};

// The tables scanned so far, by table name and comparison. Bounded: past
// either limit the oldest are forgotten (and scanned again when needed).
constexpr size_t kMostScannedTables = 32;
constexpr int64_t kMostScannedBytes = int64_t(64) << 20;
std::unordered_map<std::string, ScannedTable> scannedTables;
std::deque<std::string> scanOrder;
int64_t scannedBytes = 0;
// Counts the times a scanned table was forgotten: a look-up's kept scan
// (KZi_TableMemo) under another count may be gone.
uint64_t scansKept = 1;

void forgetScannedTables()
{
    scannedTables.clear();
    scanOrder.clear();
    scannedBytes = 0;
    ++scansKept;
}
KZi_HookRegistrar stopScans(KZi_Phase::Stop, KZi_ORDER_INDEX, &forgetScannedTables);
KZi_HookRegistrar resetScans(KZi_Phase::Reset, KZi_ORDER_INDEX, &forgetScannedTables);

std::string scanKey(std::string_view fileName, std::string_view comparison, int32_t start, int32_t length)
{
    std::string key(fileName);
    key += '\0';
    key += comparison;
    key += '\0';
    key += std::to_string(start);
    key += ',';
    key += std::to_string(length);
    return key;
}

void keepScan(const std::string& key, ScannedTable&& table)
{
    while (!scanOrder.empty()
           && (scannedTables.size() >= kMostScannedTables || scannedBytes + table.bytes > kMostScannedBytes)) {
        const auto oldest = scannedTables.find(scanOrder.front());
        if (oldest != scannedTables.end()) {
            scannedBytes -= oldest->second.bytes;
            scannedTables.erase(oldest);
            ++scansKept;
        }
        scanOrder.pop_front();
    }
    scannedBytes += table.bytes;
    scannedTables.emplace(key, std::move(table));
    scanOrder.push_back(key);
}

void addRow(ScannedTable& scanned, std::string_view compared, std::string_view row)
{
    const auto [it, added] = scanned.firstRowByKey.try_emplace(std::string(compared), row);
    if (added)
        scanned.bytes += static_cast<int64_t>(it->first.size() + it->second.size() + 64);
}

ScannedTable scanDbfRows(KZi_Table& t, const KZi_Column* column, int32_t start, int32_t length, int separator)
{
    ScannedTable scanned;
    std::string line;
    while (KZi_ReadNextRow(t, line)) {
        const std::string_view compared = column ? columnText(line, column->position, column->width, -1)
                                                 : columnText(line, start, length, separator);
        addRow(scanned, rightTrimmed(compared), rightTrimmed(line));
    }
    return scanned;
}

ScannedTable scanAscLines(KZi_Table& t, int32_t start, int32_t length, int separator)
{
    ScannedTable scanned;
    std::string line;
    while (KZi_ReadNextRow(t, line)) {
        std::string_view text = rightTrimmed(line);
        if (start == 1 && length == 0)
            text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
        addRow(scanned, columnText(text, start, length, length > 0 ? -1 : separator), text);
    }
    return scanned;
}

// The table's scan (made now when this table was not yet scanned this way).
template <class Scan>
const ScannedTable& scanned(const std::string& key, Scan&& scan)
{
    auto found = scannedTables.find(key);
    if (found == scannedTables.end()) {
        keepScan(key, scan());
        found = scannedTables.find(key);
    }
    return found->second;
}

// The first row whose compared text equals the key, in a table's scan.
int32_t rowScanned(const ScannedTable& table, std::string_view wanted, std::string* row)
{
    KZi_ChargeBytes(static_cast<int64_t>(wanted.size()));
    const auto hit = table.firstRowByKey.find(wanted);
    if (hit == table.firstRowByKey.end())
        return 0;
    if (row != nullptr)
        *row = hit->second;
    return 1;
}

template <class Scan>
int32_t lookUpScanned(const std::string& key, std::string_view wanted, std::string* row, Scan&& scan)
{
    return rowScanned(scanned(key, scan), wanted, row);
}

int32_t scanTable(KZi_Table& t, const KZi_Column* columns, std::string_view columnName, std::string_view key,
                  int32_t start, int32_t length, std::string* row, KZi_TableMemo* memo)
{
    // The scan the same look-up used last time, while it is kept.
    if (memo != nullptr && memo->scans == scansKept && memo->scanStart == start && memo->scanLength == length)
        return rowScanned(*static_cast<const ScannedTable*>(memo->scanned), key, row);
    const int separator = length < 0 ? static_cast<int>(-static_cast<int64_t>(length) & 0xFF) : -1;
    const KZi_Column* column =
        (separator < 0 && !columnName.empty()) ? KZi_FindColumnIn(columns, t.columnCount, columnName) : nullptr;
    const std::string cacheKey = column ? scanKey(t.name, std::string("column ") + column->name, 0, 0)
                                        : scanKey(t.name, "columns", start, length);
    const ScannedTable& table = scanned(cacheKey, [&] { return scanDbfRows(t, column, start, length, separator); });
    if (memo != nullptr) {
        memo->scans = scansKept;
        memo->scanned = &table;
        memo->scanStart = start;
        memo->scanLength = length;
    }
    return rowScanned(table, key, row);
}

int32_t scanLines(KZi_Table& t, std::string_view key, int32_t start, int32_t length, std::string* row)
{
    const int separator = length < 0 ? static_cast<int>(-static_cast<int64_t>(length) & 0xFF) : ' ';
    return lookUpScanned(scanKey(t.name, "lines", start, length), key, row,
                         [&] { return scanAscLines(t, start, length, separator); });
}

// The look-up in an open table (`columns`: its columns).
int32_t lookUpIn(KZi_Table& t, const KZi_Column* columns, std::string_view tail, std::string_view key, int32_t start,
                 int32_t length, std::string* row, int32_t mode, KZi_TableMemo* memo)
{
    if (t.kind == KZi_KIND_DBF) {
        if (!tail.empty() && t.index.position != 0)
            return lookUpThroughIndex(t, tail, key, mode, row, memo);
        return scanTable(t, columns, tail, key, start, length, row, memo);
    }
    if (t.kind == KZi_KIND_ASC)
        return scanLines(t, key, start, length, row);
    return 0;
}

int32_t lookUp(std::string_view key, std::string_view target, int32_t start, int32_t length, std::string* row,
               int32_t mode, KZi_TableMemo* memo = nullptr)
{
    std::string_view fileName, tail;
    KZi_SplitTarget(target, fileName, tail);
    key = rightTrimmed(key);
    KeepPosition keep;
    {
        // Opened and closed again before anything can look at the table's
        // objects: they are not made.
        PassingTable passing;
        if (passing.open(fileName, memo))
            return lookUpIn(passing.table(), passing.columns(), tail, key, start, length, row, mode, memo);
    }
    OpenTable open(fileName);
    KZi_Table* t = open.table();
    if (!t)
        return 0;
    return lookUpIn(*t, KZi_ColumnsOf(*t), tail, key, start, length, row, mode, memo);
}

} // namespace

int64_t KZi_IndexedRowPosition(std::string_view key, std::string_view target, int32_t mode)
{
    std::string_view fileName, tag;
    KZi_SplitTarget(target, fileName, tag);
    if (tag.empty())
        return -1;
    OpenTable open(fileName);
    KZi_Table* t = open.table();
    if (!t || t->index.position == 0)
        return 0;
    const int32_t number = KZi_IndexSearch(t->index, tag, key, mode);
    if (number < 1 || number > t->recordCount)
        return -1;
    return t->image.end() - int64_t(t->recordCount) * t->recordLength + int64_t(number - 1) * t->recordLength;
}

int32_t KZi_TableLookup(std::string_view key, std::string_view target, int32_t start, int32_t length,
                        std::string& row, int32_t mode)
{
    return lookUp(key, target, start, length, &row, mode);
}

int32_t KZi_TableHasRow(std::string_view key, std::string_view target, int32_t start, int32_t length, int32_t mode,
                        KZi_TableMemo* memo)
{
    return lookUp(key, target, start, length, nullptr, mode, memo);
}

} // namespace ketrel
