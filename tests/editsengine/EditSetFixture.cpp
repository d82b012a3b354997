/*
 * Assembles an in-memory metafile from lists of edits, sets and messages, then starts the engine
 * on it. build() takes the standard metafile and replaces the contents of its dictionary, compiled
 * edit, edit set, component and message tables. An edit is known by its position in the edits
 * vector, and adding one gives its record number, so the compiled table, the name index and the
 * set rows all depend on that order. A set is written twice, as record numbers in _RE_EDSE.DBF and
 * as a self-contained list in _RE_COMP.DBF, and the two have to agree.
 */
#include "EditSetFixture.h"

#include "AsciiCase.h"
#include "IndexFixture.h"
#include "Ketrel32.h"
#include "LogicFixture.h"

#include <algorithm>
#include <stdexcept>

namespace ketrel::test {

namespace {

struct Item {
    int32_t localNum;
    const char* sName;
    const char* type;
    int start;
    int length;
};
// The order here fixes the dictionary's row numbers, since build() writes both the dictionary rows
// and the layout's field rows from this array. The columns must stay within kRecordLength: AGE
// ends at 15 + 3 - 1 = 17 of 20.
constexpr Item kItems[] = {
    {kSite, "SITE", "C", 1, 4},   {kDxDate, "DXDATE", "D1", 5, 8}, {kSex, "SEX", "C", 13, 1},
    {kGrade, "GRADE", "C", 14, 1}, {kAge, "AGE", "C", 15, 3},
};

// Shifting puts the low byte first whatever the byte order of the host. 258 becomes the bytes 02
// 01 00 00.
std::string le4(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A compact index over the upper-cased edit names (key length 50), one leaf.
std::string editNameIndex(const std::vector<FixtureEdit>& edits)
{
    std::vector<std::pair<std::string, uint32_t>> keys;
    // The record number is taken before sorting, because it must name the row in the compiled
    // table and not the place in the index. Pairs compare by name first and record number second,
    // so edits with equal names keep their table order.
    for (size_t i = 0; i < edits.size(); ++i)
        keys.push_back({quarnel::ascii::upper(edits[i].name), static_cast<uint32_t>(i + 1)});
    std::sort(keys.begin(), keys.end());
    std::vector<LeafKey> leaf;
    // The third value is the part of the 50-character key that the name leaves unused, 48 for a
    // two-letter name.
    for (const auto& [key, record] : keys)
        leaf.push_back({record, 0, static_cast<int>(50 - key.size()), key});
    return assemble({{0, indexHeader(1024, 50, 0x20)}, {1024, leafNode(-1, -1, leaf, 3)}});
}

} // namespace

std::string failLogic() { return logic(ret("Q")); }
std::string passLogic() { return logic(ret("R")); }
std::string warnLogic() { return logic(ret(num(2))); }

MetafileFixture EditSetMetafile::build() const
{
    MetafileFixture m = MetafileFixture::standard();

    // Dictionary.
    const std::vector<DbfColumn> ddicColumns = {
        {"SNAME", 'C', 25},  {"NUM1", 'N', 4},   {"NUM2", 'N', 8}, {"LNAME", 'C', 25}, {"NUM3", 'N', 4},
        {"CODE", 'C', 2},    {"CLOCAL_NUM", 'N', 8}, {"LOOKUP", 'C', 50}, {"TNAME", 'C', 25}, {"FLAG", 'C', 1},
        {"PAD1", 'C', 7},    {"PAD2", 'C', 7},   {"PAD3", 'C', 6},
    };
    auto ddicRow = [](const std::string& s, int64_t localNum) {
        return text(s, 25) + number(1, 4) + number(localNum, 8) + text(s + " long", 25) + number(0, 4) + "AB" +
               number(localNum, 8) + text("", 50) + text(s + " title", 25) + "Y";
    };
    std::vector<std::string> ddicRows;
    for (const Item& item : kItems)
        ddicRows.push_back(ddicRow(item.sName, item.localNum));
    // Added after the kItems rows so that their row numbers stay 1 to 5. It gets no field row in
    // the layout below.
    ddicRows.push_back(ddicRow("NOTBOUND", kNotBound));
    EmbeddedFile* ddic = m.find("_RE_DDIC.DBF");
    ddic->image = dbfImage(ddicColumns, ddicRows);
    ddic->recordCount = static_cast<int64_t>(ddicRows.size());

    // Compiled edits.
    MemoImage cediMemo(32);
    std::vector<std::string> cediRows;
    for (const FixtureEdit& e : edits) {
        const int64_t logicBlock = cediMemo.add(e.byteCode);
        // Block 0 stands for no memo, so an empty description, help text or field list adds
        // nothing to the memo file.
        const int64_t descr = e.description.empty() ? 0 : cediMemo.add(e.description);
        const int64_t help = e.help.empty() ? 0 : cediMemo.add(e.help);
        std::string fieldList;
        for (int32_t f : e.fields)
            fieldList += le4(static_cast<uint32_t>(f));
        const int64_t fields = fieldList.empty() ? 0 : cediMemo.add(fieldList);
        cediRows.push_back(text(e.name, 50) + number(e.message, 4) + number(logicBlock, 10) + number(descr, 10) +
                           number(help, 10) + number(fields, 10));
    }
    EmbeddedFile* cedi = m.find("_RE_CEDI.DBF");
    cedi->image = dbfImage({{"EDIT_NAME", 'C', 50}, {"MSGNUM", 'N', 4}, {"LOGIC", 'N', 10},
                            {"DESCRIPT", 'N', 10}, {"HELP", 'N', 10}, {"FIELDS", 'N', 10}},
                           cediRows);
    cedi->memo = cediMemo.bytes();
    cedi->index = nameIndex ? editNameIndex(edits) : std::string();
    cedi->recordCount = static_cast<int64_t>(cediRows.size());

    // Sets: their rows of compiled edits, and their compiled edit lists.
    MemoImage edseMemo(32);
    MemoImage compMemo(32);
    std::string fieldRows;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        const Item& item = kItems[i];
        // A field row is 8 + 2 + 4 + 4 + 4 + 4 + 1 + 7 = 34 characters, the row length stated in
        // the layout's unit below, so a changed width must change that 34 too. The last number is
        // the item's row in the dictionary, 1 for SITE.
        fieldRows += number(item.localNum, 8) + text(item.type, 2) + number(7, 4) + number(item.start, 4) +
                     number(0, 4) + number(item.length, 4) + " " + number(static_cast<int64_t>(i + 1), 7);
    }
    const int64_t layoutBlock = compMemo.add(fieldRows);
    // The head fills CTYPE, CID, CFILL, CNAME and CNUMS, 2 + 4 + 1 + 45 + 100 = 152 characters, so
    // that the block number lands at the start of CMEMO. A set's name spreads its 50 characters
    // over CID, CFILL and CNAME, which puts its counts at the start of CNUMS.
    auto unit = [](const std::string& head, int64_t block) { return text(text(head, 152) + number(block, 10), 181); };
    std::vector<std::string> compRows = {
        unit("RL" + number(7, 4) + " " + text("LAYOUT1", 45) + number(34, 4) +
                 number(static_cast<int64_t>(std::size(kItems)), 4),
             layoutBlock)};
    std::vector<std::string> edseRows;
    for (const FixtureSet& s : sets) {
        std::string rows, list;
        int64_t names = 0, byteCode = 0, references = 0;
        for (int index : s.edits) {
            // An index that names no edit makes at() throw std::out_of_range, which ends the
            // build.
            const FixtureEdit& e = edits.at(static_cast<size_t>(index));
            rows += le4(static_cast<uint32_t>(index + 1));
            // Lengths and counts precede the variable parts, so a reader can step through the
            // list. An edit named E1 with one field has a header of 2 + 2 + 4 + 2 + 8 + 4 = 22
            // characters; the 22 written in front counts neither its own four digits nor the byte
            // code.
            std::string header = number(static_cast<int64_t>(e.name.size()), 2) + e.name + number(e.message, 4) +
                                 number(static_cast<int64_t>(e.fields.size()), 2);
            for (int32_t f : e.fields)
                header += number(f, 8);
            header += number(static_cast<int64_t>(e.byteCode.size()), 4);
            list += number(static_cast<int64_t>(header.size()), 4) + header + e.byteCode;
            // Names and byte code are counted with one extra character each for a closing NUL that
            // the list itself leaves out. E1 and E2 together count as 6.
            names += static_cast<int64_t>(e.name.size()) + 1;
            byteCode += static_cast<int64_t>(e.byteCode.size()) + 1;
            references += static_cast<int64_t>(e.fields.size());
        }
        edseRows.push_back(text(s.name, 50) + number(rows.empty() ? 0 : edseMemo.add(rows), 10));
        compRows.push_back(unit("ES" + text(s.name, 50) + number(names, 8) + number(byteCode + byteCodePoolSlack, 8) +
                                    number(references, 8),
                                compMemo.add(list)));
    }
    EmbeddedFile* edse = m.find("_RE_EDSE.DBF");
    edse->image = dbfImage({{"NAME", 'C', 50}, {"EDITS", 'N', 10}}, edseRows);
    edse->memo = edseMemo.bytes();
    edse->recordCount = static_cast<int64_t>(edseRows.size());

    EmbeddedFile* comp = m.find("_RE_COMP.DBF");
    comp->image = dbfImage({{"CTYPE", 'C', 2}, {"CID", 'C', 4}, {"CFILL", 'C', 1}, {"CNAME", 'C', 45},
                            {"CNUMS", 'C', 100}, {"CMEMO", 'C', 30}},
                           compRows);
    comp->memo = compMemo.bytes();
    comp->recordCount = static_cast<int64_t>(compRows.size());

    std::vector<std::string> messageRows;
    for (const auto& [n, t] : messages)
        messageRows.push_back(number(n, 4) + text(t, 60));
    EmbeddedFile* erms = m.find("_RE_ERMS.DBF");
    erms->image = dbfImage({{"NUM", 'N', 4}, {"MESSAGE", 'C', 60}}, messageRows);
    erms->recordCount = static_cast<int64_t>(messageRows.size());
    // One deletion flag byte, 4 for NUM and 60 for MESSAGE.
    erms->recordLength = 65;
    return m;
}

int32_t startWith(const MetafileFixture& metafile, const std::string& folder)
{
    const std::string path = folder + "/edits.rmf";
    metafile.write(path);
    if (KZ_Init(path.c_str(), nullptr) != 0)
        throw std::runtime_error("KZ_Init refused the fixture metafile");
    int32_t record = -1;
    // A throw from here leaves the engine started, just as success does, so ending it with KZ_Exit
    // is up to the caller in both cases.
    if (KZ_AllocRecord(kRecordLength, &record) != 0 || KZ_InitRecordLayout(record, "LAYOUT1") != 0)
        throw std::runtime_error("LAYOUT1 could not be bound");
    return record;
}

} // namespace ketrel::test
