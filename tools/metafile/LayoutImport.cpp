/*
 * Reads a tab-separated table of fields and adds it to a MetafileBuilder as one record layout plus
 * the data items not yet there. The first row that is neither blank nor a comment names the
 * columns, in any order and under several aliases; later rows with an item number become
 * ImportedField values. importLayout works on the finished list, so a malformed number throws
 * during parsing, before the builder is involved. Errors are raised as MetafileError.
 */
#include "LayoutImport.h"

#include "AsciiCase.h"
#include "Bytes.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quarnel::metafile {

namespace {

// Brings spelling variants to one alias: "Start Column", "start_column" and "START-COLUMN" all
// become STARTCOLUMN. The # is kept because the alias ITEM# needs it.
std::string headerKey(std::string_view text)
{
    std::string out;
    for (char c : ascii::upper(trim(text)))
        if (c != ' ' && c != '_' && c != '-')
            out.push_back(c);
    return out;
}

// Empty cells are kept, since a cell belongs to its column by position: a line with two tabs gives
// three cells, whatever they hold.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (;;) {
        const auto tab = line.find('\t', from);
        cells.push_back(trim(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
        if (tab == std::string::npos)
            return cells;
        from = tab + 1;
    }
}

// Nine digits at most keep the value within a 32-bit int, so std::stoi cannot overflow. Signs are
// refused; zero passes.
int wholeNumber(const std::string& cell, const std::string& where)
{
    if (cell.empty() || cell.size() > 9 || cell.find_first_not_of("0123456789") != std::string::npos)
        throw MetafileError(where + ": \"" + cell + "\" is not a whole number");
    return std::stoi(cell);
}

} // namespace

std::vector<ImportedField> parseFieldTable(const std::string& text, const std::string& source)
{
    static const std::map<std::string, std::string> aliases = {
        {"NAME", "name"}, {"FIELDNAME", "name"}, {"FIELD", "name"},
        {"ITEM", "item"}, {"ITEMNUMBER", "item"}, {"ITEMNO", "item"}, {"ITEM#", "item"},
        {"START", "start"}, {"STARTCOLUMN", "start"}, {"COLUMNSTART", "start"}, {"STARTCOL", "start"},
        {"LENGTH", "length"}, {"LEN", "length"}, {"FIELDLENGTH", "length"},
        {"TYPE", "type"}, {"TYPECODE", "type"},
        {"JUSTIFICATION", "justification"}, {"JUST", "justification"},
        {"DESCRIPTION", "description"}, {"LONGNAME", "description"},
    };
    std::map<std::string, std::size_t> column;
    std::vector<ImportedField> fields;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool haveHeader = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trim(line).empty() || trim(line)[0] == '#')
            continue;
        const auto cells = splitTabs(line);
        const std::string where = source + ":" + std::to_string(lineNo);
        if (!haveHeader) {
            // Unknown titles are ignored. emplace keeps the first match, so if both Field and Name
            // occur, the one further left counts.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const auto alias = aliases.find(headerKey(cells[i]));
                if (alias != aliases.end())
                    column.emplace(alias->second, i);
            }
            for (const char* needed : {"name", "item", "start", "length"})
                if (!column.count(needed))
                    throw MetafileError(where + ": the header names no " + std::string(needed) + " column");
            haveHeader = true;
            continue;
        }
        // Gives an empty string for an absent column and for a row that ends early. An empty start
        // or length then throws in wholeNumber, while type, justification and description may stay
        // empty.
        auto cell = [&](const char* name) -> std::string {
            const auto it = column.find(name);
            return it == column.end() || it->second >= cells.size() ? std::string() : cells[it->second];
        };
        ImportedField f;
        f.name = cell("name");
        if (f.name.empty())
            throw MetafileError(where + ": field without a name");
        // A field without an item number (a reserved area, say) has no place in
        // the data dictionary, and edits cannot refer to it: it is left out.
        if (cell("item").empty())
            continue;
        f.itemNumber = wholeNumber(cell("item"), where + " (item number)");
        f.start = wholeNumber(cell("start"), where + " (start)");
        f.length = wholeNumber(cell("length"), where + " (length)");
        f.type = cell("type");
        f.justification = cell("justification");
        f.description = cell("description");
        fields.push_back(std::move(f));
    }
    if (!haveHeader)
        throw MetafileError(source + ": no header row");
    return fields;
}

// Binary mode keeps carriage returns on every platform; parseFieldTable cuts them itself.
std::vector<ImportedField> readFieldTable(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw MetafileError("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parseFieldTable(text.str(), path.string());
}

void importLayout(MetafileBuilder& builder, int id, const std::string& name,
                  const std::vector<ImportedField>& fields, const std::string& dateType)
{
    // Holds the numbers of the items already in the builder, and grows with each item added below.
    std::set<long> known;
    for (const auto& item : builder.items())
        known.insert(item.localNum);

    RecordLayout layout;
    layout.id = id;
    layout.name = name;
    for (const auto& f : fields) {
        std::string type = f.type;
        // A type given in the table wins. Without one, justification D, in either case, selects
        // dateType, and anything else, also an empty cell, becomes "C".
        if (type.empty())
            type = ascii::upper(f.justification) == "D" ? dateType : "C";
        layout.fields.push_back({f.itemNumber, type, f.start, f.length, ' ', f.itemNumber});
        // insert reports true just the first time a number turns up, so a field used by an earlier
        // layout, or twice in this one, gets another layout field but no second item. The name
        // length is therefore checked for new items only.
        if (known.insert(f.itemNumber).second) {
            if (f.name.size() > 25)
                throw MetafileError("field " + f.name + ": names of data items have at most 25 characters");
            DataItem item;
            item.localNum = f.itemNumber;
            item.itemNumber = f.itemNumber;
            item.sName = f.name;
            // The long name and title are for display; a long description is cut
            // to what the dictionary holds rather than refused.
            item.lName = (f.description.empty() ? f.name : f.description).substr(0, 25);
            item.tName = item.lName;
            item.length = f.length;
            item.type = type;
            builder.addItem(std::move(item));
        }
    }
    // The layout goes in after the loop, when the items its fields refer to are in the builder.
    builder.addLayout(std::move(layout));
}

} // namespace quarnel::metafile
