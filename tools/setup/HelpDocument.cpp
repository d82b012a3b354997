/*
 * Builds the program's help file by putting generated HTML topics into a hand-written document at
 * its marker. The help ids and their codes are first gathered from the code tables of a database;
 * the document is then made from them and the field description, fields first. Program topics,
 * item numbers and help ids share one number space, since each becomes the anchor "t" plus its
 * number, so a number used twice stops the build. Texts from the tables and the field description
 * are escaped as they are put in, while the sentences written here carry their own markup.
 */
#include "HelpDocument.h"

#include "Connection.h"
#include "SqlStatement.h"

#include <map>
#include <regex>
#include <set>
#include <stdexcept>

namespace quarnel::setup {

namespace {

constexpr std::string_view kMarker = "<!-- generated topics -->";

// Expects plain text: a string already escaped is escaped again, "&lt;" becoming "&amp;lt;".
std::string escaped(std::string_view s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string upper(std::string s)
{
    // Changes ASCII letters alone, whatever the locale, so the bytes of a multi-byte character
    // pass unchanged.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The look-up keyword of a prompting text: the text before its "(" when it
// holds both parentheses, else the whole text.
std::string keywordOf(const std::string& prompting)
{
    // "County(x)" gives "County", while "County(x" has no closing parenthesis and is kept whole.
    const auto open = prompting.find('(');
    if (open != std::string::npos && prompting.find(')') != std::string::npos)
        return prompting.substr(0, open);
    return prompting;
}

// Picks the sentence by the field's prompting letter, compared exactly; a letter not listed gets
// the plain typing instruction at the end. The result is finished HTML with the table name already
// escaped, so fieldTopic must not escape it again.
std::string entryText(const FieldSpec& f)
{
    const std::string value = escaped(f.promptingValue);
    if (f.prompting == "T")
        return "Choose a code from the pick list below the value box, or type the code: the list follows what "
               "you type. The codes come from the code table <code>" + value + "</code>.";
    if (f.prompting == "F") {
        // Put in capitals so that the keyword matches however the description spells it; an
        // unknown keyword falls through to the general look-up window.
        const std::string key = upper(keywordOf(f.promptingValue));
        if (key == "COUNTY")
            return "The pick list shows the counties of the state the abstract gives; type a county number, or "
                   "the start of a county name to find it in the list.";
        if (key == "DOCTORQUERY")
            return "Press F4 in the value box to search the doctors by name or id; <b>Select</b> enters the "
                   "doctor's id (see <a href=\"#t10225\">Doctor search</a>).";
        if (key == "COLLABLOOKUP")
            return "Press F4 in the value box to see the staging schema table for the abstract's primary site "
                   "and histology; choosing a row enters its code.";
        return "Press F4 in the value box to open the look-up window of the codes; click a code to enter it, "
               "double-click to accept it.";
    }
    if (f.prompting == "M")
        return "The pick list shows notes on the values this field takes; type the value.";
    if (f.prompting == "X")
        return "A text field: its text is read and changed on the editor's text tabs, not in the value box.";
    if (f.prompting == "E")
        return "Kept by the system (or reserved): the editor does not offer it for entry.";
    return "Type the value in the value box and press Enter or <b>Ok</b>.";
}

// Tells how a value shorter than its field is stored, by the justification letter; an empty or
// unlisted one means blanks fill the rest.
std::string justificationText(const FieldSpec& f)
{
    if (f.justification == "D")
        return "A date: type it as MM/DD/YYYY or as eight digits; it is stored as MMDDYYYY. Use 99 for an "
               "unknown month or day and 9999 for an unknown year.";
    if (f.justification == "Y")
        return "A shorter value is stored with zeros in front (in a field of 3, 5 is stored as 005).";
    if (f.justification == "Z")
        return "A shorter value is stored with zeros behind it.";
    if (f.justification == "R")
        return "A shorter value is stored with blanks in front.";
    return "The value is stored as typed, blanks filling the rest of the field.";
}

std::string fieldTopic(const FieldSpec& f)
{
    std::string t = "<div class=\"topic\" id=\"t" + std::to_string(f.itemNo) + "\" data-group=\"Fields of the record\">\n";
    t += "<h2>" + escaped(f.description) + " (item " + std::to_string(f.itemNo) + ")</h2>\n";
    t += "<table class=\"facts\">\n";
    t += "<tr><th>Item number</th><td>" + std::to_string(f.itemNo) + "</td></tr>\n";
    t += "<tr><th>Field name</th><td><code>" + escaped(f.name) + "</code></td></tr>\n";
    t += "<tr><th>Columns</th><td>" + std::to_string(f.start) + " to " + std::to_string(f.end()) + "</td></tr>\n";
    t += "<tr><th>Length</th><td>" + std::to_string(f.length) + "</td></tr>\n";
    t += "<tr><th>Description</th><td>" + escaped(f.description) + "</td></tr>\n";
    if (!f.unknownValues.empty())
        t += "<tr><th>Unknown</th><td><code>" + escaped(f.unknownValues) + "</code></td></tr>\n";
    t += "</table>\n";
    t += "<p>" + entryText(f) + "</p>\n";
    // Text fields are changed on the text tabs and "E" fields are not offered for entry, so advice
    // on typing a value would mislead for both.
    if (!f.isText() && f.prompting != "E")
        t += "<p>" + justificationText(f) + "</p>\n";
    if (f.isProtected)
        t += "<p>Protected: the editor shows the value but does not let it be changed.</p>\n";
    t += "<p>Changing a value: <a href=\"#t4\">Correcting abstracts</a>.</p>\n";
    t += "</div>\n";
    return t;
}

std::string codeTopic(const CodeHelp& c)
{
    const bool site = c.table == "VexSites";
    const std::string what = site ? "Primary site" : "Histology";
    // The title takes the first code up to its "/": "8140/3" gives "8140". A code without one is
    // taken whole, because find then returns npos, and an empty list leaves the title without a
    // code.
    const std::string first = c.codes.empty() ? std::string() : c.codes.front().first;
    std::string t = "<div class=\"topic\" id=\"t" + std::to_string(c.helpId) + "\" data-group=\"Codes of the look-ups\">\n";
    t += "<h2>" + what + " " + escaped(first.substr(0, first.find('/'))) + "</h2>\n";
    t += "<p>The codes of the " + std::string(site ? "primary-site" : "histology") +
         " look-up that carry this help:</p>\n<table class=\"facts\">\n";
    for (const auto& [code, label] : c.codes)
        t += "<tr><th><code>" + escaped(code) + "</code></th><td>" + escaped(label) + "</td></tr>\n";
    t += "</table>\n<p>In the look-up window, F1 on the list opens the help of the selected code; a click "
         "enters the code in the editor's value box and a double click accepts it.</p>\n</div>\n";
    return t;
}

} // namespace

std::vector<CodeHelp> ReadCodeHelp(Connection& codeValues)
{
    // Keyed by help id, so that rows of different tables with the same id meet in one entry, and
    // the result comes out in id order.
    std::map<int32_t, CodeHelp> byId;
    for (const char* table : {"VexSites", "Histology2", "Histology3"}) {
        const bool histology = std::string_view(table) != "VexSites";
        // The table name is joined into the SQL because a parameter cannot stand for a table; it
        // comes from the fixed list above. Rows with a NULL, zero or negative HelpID are left out.
        const std::string sql = histology
                                    ? std::string("SELECT HelpID, value || '/' || strHistologyBehaviour, label FROM ") +
                                          table + " WHERE HelpID > 0 ORDER BY HelpID, value, strHistologyBehaviour"
                                    : std::string("SELECT HelpID, value, label FROM ") + table +
                                          " WHERE HelpID > 0 ORDER BY HelpID, value";
        SqlStatement st(codeValues, sql);
        while (st.step()) {
            CodeHelp& c = byId[st.column(0).toInt32()];
            // An empty table name marks an entry operator[] has just made. The first table with an
            // id names it: an id in both Histology2 and Histology3 stays under Histology2 and
            // gathers the codes of both.
            if (c.table.empty()) {
                c.helpId = st.column(0).toInt32();
                c.table = table;
            }
            const std::pair<std::string, std::string> code{st.column(1).concatText(), st.column(2).concatText()};
            bool known = false;
            // Code and label must both agree to count as known, so one code with two different
            // labels is listed twice.
            for (const auto& have : c.codes)
                known = known || have == code;
            if (!known)
                c.codes.push_back(code);
        }
    }
    std::vector<CodeHelp> out;
    for (auto& [id, c] : byId)
        out.push_back(std::move(c));
    return out;
}

std::string MakeHelpDocument(std::string_view programTopics, const FieldDescription& fields,
                             const std::vector<CodeHelp>& codeHelp)
{
    // Only the first marker is replaced; a second one would stay in the document as a comment.
    const auto marker = programTopics.find(kMarker);
    if (marker == std::string_view::npos)
        throw std::runtime_error("the help topics lack the marker " + std::string(kMarker));

    std::map<int32_t, std::string> taken;
    auto take = [&taken](int32_t number, const std::string& what) {
        // emplace leaves an existing entry alone, so after a clash it->second still names the
        // first holder of the number for the message.
        const auto [it, fresh] = taken.emplace(number, what);
        if (!fresh)
            throw std::runtime_error("help topic " + std::to_string(number) + " is given twice: " + it->second +
                                     " and " + what);
    };
    // Matches this exact spelling, with class before id and single spaces, which is also how
    // fieldTopic and codeTopic write it. A program topic written otherwise is not entered in
    // taken, and a clash with it goes unnoticed.
    static const std::regex topicId(R"re(<div class="topic" id="t(\d+)")re");
    // The regex iterator works on std::string iterators and keeps them, so this copy has to
    // outlive the loop. The marker's offset, found in the view, holds for the copy too.
    const std::string program(programTopics);
    for (auto it = std::sregex_iterator(program.begin(), program.end(), topicId); it != std::sregex_iterator(); ++it)
        take(std::stoi((*it)[1].str()), "a topic of the program");

    std::string generated;
    for (const FieldSpec& f : fields.fields()) {
        // The number is claimed before the topic is added, so two fields with one item number, or
        // a help id equal to an item number, throw before any document is returned.
        take(f.itemNo, "the field " + f.name);
        generated += fieldTopic(f);
    }
    for (const CodeHelp& c : codeHelp) {
        take(c.helpId, "the codes of " + c.table);
        generated += codeTopic(c);
    }
    return program.substr(0, marker) + generated + program.substr(marker + kMarker.size());
}

} // namespace quarnel::setup
