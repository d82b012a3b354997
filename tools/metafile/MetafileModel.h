#pragma once

// What a metafile holds, as the writer takes it in: data items, record
// layouts, edits, edit sets, message texts and extra tables. The builder
// turns this into the container; the description reader fills it from text.

#include "DbfImage.h"
#include "IndexImage.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnel::metafile {

// One data item of the data dictionary.
struct DataItem {
    long localNum = 0;     // the item's LocalNum (0 to 99999999); the dictionary's key
    int itemNumber = 0;    // item number of the record description (0 to 9999)
    std::string sName;     // short name, at most 25
    std::string lName;     // long name, at most 25
    std::string tName;     // title shown in messages, at most 25
    int length = 0;        // field length (0 to 9999)
    std::string type;      // type code, at most 2 characters ("C", "D1", ...)
    std::string lookup;    // look-up definition of choice lists, at most 50
    char flag = ' ';
};

// One field of a record layout.
struct LayoutField {
    long localNum = 0;     // must be a data item
    std::string type;      // 1 or 2 characters: type letter, then date form for dates
    int start = 1;         // first column, from 1
    int length = 1;
    char flag = ' ';       // option flags character the engine starts the field with
    int itemNumber = 0;    // kept in the row for readers of the file (not read by the engine)
};

struct RecordLayout {
    int id = 0;            // 0 to 9999, unique
    std::string name;      // at most 30, unique without regard to case
    std::vector<LayoutField> fields;
    int fieldRowLength = 34; // bytes per field row; at least 34
};

struct Edit {
    std::string name;        // at most 50, unique without regard to case
    int messageNumber = 0;   // 0 to 9999
    std::string description; // text memo, at most 9999 bytes
    std::string help;        // text memo, at most 9999 bytes
    std::vector<long> fields;// LocalNums the edit uses, in its own order (at most 99)
    std::string byteCode;    // compiled logic (without the closing NUL), at most 9999 bytes
    std::string logicSource; // edit-language source, compiled at build time when byteCode is empty
};

struct EditSet {
    std::string name;               // at most 50, unique without regard to case
    std::vector<std::string> edits; // edit names, in run order
};

struct MessageText {
    int number = 0;   // 0 to 9999
    std::string text; // the template, at most 250
};

enum class IndexForm { None, Compact, Compound };

// An index tag over the columns of an extra table: the key is the named
// columns' cell texts, each blank-padded to its width, one after another.
struct IndexTagSpec {
    std::string name;                    // 1 to 10 upper-case characters
    std::vector<std::string> keyColumns; // at least one
    bool upperCase = false;              // key upper-cased (text compared without regard to case)
};

// One extra embedded file. The kind follows the name's extension:
// ".DBF" a table (columns, rows, memo columns, index), ".ASC" text lines,
// ".BIN" fixed-length binary records.
struct EmbeddedTable {
    std::string fileName; // 8.3 name, at most 12 characters, stored upper case

    // DBF
    std::vector<TableColumn> columns;
    std::vector<std::vector<std::string>> rows; // cell texts; memo columns hold the memo text
    IndexForm indexForm = IndexForm::None;
    std::vector<IndexTagSpec> tags;             // compact form: exactly one
    IndexNodeLimits nodeLimits;

    // ASC
    std::vector<std::string> lines;

    // BIN
    int recordLength = 0;
    std::vector<std::string> records;           // each exactly recordLength bytes
};

inline EmbeddedTable dbfTable(std::string fileName, std::vector<TableColumn> columns,
                              std::vector<std::vector<std::string>> rows)
{
    EmbeddedTable t;
    t.fileName = std::move(fileName);
    t.columns = std::move(columns);
    t.rows = std::move(rows);
    return t;
}

inline EmbeddedTable ascTable(std::string fileName, std::vector<std::string> lines)
{
    EmbeddedTable t;
    t.fileName = std::move(fileName);
    t.lines = std::move(lines);
    return t;
}

inline EmbeddedTable binTable(std::string fileName, int recordLength, std::vector<std::string> records)
{
    EmbeddedTable t;
    t.fileName = std::move(fileName);
    t.recordLength = recordLength;
    t.records = std::move(records);
    return t;
}

struct MetafileOptions {
    std::string version = "2.00";   // 4 characters at offset 41
    std::string title;              // free text in the lead-in (at most 80)
    DbfDate date;                   // stamped into every table header
    std::uint16_t memoBlockSize = 64;
    IndexForm engineIndexForm = IndexForm::Compound; // indexes of _RE_CEDI, _RE_DDIC, _RE_ERMS
    IndexNodeLimits engineNodeLimits;
    // Engine tables to leave out of the directory (for start-up failure tests),
    // by directory name, e.g. "_RE_COMP.DBF".
    std::vector<std::string> omitTables;
};

} // namespace quarnel::metafile
