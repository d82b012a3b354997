/*
 * Reads a line-based text of [section] headers and keys and fills a MetafileBuilder from it.
 * Reader::read gathers one section at a time; when the next header or the end of the text shows
 * that it is complete, finish passes it to the handler for its kind. A handler rejects unknown
 * keys, converts the values and hands the result to the builder at once. Sections thus take effect
 * in text order, and a layout finds only the items described before it. Syntax and value errors
 * are reported as MetafileError with source name and line.
 */
#include "DescriptionReader.h"

#include "AsciiCase.h"
#include "Bytes.h"
#include "LayoutImport.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace quarnel::metafile {

namespace {

// A value with the line it came from, so that errors found after the section is complete can still
// name the place. For a text block this is the line that opens it.
struct Value {
    std::string text;
    int line = 0;
};

// One [section] with its keys in order of appearance; keys may repeat.
struct Section {
    std::string kind;
    int line = 0;
    std::vector<std::pair<std::string, Value>> keys;
};

// Parses one description into a builder it does not own; the builder must outlive the reader.
class Reader {
public:
    Reader(std::string source, std::filesystem::path base, MetafileBuilder& builder)
        : source_(std::move(source)), base_(std::move(base)), builder_(builder)
    {
    }

    void read(const std::string& text);

private:
    // Being noreturn, it lets callers such as indexForm end in a call to it without returning a
    // value.
    [[noreturn]] void fail(int line, const std::string& message) const
    {
        throw MetafileError(source_ + ":" + std::to_string(line) + ": " + message);
    }

    void finish(const Section& s);
    void metafileSection(const Section& s);
    void itemSection(const Section& s);
    void layoutSection(const Section& s);
    void editSection(const Section& s);
    void editSetSection(const Section& s);
    void messageSection(const Section& s);
    void tableSection(const Section& s);

    long number(const Value& v, long low, long high) const;
    std::string unquote(const Value& v) const;
    std::vector<std::string> cells(const Value& v) const;
    std::vector<std::string> words(const Value& v) const;
    IndexForm indexForm(const Value& v) const;
    void checkKeys(const Section& s, std::initializer_list<const char*> allowed) const;
    const Value* single(const Section& s, const char* key) const;
    const Value& required(const Section& s, const char* key) const;

    std::string source_;
    // Folder against which the file names of `import` keys are resolved.
    std::filesystem::path base_;
    MetafileBuilder& builder_;
};

void Reader::read(const std::string& text)
{
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Empty until the first header, which is how a key outside any section is noticed.
    std::optional<Section> current;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const std::string line = trim(raw);
        // Only a whole line can be a comment; a '#' behind a value belongs to the value.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                fail(lineNo, "section header without ']'");
            // A new header is the sign that the section before it is complete; it must be
            // processed before it is overwritten.
            if (current)
                finish(*current);
            current = Section{trim(line.substr(1, line.size() - 2)), lineNo, {}};
            continue;
        }
        if (!current)
            fail(lineNo, "a key before the first [section]");
        const auto heredoc = line.find("<<");
        const auto equals = line.find('=');
        // "<<" opens a text block only if it stands before the first '='. "logic-source <<END"
        // starts a block, while "text = a << b" is an ordinary value.
        if (heredoc != std::string::npos && (equals == std::string::npos || heredoc < equals)) {
            const std::string key = trim(line.substr(0, heredoc));
            const std::string end = trim(line.substr(heredoc + 2));
            if (key.empty() || end.empty())
                fail(lineNo, "expected 'key <<END'");
            // Remembered because lineNo moves on while the block is read, and errors should point
            // to its opening line.
            const int start = lineNo;
            std::string body;
            bool closed = false;
            bool first = true;
            while (std::getline(in, raw)) {
                ++lineNo;
                // Body lines lose only the carriage return. Their blanks, empty lines and lines
                // starting with '#' are kept as content.
                if (!raw.empty() && raw.back() == '\r')
                    raw.pop_back();
                // The end word is compared after trimming, so it may be indented. A body line that
                // consists of just this word would end the block.
                if (trim(raw) == end) {
                    closed = true;
                    break;
                }
                // Line breaks go between lines only, without one at the end: the lines "a", "" and
                // "b" give "a\n\nb". The flag, unlike a test for an empty body, also keeps an
                // empty first line.
                body += (first ? "" : "\n") + raw;
                first = false;
            }
            if (!closed)
                fail(start, "text block of '" + key + "' is not closed by " + end);
            current->keys.push_back({key, {body, start}});
            continue;
        }
        if (equals == std::string::npos)
            fail(lineNo, "expected 'key = value'");
        // Splits at the first '=', so the value itself may contain further ones.
        const std::string key = trim(line.substr(0, equals));
        if (key.empty())
            fail(lineNo, "a value without a key");
        current->keys.push_back({key, {trim(line.substr(equals + 1)), lineNo}});
    }
    // No header follows the last section, so it is finished here.
    if (current)
        finish(*current);
}

// Runs once the section is complete, so an unknown kind is reported only after its keys have been
// read, but with the line of its header.
void Reader::finish(const Section& s)
{
    if (s.kind == "metafile")
        metafileSection(s);
    else if (s.kind == "item")
        itemSection(s);
    else if (s.kind == "layout")
        layoutSection(s);
    else if (s.kind == "edit")
        editSection(s);
    else if (s.kind == "edit-set")
        editSetSection(s);
    else if (s.kind == "message")
        messageSection(s);
    else if (s.kind == "table")
        tableSection(s);
    else
        fail(s.line, "unknown section [" + s.kind + "]");
}

// Refuses misspelled keys, which the handlers would otherwise pass over without notice because
// they only look up the names they know.
void Reader::checkKeys(const Section& s, std::initializer_list<const char*> allowed) const
{
    for (const auto& [key, value] : s.keys) {
        bool known = false;
        for (const char* a : allowed)
            known = known || key == a;
        if (!known)
            fail(value.line, "unknown key '" + key + "' in [" + s.kind + "]");
    }
}

// Returns a pointer into the section's own keys, valid as long as the section, or nullptr when the
// key is absent. A repeated key is an error at the line of its second appearance.
const Value* Reader::single(const Section& s, const char* key) const
{
    const Value* found = nullptr;
    for (const auto& [k, v] : s.keys)
        if (k == key) {
            if (found)
                fail(v.line, "'" + std::string(key) + "' given twice");
            found = &v;
        }
    return found;
}

// A missing key has no line of its own, so the error names the section header.
const Value& Reader::required(const Section& s, const char* key) const
{
    const Value* v = single(s, key);
    if (!v)
        fail(s.line, "[" + s.kind + "] needs '" + key + "'");
    return *v;
}

// Takes an optional '-' and digits, nothing else, and checks the range with both ends included.
long Reader::number(const Value& v, long low, long high) const
{
    const std::string& t = v.text;
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    // The first test catches an empty text and a lone "-". The search for other characters is
    // needed because std::stol would read "12abc" as 12.
    if (i == t.size() || t.size() > 11 || t.find_first_not_of("0123456789", i) != std::string::npos)
        fail(v.line, "\"" + t + "\" is not a whole number");
    const long n = std::stol(t);
    if (n < low || n > high)
        fail(v.line, t + " is outside " + std::to_string(low) + " to " + std::to_string(high));
    return n;
}

// Quotes are optional. Text without a quote at both ends is returned unchanged, and a backslash in
// it is an ordinary character.
std::string Reader::unquote(const Value& v) const
{
    const std::string& t = v.text;
    if (t.size() < 2 || t.front() != '"' || t.back() != '"')
        return t;
    std::string out;
    // Runs from behind the opening quote to just before the closing one.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] != '\\') {
            out.push_back(t[i]);
            continue;
        }
        // Here the backslash is the last character before the closing quote; going on would take
        // that quote as the escaped character.
        if (i + 2 >= t.size())
            fail(v.line, "a lone '\\' at the end of a quoted text");
        const char e = t[++i];
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '"': case '\\': case '|': out.push_back(e); break;
        case 'x': {
            // `i` stands on the 'x'. Both digits must lie before the closing quote, so "\x41" is
            // accepted and gives the byte 0x41.
            if (i + 3 >= t.size())
                fail(v.line, "\\x needs two hex digits");
            // Source and line are passed as the name of the thing, so an error from bytesFromHex
            // starts the same way as one from fail.
            out += bytesFromHex(t.substr(i + 1, 2), source_ + ":" + std::to_string(v.line));
            i += 2;
            break;
        }
        default:
            fail(v.line, std::string("unknown escape \\") + e);
        }
    }
    return out;
}

// Row cells: separated by '|'; each cell is trimmed, or quoted to keep blanks
// or hold a '|' (escapes work inside quotes only).
std::vector<std::string> Reader::cells(const Value& v) const
{
    std::vector<std::string> out;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < v.text.size(); ++i) {
        const char c = v.text[i];
        // Copies an escape as a pair, so that an escaped quote does not end the quoted part.
        // Decoding is left to unquote.
        if (quoted && c == '\\' && i + 1 < v.text.size()) {
            cell.push_back(c);
            cell.push_back(v.text[++i]);
            continue;
        }
        // The quote only switches the state and is still added to the cell below, because unquote
        // needs to see it.
        if (c == '"')
            quoted = !quoted;
        if (c == '|' && !quoted) {
            out.push_back(unquote({trim(cell), v.line}));
            cell.clear();
            continue;
        }
        cell.push_back(c);
    }
    if (quoted)
        fail(v.line, "unclosed quotation mark");
    // The last cell has no '|' behind it. The text a | "b|c" | gives three cells: a, b|c and an
    // empty one; an empty text gives one empty cell.
    out.push_back(unquote({trim(cell), v.line}));
    return out;
}

std::vector<std::string> Reader::words(const Value& v) const
{
    std::vector<std::string> out;
    std::string word;
    // The added blank makes the loop store the last word too. Blanks, tabs and commas separate in
    // any number, so "10, 20" gives two words and no empty one.
    for (char c : v.text + " ") {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return out;
}

IndexForm Reader::indexForm(const Value& v) const
{
    if (v.text == "none")
        return IndexForm::None;
    if (v.text == "compact")
        return IndexForm::Compact;
    if (v.text == "compound")
        return IndexForm::Compound;
    fail(v.line, "index form must be none, compact or compound");
}

// Changes the builder's options in place; an option whose key is absent keeps the value it had.
void Reader::metafileSection(const Section& s)
{
    checkKeys(s, {"version", "title", "date", "block-size", "index-form", "leaf-keys", "interior-keys", "omit"});
    MetafileOptions& o = builder_.options();
    if (const Value* v = single(s, "version")) {
        o.version = unquote(*v);
        // Counted after unquoting, so quotes and escapes do not add to the length.
        if (o.version.size() != 4)
            fail(v->line, "the version has 4 characters");
    }
    if (const Value* v = single(s, "title"))
        o.title = unquote(*v);
    if (const Value* v = single(s, "date")) {
        const std::string& d = v->text;
        // Only the length and the dashes are checked here; the number calls below refuse parts
        // that are not digits or are out of range.
        if (d.size() != 10 || d[4] != '-' || d[7] != '-')
            fail(v->line, "date must be YYYY-MM-DD");
        // The same year range as in DbfImage::setDate, where the year is kept as one byte counted
        // from 1900.
        o.date.year = static_cast<int>(number({d.substr(0, 4), v->line}, 1900, 2155));
        o.date.month = static_cast<int>(number({d.substr(5, 2), v->line}, 1, 12));
        o.date.day = static_cast<int>(number({d.substr(8, 2), v->line}, 1, 31));
    }
    if (const Value* v = single(s, "block-size"))
        o.memoBlockSize = static_cast<std::uint16_t>(number(*v, 1, 65535));
    if (const Value* v = single(s, "index-form"))
        o.engineIndexForm = indexForm(*v);
    if (const Value* v = single(s, "leaf-keys"))
        o.engineNodeLimits.maxLeafKeys = static_cast<int>(number(*v, 0, 1000));
    if (const Value* v = single(s, "interior-keys"))
        o.engineNodeLimits.maxInteriorKeys = static_cast<int>(number(*v, 0, 1000));
    // Unlike the keys above, `omit` may be repeated and names one table each time.
    for (const auto& [key, value] : s.keys)
        if (key == "omit")
            o.omitTables.push_back(value.text);
}

void Reader::itemSection(const Section& s)
{
    checkKeys(s, {"local", "item", "s-name", "l-name", "t-name", "length", "type", "lookup", "flag"});
    DataItem item;
    item.localNum = number(required(s, "local"), 0, 99999999);
    if (const Value* v = single(s, "item"))
        item.itemNumber = static_cast<int>(number(*v, 0, 9999));
    item.sName = unquote(required(s, "s-name"));
    // The names fall back in a chain: with only an s-name all three are the same, and with an
    // l-name as well the t-name takes over the l-name.
    item.lName = single(s, "l-name") ? unquote(*single(s, "l-name")) : item.sName;
    item.tName = single(s, "t-name") ? unquote(*single(s, "t-name")) : item.lName;
    if (const Value* v = single(s, "length"))
        item.length = static_cast<int>(number(*v, 0, 9999));
    if (const Value* v = single(s, "type"))
        item.type = v->text;
    if (const Value* v = single(s, "lookup"))
        item.lookup = unquote(*v);
    if (const Value* v = single(s, "flag")) {
        // Unquoting comes before the length check, so a blank can be given as the flag by writing
        // it in quotes.
        const std::string f = unquote(*v);
        if (f.size() != 1)
            fail(v->line, "the flag is one character");
        item.flag = f[0];
    }
    builder_.addItem(std::move(item));
}

// A layout comes either from an imported field table or from its own `field` keys; the two are not
// mixed.
void Reader::layoutSection(const Section& s)
{
    checkKeys(s, {"id", "name", "row-length", "field", "import", "date-type"});
    const int id = static_cast<int>(number(required(s, "id"), 0, 9999));
    const std::string name = unquote(required(s, "name"));
    const Value* import = single(s, "import");
    if (import) {
        // The import branch returns before these keys would be read, so they are refused here
        // rather than dropped silently.
        for (const auto& [key, value] : s.keys)
            if (key == "field" || key == "row-length")
                fail(value.line, "an imported layout takes its fields from the import only");
        const Value* dateType = single(s, "date-type");
        try {
            // The path is taken relative to the base folder, and "D1" is used when no date type is
            // given.
            importLayout(builder_, id, name, readFieldTable(base_ / import->text), dateType ? dateType->text : "D1");
        } catch (const MetafileError& e) {
            // Errors inside the imported table do not know the description, so they are reported
            // again with the line of the `import` key.
            fail(import->line, e.what());
        }
        return;
    }
    RecordLayout layout;
    layout.id = id;
    layout.name = name;
    if (const Value* v = single(s, "row-length"))
        layout.fieldRowLength = static_cast<int>(number(*v, 34, 9999));
    for (const auto& [key, value] : s.keys) {
        if (key != "field")
            continue;
        // For example "field = 1020 N 45 8" gives local number 1020, type N, start 45 and length
        // 8, with the flag left at its default.
        const auto w = words(value);
        if (w.size() < 4 || w.size() > 5)
            fail(value.line, "field = LOCALNUM TYPE START LENGTH [FLAG]");
        LayoutField f;
        f.localNum = number({w[0], value.line}, 0, 99999999);
        f.type = w[1];
        f.start = static_cast<int>(number({w[2], value.line}, 1, 9999));
        f.length = static_cast<int>(number({w[3], value.line}, 1, 9999));
        if (w.size() == 5) {
            if (w[4].size() != 1)
                fail(value.line, "the flag is one character");
            f.flag = w[4][0];
        }
        f.itemNumber = 0;
        // Looks only at items the builder already holds, so an [item] section has to come before
        // the layouts that use it. Without a match the item number stays 0; with several the last
        // one counts.
        for (const auto& item : builder_.items())
            if (item.localNum == f.localNum)
                f.itemNumber = item.itemNumber;
        layout.fields.push_back(std::move(f));
    }
    builder_.addLayout(std::move(layout));
}

void Reader::editSection(const Section& s)
{
    checkKeys(s, {"name", "message", "fields", "logic", "logic-source", "description", "help"});
    Edit e;
    e.name = unquote(required(s, "name"));
    if (const Value* v = single(s, "message"))
        e.messageNumber = static_cast<int>(number(*v, 0, 9999));
    // The key may be repeated; the numbers of all its lines are joined in order of appearance.
    for (const auto& [key, value] : s.keys)
        if (key == "fields")
            for (const auto& w : words(value))
                e.fields.push_back(number({w, value.line}, 0, 99999999));
    // `logic` is byte code written as hex, `logic-source` is source text taken over without
    // unquoting. An edit may have neither, but not both.
    const Value* logic = single(s, "logic");
    const Value* source = single(s, "logic-source");
    if (logic && source)
        fail(source->line, "give either logic or logic-source, not both");
    if (logic) {
        try {
            // The hex may span several lines as a text block, since bytesFromHex skips line
            // breaks. Its error lacks the line, which is added in the catch.
            e.byteCode = bytesFromHex(logic->text, "logic");
        } catch (const MetafileError& err) {
            fail(logic->line, err.what());
        }
    }
    if (source)
        e.logicSource = source->text;
    if (const Value* v = single(s, "description"))
        e.description = unquote(*v);
    if (const Value* v = single(s, "help"))
        e.help = unquote(*v);
    builder_.addEdit(std::move(e));
}

void Reader::editSetSection(const Section& s)
{
    checkKeys(s, {"name", "edit"});
    EditSet set;
    set.name = unquote(required(s, "name"));
    // One edit name per key, kept in order of appearance. The names are not looked up here.
    for (const auto& [key, value] : s.keys)
        if (key == "edit")
            set.edits.push_back(unquote(value));
    builder_.addEditSet(std::move(set));
}

void Reader::messageSection(const Section& s)
{
    checkKeys(s, {"number", "text"});
    // The local variable hides the method of the same name, hence the explicit `this->`.
    const int number = static_cast<int>(this->number(required(s, "number"), 0, 9999));
    builder_.addMessage(number, unquote(required(s, "text")));
}

// Collects the repeatable keys in one pass in text order, then reads the keys that may appear only
// once, and hands the table over at the end.
void Reader::tableSection(const Section& s)
{
    checkKeys(s, {"name", "column", "row", "index", "tag", "leaf-keys", "interior-keys", "line", "record-length",
                  "record"});
    EmbeddedTable t;
    const Value& name = required(s, "name");
    t.fileName = name.text;
    for (const auto& [key, value] : s.keys) {
        if (key == "column") {
            const auto w = words(value);
            if (w.size() < 3 || w.size() > 4 || w[1].size() != 1)
                fail(value.line, "column = NAME TYPE WIDTH [DECIMALS]");
            // The type letter may be given in either case and decimals default to 0: "AGE n 3"
            // becomes type N, width 3, no decimals.
            t.columns.push_back({w[0], static_cast<char>(ascii::upper(w[1])[0]),
                                 static_cast<int>(number({w[2], value.line}, 1, 255)),
                                 w.size() == 4 ? static_cast<int>(number({w[3], value.line}, 0, 15)) : 0});
        } else if (key == "row") {
            // The number of cells is not compared with the columns at this point, so rows may
            // stand before the columns in the text.
            t.rows.push_back(cells(value));
        } else if (key == "tag") {
            // Words are split at blanks, so the key columns must be joined without blanks around
            // '+'. "BYNAME LAST+FIRST upper" gives the key columns LAST and FIRST with the upper
            // flag set.
            const auto w = words(value);
            if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "upper"))
                fail(value.line, "tag = NAME COLUMN[+COLUMN...] [upper]");
            IndexTagSpec tag{w[0], {}, w.size() == 3};
            std::size_t from = 0;
            // Cuts out the part up to the next '+'; when there is none, the rest is the last
            // column and the loop ends.
            for (;;) {
                const auto plus = w[1].find('+', from);
                tag.keyColumns.push_back(w[1].substr(from, plus == std::string::npos ? std::string::npos : plus - from));
                if (plus == std::string::npos)
                    break;
                from = plus + 1;
            }
            t.tags.push_back(std::move(tag));
        } else if (key == "line") {
            t.lines.push_back(unquote(value));
        } else if (key == "record") {
            try {
                t.records.push_back(bytesFromHex(value.text, "record"));
            } catch (const MetafileError& err) {
                fail(value.line, err.what());
            }
        }
    }
    // An explicit `index` wins. Without it, tags imply the compound form, and a table without tags
    // keeps its default.
    if (const Value* v = single(s, "index"))
        t.indexForm = indexForm(*v);
    else if (!t.tags.empty())
        t.indexForm = IndexForm::Compound;
    if (const Value* v = single(s, "leaf-keys"))
        t.nodeLimits.maxLeafKeys = static_cast<int>(number(*v, 0, 1000));
    if (const Value* v = single(s, "interior-keys"))
        t.nodeLimits.maxInteriorKeys = static_cast<int>(number(*v, 0, 1000));
    if (const Value* v = single(s, "record-length"))
        t.recordLength = static_cast<int>(number(*v, 1, 999999));
    try {
        builder_.addTable(std::move(t));
    } catch (const MetafileError& err) {
        // The table has been moved from by now, but `name` refers to the section's own key and is
        // still valid.
        fail(name.line, err.what());
    }
}

} // namespace

// Sections handled before an error remain in the builder, so after an exception it may be partly
// filled.
void readDescription(const std::string& text, const std::string& source, const std::filesystem::path& baseFolder,
                     MetafileBuilder& builder)
{
    Reader(source, baseFolder, builder).read(text);
}

MetafileBuilder readDescriptionFile(const std::filesystem::path& path)
{
    // Binary mode leaves the bytes as they are on every platform; read removes the carriage
    // returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw MetafileError("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    MetafileBuilder builder;
    // The file's own folder becomes the base, so imports are found next to the description
    // whatever the current directory is.
    readDescription(text.str(), path.string(), path.parent_path(), builder);
    return builder;
}

} // namespace quarnel::metafile
