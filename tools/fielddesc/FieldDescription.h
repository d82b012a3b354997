#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::setup {

// One field of the record as the field description gives it. The columns are
// those of the control table that the record layout is loaded from.
struct FieldSpec {
    std::string name;            // FieldName: the column name in the case tables
    int itemNo = 0;              // NAACCR_Item_No
    int start = 0;               // ColumnStart, counted from 1
    int length = 0;              // FieldLength
    std::string description;     // Description: also the field's name in the edits metafile
    std::string prompting;       // Prompting: "X" marks a text field
    std::string justification;   // Justification: "D" marks a date
    bool isProtected = false;    // Protected
    int absTable = 0;            // tavabstable (table mask)
    int patTable = 0;            // pattable
    int medTable = 0;            // MedTable
    bool patGrid = false;        // patGrid
    bool medGrid = false;        // medGrid
    bool absGrid = false;        // tavabsgrid
    std::string unknownValues;   // UnknownValues
    std::string promptingValue;  // PromptingValue
    int line = 0;                // line of the description it came from

    int end() const { return start + length - 1; }
    bool isText() const { return prompting == "X"; }
};

// A description that cannot be read: the message names the source and line.
class FieldDescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The field description: a table of TAB-separated columns whose first
// non-comment line names the columns (any order, every column required).
// Lines starting with '#' and empty lines are comments. Fields keep the
// order of the file.
class FieldDescription {
public:
    // Limits the record layout loader imposes on any description.
    static constexpr int kMaxTextFields = 20;
    static constexpr int kTextItemLimit = 20000;   // text item numbers stay below it
    static constexpr int kMaxTableMask = 10;
    // The description is also the field's name in the edits metafile, whose
    // names hold at most 25 characters.
    static constexpr size_t kMaxDescription = 25;

    static FieldDescription parse(std::string_view text, const std::string& sourceName);
    static FieldDescription load(const std::filesystem::path& path);
    // The version 10 description that ships with the system.
    static const FieldDescription& version10();

    const std::vector<FieldSpec>& fields() const { return fields_; }
    // By field name, without regard to letter case; nullptr when absent.
    const FieldSpec* find(std::string_view name) const;
    const FieldSpec* findItem(int itemNo) const;
    int textFieldCount() const;

    // What keeps the description from making a whole record whose record
    // types end at the given lengths: gaps, overlaps, a record length that
    // cuts a field, duplicate names or item numbers, the loader's limits.
    // Empty when the description is sound.
    std::vector<std::string> problems(const std::vector<int>& recordLengths) const;

private:
    std::vector<FieldSpec> fields_;
};

namespace embedded {
// setup/naaccr10-fields.tsv, compiled in: the one description of the version 10 record.
std::string_view naaccr10Fields();
} // namespace embedded

} // namespace quarnel::setup
