#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

// The prompting cache: the codes and labels of every table-prompted field of
// the control table, read when editing begins. The pick lists, the value
// check and the printed abstract take codes and labels from here.
//
// Fields stand in ascending item-number order; their lists follow one
// another in the order of the fields that first name their tables. Fields
// whose table names agree in their first 24 characters (case counts) share
// one list, read once. Codes are kept blank-padded or cut to 15 characters,
// labels to 64. The cache grows as needed; every counter is full size.
class PromptCache {
public:
    static constexpr size_t kTableKeyWidth = 24;
    static constexpr size_t kValueWidth = 15;
    static constexpr size_t kLabelWidth = 64;

    struct Field {
        int32_t itemNo = 0;
        std::string table;      // the name as the control table gives it
        std::string tableKey;   // 24 characters, for sharing
        int32_t start = 0;      // index of its first pick entry
        int32_t count = 0;      // number of its entries (0: empty list)
    };

    // LoadPromptingTables: reads the table-prompted fields of `controlTable`
    // (control database) and their code tables (code-values database).
    // Answers 1 after a load, 0 when the control table names no
    // table-prompted field (the cache is then left as it was). A failure
    // (a table the code-values database lacks, a failed read) leaves the
    // previous cache whole and goes to the caller.
    int32_t LoadPromptingTables(Connection& control, const std::string& controlTable, Connection& codeValues);

    // FindPromptList: the first field with the item number sets pickStart()
    // and pickCount() to its list and answers the count; none sets both to
    // -1 and answers 0.
    int32_t FindPromptList(int32_t itemNo);
    // Forgets the latest lookup (both -1), as the value panel does before it
    // looks a field up.
    void clearPick() { pickStart_ = pickCount_ = -1; }

    int32_t pickStart() const { return pickStart_; }
    int32_t pickCount() const { return pickCount_; }
    // Index of the last filled entry; -1 when the cache is empty.
    int32_t pickLast() const { return static_cast<int32_t>(values_.size()) - 1; }
    const std::vector<Field>& fields() const { return fields_; }
    // Entry i (0-based) of the pick arrays: code padded to 15, label to 64.
    const std::string& value(int32_t i) const { return values_.at(static_cast<size_t>(i)); }
    const std::string& label(int32_t i) const { return labels_.at(static_cast<size_t>(i)); }

    // The statement that reads one code table, by the ordering rules: hospitals
    // by label; primary sites and birth and death places by code, preferred
    // rows only; a table whose name holds "race", or of at most 12 rows, by
    // code; any other by label. `rowCount` counts the table's rows; it runs
    // only for tables outside the named ones.
    static std::string codeTableQuery(const std::string& ownName, const std::string& quotedName,
                                      const std::function<int64_t()>& rowCount);

private:
    std::vector<Field> fields_;
    std::vector<std::string> values_, labels_;
    int32_t pickStart_ = -1, pickCount_ = -1;
};

// Blank-pads `text` to `width` characters, or cuts it there.
std::string fixedWidth(std::string text, size_t width);

} // namespace quarnel::editor
