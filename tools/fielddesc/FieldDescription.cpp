/*
 * Reads a tab-separated description of record fields and checks it. parse maps the columns of the
 * header to a fixed order, then reads each further row through a RowReader into a FieldSpec; the
 * first malformed cell stops it with a FieldDescriptionError that names source and line. load and
 * version10 feed parse from a file and from embedded text. Faults that show only across rows, such
 * as gaps, overlaps and repeated names, pass parse and are left to problems, which collects its
 * findings in a list instead of throwing.
 */
#include "FieldDescription.h"

#include "AsciiCase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace quarnel::setup {

namespace {

// These values index both kColumnNames and the index array built by parse, so a new column goes in
// the same place here and in kColumnNames, ahead of ColumnCount. The order of columns in the file
// itself is free.
enum Column {
    ColFieldName,
    ColItemNo,
    ColStart,
    ColLength,
    ColDescription,
    ColPrompting,
    ColJustification,
    ColProtected,
    ColAbsTable,
    ColPatTable,
    ColMedTable,
    ColPatGrid,
    ColMedGrid,
    ColAbsGrid,
    ColUnknownValues,
    ColPromptingValue,
    ColumnCount
};

constexpr std::array<std::string_view, ColumnCount> kColumnNames = {
    "FieldName", "ItemNo",  "Start",   "Length",  "Description", "Prompting",     "Justification",  "Protected",
    "AbsTable",  "PatTable", "MedTable", "PatGrid", "MedGrid",     "AbsGrid",       "UnknownValues",  "PromptingValue",
};

// Gives one cell more than there are tabs, empty ones included: a, tab, tab, b makes three cells,
// and a trailing tab adds an empty last one. The views point into the caller's text and copy
// nothing.
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> cells;
    size_t pos = 0;
    for (;;) {
        const size_t tab = line.find('\t', pos);
        cells.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
        if (tab == std::string_view::npos)
            return cells;
        pos = tab + 1;
    }
}

// Reads the cells of one row by column and puts source, line and column name into its errors. It
// holds references to the caller's objects and must not outlive the row.
class RowReader {
public:
    RowReader(const std::string& source, int line, const std::array<size_t, ColumnCount>& index,
              const std::vector<std::string_view>& cells)
        : source_(source), line_(line), index_(index), cells_(cells)
    {
    }

    // Unchecked access: parse compares the number of cells with the header before it builds a
    // reader. If ItemNo is the third column of the file, index_[ColItemNo] is 2.
    std::string_view cell(Column c) const { return cells_[index_[c]]; }

    [[noreturn]] void fail(Column c, const std::string& why) const
    {
        throw FieldDescriptionError(source_ + ":" + std::to_string(line_) + ": " + std::string(kColumnNames[c]) +
                                    " \"" + std::string(cell(c)) + "\" " + why);
    }

    // Values end up in 16-bit fields of the layout, so they are bounded here.
    int number(Column c, int low, int high) const
    {
        const std::string_view s = cell(c);
        // An empty cell counts as 0 where 0 is allowed, and is an error where the lowest value is
        // 1 or more.
        if (s.empty()) {
            if (low > 0)
                fail(c, "must not be empty");
            return 0;
        }
        int v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars takes neither leading blanks nor a plus sign and stops at the first character
        // that does not fit, so the end has to be compared as well: \"12 \" and \"1x\" are
        // refused. A value too large for int lands here too.
        if (ec != std::errc() || end != s.data() + s.size())
            fail(c, "is not a whole number");
        if (v < low || v > high)
            fail(c, "lies outside " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }

    // An empty cell means false; anything other than 0 or 1 is an error.
    bool flag(Column c) const { return number(c, 0, 1) == 1; }

    std::string code(Column c) const
    {
        const std::string_view s = cell(c);
        if (s.size() != 1 || std::isspace(static_cast<unsigned char>(s[0])))
            fail(c, "must be one character");
        return std::string(s);
    }

private:
    const std::string& source_;
    int line_;
    const std::array<size_t, ColumnCount>& index_;
    const std::vector<std::string_view>& cells_;
};

bool isPlainName(std::string_view s)
{
    // The cast is needed because the character functions are undefined for negative values, which
    // a plain char can hold.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string where(const FieldSpec& f)
{
    return f.name + " (" + std::to_string(f.start) + "-" + std::to_string(f.end()) + ")";
}

} // namespace

FieldDescription FieldDescription::parse(std::string_view text, const std::string& sourceName)
{
    FieldDescription d;
    std::array<size_t, ColumnCount> index{};
    size_t width = 0;
    bool haveHeader = false;
    int lineNo = 0;
    size_t pos = 0;
    // After the last line pos is set to one past the size, which ends the loop. Text that ends in
    // a line feed gives one more empty line, which is skipped, and empty text falls through to the
    // missing header error.
    while (pos <= text.size()) {
        const size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
        // Counted before blank and # lines are skipped, so the number in a message matches the
        // line in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string_view> cells = splitTabs(line);
        const std::string at = sourceName + ":" + std::to_string(lineNo) + ": ";
        if (!haveHeader) {
            std::map<std::string, size_t> byName;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (!byName.emplace(quarnel::ascii::lower(cells[i]), i).second)
                    throw FieldDescriptionError(at + "column \"" + std::string(cells[i]) + "\" appears twice");
            }
            // Each column found is taken out of the map, so whatever remains after the loop is a
            // column nobody knows.
            for (size_t c = 0; c < ColumnCount; ++c) {
                auto it = byName.find(quarnel::ascii::lower(kColumnNames[c]));
                if (it == byName.end())
                    throw FieldDescriptionError(at + "the header lacks the column \"" +
                                                std::string(kColumnNames[c]) + "\"");
                index[c] = it->second;
                byName.erase(it);
            }
            if (!byName.empty())
                throw FieldDescriptionError(at + "unknown column \"" + std::string(cells[byName.begin()->second]) +
                                            "\"");
            width = cells.size();
            haveHeader = true;
            continue;
        }
        // Guards the unchecked cell access of RowReader below.
        if (cells.size() != width)
            throw FieldDescriptionError(at + "has " + std::to_string(cells.size()) + " cells, the header " +
                                        std::to_string(width));
        const RowReader r(sourceName, lineNo, index, cells);
        FieldSpec f;
        f.line = lineNo;
        f.name = std::string(r.cell(ColFieldName));
        if (!isPlainName(f.name))
            r.fail(ColFieldName, "is not a plain column name (letters, digits, _)");
        f.itemNo = r.number(ColItemNo, 1, 32767);
        f.start = r.number(ColStart, 1, 32767);
        f.length = r.number(ColLength, 1, 32767);
        // Start and length can each be in range and still reach too far together, as with start
        // 32000 and length 1000.
        if (f.end() > 32767)
            r.fail(ColLength, "runs past column 32767");
        f.description = std::string(r.cell(ColDescription));
        if (f.description.empty())
            r.fail(ColDescription, "must not be empty");
        f.prompting = r.code(ColPrompting);
        f.justification = r.code(ColJustification);
        f.isProtected = r.flag(ColProtected);
        f.absTable = r.number(ColAbsTable, 0, kMaxTableMask);
        f.patTable = r.number(ColPatTable, 0, kMaxTableMask);
        f.medTable = r.number(ColMedTable, 0, kMaxTableMask);
        f.patGrid = r.flag(ColPatGrid);
        f.medGrid = r.flag(ColMedGrid);
        f.absGrid = r.flag(ColAbsGrid);
        f.unknownValues = std::string(r.cell(ColUnknownValues));
        f.promptingValue = std::string(r.cell(ColPromptingValue));
        d.fields_.push_back(std::move(f));
    }
    if (!haveHeader)
        throw FieldDescriptionError(sourceName + ": no header line");
    return d;
}

FieldDescription FieldDescription::load(const std::filesystem::path& path)
{
    // Opened in binary so that the bytes arrive unchanged on every platform; parse drops the
    // carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FieldDescriptionError(path.string() + ": cannot be read");
    std::ostringstream buf;
    buf << in.rdbuf();
    return parse(buf.str(), path.string());
}

const FieldDescription& FieldDescription::version10()
{
    // Parsed on the first call and kept for the rest of the program, so pointers from find on it
    // stay good. Should parse throw, the next call tries again.
    static const FieldDescription d = parse(embedded::naaccr10Fields(), "naaccr10-fields.tsv");
    return d;
}

// Ignores case and gives the first match in file order, or null if there is none. The pointer
// refers into this description and lives no longer than it does.
const FieldSpec* FieldDescription::find(std::string_view name) const
{
    const std::string wanted = quarnel::ascii::lower(name);
    for (const FieldSpec& f : fields_)
        if (quarnel::ascii::lower(f.name) == wanted)
            return &f;
    return nullptr;
}

const FieldSpec* FieldDescription::findItem(int itemNo) const
{
    for (const FieldSpec& f : fields_)
        if (f.itemNo == itemNo)
            return &f;
    return nullptr;
}

int FieldDescription::textFieldCount() const
{
    return static_cast<int>(std::count_if(fields_.begin(), fields_.end(), [](const FieldSpec& f) { return f.isText(); }));
}

std::vector<std::string> FieldDescription::problems(const std::vector<int>& recordLengths) const
{
    std::vector<std::string> out;
    if (fields_.empty()) {
        out.push_back("the description holds no field");
        return out;
    }

    std::vector<const FieldSpec*> byStart;
    for (const FieldSpec& f : fields_)
        byStart.push_back(&f);
    // Sorts pointers, so fields_ keeps its file order. Stable sorting leaves fields with the same
    // start in that order too, which makes the messages repeatable.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const FieldSpec* a, const FieldSpec* b) { return a->start < b->start; });

    int covered = 0;   // last column covered so far
    for (const FieldSpec* f : byStart) {
        // With 10 columns covered, a field starting at 13 leaves 11-12 unclaimed, one starting at
        // 9 overlaps, and one starting at 11 follows on without a gap.
        if (f->start > covered + 1)
            out.push_back("columns " + std::to_string(covered + 1) + "-" + std::to_string(f->start - 1) +
                          " belong to no field (before " + where(*f) + ")");
        else if (f->start <= covered)
            out.push_back(where(*f) + " overlaps column " + std::to_string(f->start) + " of an earlier field");
        // The maximum matters when a short field lies inside a longer one: after 1-10, a field at
        // 3-4 must not pull the mark back to 4.
        covered = std::max(covered, f->end());
    }

    // Without record lengths the fields are measured against themselves, so the comparison below
    // cannot fail.
    const int longest = recordLengths.empty() ? covered : *std::max_element(recordLengths.begin(), recordLengths.end());
    if (covered != longest)
        out.push_back("the fields end at column " + std::to_string(covered) + ", the longest record at " +
                      std::to_string(longest));
    for (int len : recordLengths) {
        // A record may end between two fields but not inside one: length 100 cuts a field at
        // 98-105, while one that starts at 101 is simply absent from that record.
        for (const FieldSpec* f : byStart)
            if (f->start <= len && f->end() > len)
                out.push_back("record length " + std::to_string(len) + " cuts " + where(*f));
    }

    std::map<std::string, const FieldSpec*> names;
    std::map<int, const FieldSpec*> items;
    std::map<std::string, const FieldSpec*> descriptions;
    for (const FieldSpec& f : fields_) {
        // emplace keeps the entry already there, so a third use of a name is also reported against
        // the first.
        if (auto [it, fresh] = names.emplace(quarnel::ascii::lower(f.name), &f); !fresh)
            out.push_back("field name " + f.name + " repeats line " + std::to_string(it->second->line));
        if (auto [it, fresh] = items.emplace(f.itemNo, &f); !fresh)
            out.push_back("item number " + std::to_string(f.itemNo) + " of " + f.name + " repeats " +
                          it->second->name);
        if (auto [it, fresh] = descriptions.emplace(quarnel::ascii::lower(f.description), &f); !fresh)
            out.push_back("description \"" + f.description + "\" of " + f.name + " repeats " + it->second->name);
        if (f.description.size() > kMaxDescription)
            out.push_back("description \"" + f.description + "\" of " + f.name + " is longer than " +
                          std::to_string(kMaxDescription) + " characters");
        if (f.isText() && f.itemNo >= kTextItemLimit)
            out.push_back("text field " + f.name + " has item number " + std::to_string(f.itemNo) +
                          ", text item numbers stay below " + std::to_string(kTextItemLimit));
    }
    if (textFieldCount() > kMaxTextFields)
        out.push_back(std::to_string(textFieldCount()) + " text fields, at most " + std::to_string(kMaxTextFields));

    // Every table family needs at least one field, or the layout cannot
    // count its tables.
    const auto familyEmpty = [&](int FieldSpec::*mask) {
        return std::none_of(fields_.begin(), fields_.end(), [&](const FieldSpec& f) { return f.*mask > 0; });
    };
    if (familyEmpty(&FieldSpec::absTable))
        out.push_back("no field is assigned to an Abstracts table");
    if (familyEmpty(&FieldSpec::patTable))
        out.push_back("no field is assigned to a Patients table");
    if (familyEmpty(&FieldSpec::medTable))
        out.push_back("no field is assigned to a MedicalSum table");
    return out;
}

} // namespace quarnel::setup
