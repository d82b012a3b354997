/*
 * Checks the bytes that MetafileBuilder::build produces against positions and widths worked out by
 * hand. Most tests start from smallMetafile(), build it, open the result as a MetafileImage and
 * follow a directory entry to a table, its memos and its index. rowData, memoData and blockIn are
 * the steps of that walk: cut out a row, read a block number from one of its columns, fetch the
 * memo behind it. Other tests alter the model first, to see extra tables embedded, source text
 * compiled, inconsistent input refused, or a file on disk left as it was after a failed write.
 */
#include "MetafileBuilder.h"

#include "Bytes.h"
#include "IndexReading.h"
#include "MetafileImage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quarnel::metafile;
using namespace quarnel::metafile::test;

namespace {

std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// s must not be longer than n: the subtraction is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, std::size_t n)
{
    return s + std::string(n - s.size(), ' ');
}

// Two items, one layout, two edits (declared in the other order than the set
// runs them), one set, two messages.
MetafileBuilder smallMetafile()
{
    MetafileOptions o;
    o.title = "Test edits";
    o.date = {2026, 12, 14};
    MetafileBuilder b(o);
    b.addItem({390, 390, "DateOfDx", "Date of Diagnosis", "Diagnosis Date", 8, "D1", "", ' '});
    b.addItem({400, 400, "PrimarySite", "Primary Site", "Primary Site", 4, "C", "SITES.DBF.CODE", ' '});
    // The last argument, 34, is the length of one field row in the layout's memo, and comes back
    // as "0034" in the layout's component row.
    b.addLayout({1, "NAACCR10", {{390, "D1", 10, 8, ' ', 390}, {400, "C", 18, 4, 'X', 400}}, 34});
    b.addEdit({"Site check", 12, "Checks the site.", "", {400}, "@R;", ""});
    b.addEdit({"Date check", 13, "", "Use a valid date.", {390, 400}, "@Q", ""});
    b.addEditSet({"Demo", {"Date check", "Site check"}});
    b.addMessage(12, "%F1 is not a site");
    b.addMessage(13, "Date %V1 is bad");
    return b;
}

// Data of row k, counted from zero. The + 1 skips the deletion flag that starts each record, so
// the result is one byte shorter than recordLength and the column offsets used on it start after
// the flag. The header length is given by the caller, as 32 bytes plus 32 per column plus 1: two
// columns give 97, three 129, six 225 and thirteen 449.
std::string rowData(const std::string& file, const MetafileImage::Entry& e, std::size_t headerLength,
                    std::size_t recordLength, std::size_t k)
{
    return file.substr(e.filePosition + headerLength + 1 + recordLength * k, recordLength - 1);
}

// A block's length is stored big-endian in the four bytes just before its data, which is why it is
// read at `at - 4`.
std::string memoData(const MetafileImage& img, std::size_t memoFile, std::uint32_t block)
{
    const std::size_t at = img.blockDataPosition(memoFile, block);
    return img.bytes().substr(at, readBE32(img.bytes(), at - 4));
}

// stoul skips the leading blanks of a right-justified number but throws on a field that is all
// blank, so columns without a memo are compared with blanks instead of being passed here.
std::uint32_t blockIn(const std::string& digits)
{
    return static_cast<std::uint32_t>(std::stoul(digits));
}

} // namespace

TEST(MetafileBuilder, LeadInAndDirectoryMatchTheHandComputedBytes)
{
    const std::string file = smallMetafile().build();

    EXPECT_EQ(file.substr(0, 22), "Quarnel edits metafile");
    EXPECT_EQ(file.substr(41, 4), "2.00");
    // The explicit length of 11 keeps the terminating zero byte in the comparison; a plain literal
    // would stop before it.
    EXPECT_EQ(file.substr(45, 11), std::string("Test edits\0", 11));

    // Directory: 7 columns, so a 257-byte header; six rows of 56 bytes.
    EXPECT_EQ(static_cast<std::uint8_t>(file[512]), 0xF5);
    EXPECT_EQ(file.substr(516, 4), le32(6));
    // Two little-endian 16-bit numbers: header length 0x0101 = 257, which is 32 + 7 * 32 + 1, and
    // record length 0x0038 = 56.
    EXPECT_EQ(file.substr(520, 4), std::string("\x01\x01\x38\x00", 4));
    EXPECT_EQ(file[512 + 256], '\x0D');
    const std::size_t firstRow = 512 + 257;
    // The rows are followed by one end-of-file byte, 0x1A, and the directory's memo area starts
    // right after it.
    const std::size_t memoArea = firstRow + 6 * 56 + 1;
    EXPECT_EQ(file[memoArea - 1], '\x1A');
    EXPECT_EQ(readBE16(file, memoArea + 6), 64);

    // _RE_EDSE: one row of 61 bytes; its 159-byte image fills blocks 8 to 10
    // of the directory's memo area, so its memo file image starts at block 11.
    EXPECT_EQ(file.substr(firstRow, 56), " _RE_EDSE.DBF      1    61         8        11          ");
    // 159 is the header of 97 bytes, one row of 61 and the closing byte. With the 8-byte block
    // header that makes 167 bytes, hence three blocks of 64.
    EXPECT_EQ(readBE32(file, memoArea + 64 * 8 + 4), 159u);
    EXPECT_EQ(static_cast<std::uint8_t>(file[memoArea + 64 * 8 + 8]), 0xF5);

    const char* names[] = {"_RE_EDSE.DBF", "_RE_BUFF.DBF", "_RE_COMP.DBF", "_RE_CEDI.DBF", "_RE_DDIC.DBF", "_RE_ERMS.DBF"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(file.substr(firstRow + 56 * k + 1, 12), names[k]);
}

TEST(MetafileBuilder, EngineTablesHoldTheirRowsAtTheFixedPositions)
{
    const MetafileImage img(smallMetafile().build());
    const std::string& file = img.bytes();

    // Edit sets: the memo lists the compiled-edit rows in run order.
    const auto edse = img.entry("_RE_EDSE.DBF");
    const std::string setRow = rowData(file, edse, 97, 61, 0);
    EXPECT_EQ(setRow.substr(0, 50), pad("Demo", 50));
    // "Date check" was declared second but runs first, so the row numbers, counted from one, are 2
    // and then 1.
    EXPECT_EQ(memoData(img, edse.memoPosition, blockIn(setRow.substr(50))), le32(2) + le32(1));

    // Components: the layout row and its field rows, then the set's unit.
    const auto comp = img.entry("_RE_COMP.DBF");
    EXPECT_EQ(comp.recordCount, 2);
    EXPECT_EQ(comp.recordLength, 183);
    const std::string rl = rowData(file, comp, 225, 183, 0);
    // "0034" is the field row length and "0002" the number of fields; together with the 52
    // characters before them they fill the first 60.
    EXPECT_EQ(rl.substr(0, 60), pad("RL0001 NAACCR10", 52) + "00340002");
    EXPECT_EQ(rl.substr(60, 92), std::string(92, ' '));
    // Each literal is one field row of 34 characters, without a separator. In the first, 00000390
    // is the item, D1 the type, 0010 the start column and 0008 the length; the blank is the last
    // character property given in the layout field, which is X in the second row. The final seven
    // digits number the rows from one.
    EXPECT_EQ(memoData(img, comp.memoPosition, blockIn(rl.substr(152, 10))),
              "00000390D10001001003900008 0000001"
              "00000400C 0001001804000004X0000002");
    const std::string es = rowData(file, comp, 225, 183, 1);
    EXPECT_EQ(es.substr(0, 76), "ES" + pad("Demo", 50) + "000000220000000700000003");
    // Per edit: name length, name, message number, field count, the fields in 8 digits each, logic
    // length, logic. The leading four digits count everything from the name length up to the logic
    // length, but not the logic: 2 + 10 + 4 + 2 + 16 + 4 = 38 for the first edit, and 8 less for
    // the second, which has one field.
    EXPECT_EQ(memoData(img, comp.memoPosition, blockIn(es.substr(152, 10))),
              "003810Date check00130200000390000004000002@Q"
              "003010Site check001201000004000003@R;");

    // Compiled edits in declaration order, with their four memos.
    const auto cedi = img.entry("_RE_CEDI.DBF");
    const std::string site = rowData(file, cedi, 225, 95, 0);
    // After the name in 50 characters and the message number in 4 come four block numbers of 10
    // characters each: logic at 54, description at 64, help at 74 and field list at 84.
    EXPECT_EQ(site.substr(0, 54), pad("Site check", 50) + "  12");
    EXPECT_EQ(site.substr(74, 10), std::string(10, ' ')); // no help
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(site.substr(54, 10))), "@R;");
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(site.substr(64, 10))), "Checks the site.");
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(site.substr(84, 10))), le32(400));
    const std::string date = rowData(file, cedi, 225, 95, 1);
    EXPECT_EQ(date.substr(64, 10), std::string(10, ' ')); // no description
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(date.substr(74, 10))), "Use a valid date.");
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(date.substr(84, 10))), le32(390) + le32(400));

    // Data dictionary rows of 173 bytes.
    const auto ddic = img.entry("_RE_DDIC.DBF");
    // The item itself declares no position; the 18 is the start column of item 400 in the layout.
    // The widths before the look-up name add up to 25 + 4 + 8 + 25 + 14 = 76.
    EXPECT_EQ(rowData(file, ddic, 449, 173, 1),
              pad("PrimarySite", 25) + " 400     400" + pad("Primary Site", 25) + "   4C       18"
                  + pad("SITES.DBF.CODE", 50) + pad("Primary Site", 25) + " " + std::string(20, ' '));

    // Buffer table: one row per layout field; its count sizes the field table.
    EXPECT_EQ(img.entry("_RE_BUFF.DBF").recordCount, 2);

    // Messages: number in 4 characters, then the template.
    const auto erms = img.entry("_RE_ERMS.DBF");
    // The text column is as wide as the longest template, here the 17 characters of this one, so
    // the record is 1 + 4 + 17 bytes.
    EXPECT_EQ(rowData(file, erms, 97, 1 + 4 + 17, 0), "  12%F1 is not a site");
}

TEST(MetafileBuilder, EngineIndexesFindRowsByTheKeysTheEngineSearches)
{
    const MetafileImage img(smallMetafile().build());
    struct Case {
        const char* table;
        const char* tag;
        const char* key;
        std::uint32_t row;
    };
    // Name keys are stored in upper case, and number keys are right-justified to the width of
    // their column, 8 for the dictionary and 4 for messages. Rows count from one, and 0 means the
    // key was not found.
    const Case cases[] = {
        {"_RE_CEDI.DBF", "EDIT_NAME", "SITE CHECK", 1},
        {"_RE_CEDI.DBF", "EDIT_NAME", "DATE CHECK", 2},
        {"_RE_DDIC.DBF", "CLOCAL_NUM", "     400", 2},
        {"_RE_ERMS.DBF", "NUM", "  13", 2},
        {"_RE_ERMS.DBF", "NUM", "  14", 0},
    };
    for (const auto& c : cases) {
        const auto e = img.entry(c.table);
        ASSERT_NE(e.indexPosition, 0u) << c.table;
        // The index is a memo block too, so its length stands in the four bytes before it.
        // compoundTags and searchExact then work on offsets within this copy, not within the
        // metafile.
        const std::string index = img.bytes().substr(e.indexPosition, readBE32(img.bytes(), e.indexPosition - 4));
        std::uint32_t tagHeader = 0;
        for (const auto& [name, offset] : compoundTags(index))
            if (name == c.tag)
                tagHeader = offset;
        // 0 still means here that no tag had the wanted name. Going on would search from the start
        // of the index, so the test stops.
        ASSERT_NE(tagHeader, 0u) << c.tag;
        EXPECT_EQ(searchExact(index, tagHeader, c.key), c.row) << c.table << " " << c.key;
    }
}

TEST(MetafileBuilder, ExtraTablesOfEachKindAreEmbeddedWhole)
{
    MetafileBuilder b = smallMetafile();
    // The table is added in lower case but indexed and looked up as SITES.DBF. Only its first row
    // has a memo, which gives both a filled and a blank memo column to check.
    b.addTable(dbfTable("sites.dbf", {{"CODE", 'C', 4}, {"LABEL", 'C', 12}, {"NOTE", 'M', 10}},
                        {{"C50", "Breast", "a memo"}, {"c18", "Colon", ""}, {"C34", "Lung", ""}}));
    b.addIndex("SITES.DBF", {"CODE", {"CODE"}, true});
    b.addTable(ascTable("LINES.ASC", {"first", "", "third line"}));
    b.addTable(binTable("PAIRS.BIN", 3, {"abc", std::string("\0\1\2", 3)}));
    const MetafileImage img(b.build());
    const std::string& file = img.bytes();

    const auto dbf = img.entry("SITES.DBF");
    EXPECT_EQ(dbf.recordCount, 3);
    // One flag byte plus the columns: 1 + 4 + 12 + 10.
    EXPECT_EQ(dbf.recordLength, 27);
    const std::string first = rowData(file, dbf, 129, 27, 0);
    EXPECT_EQ(first.substr(0, 16), "C50 Breast      ");
    EXPECT_EQ(memoData(img, dbf.memoPosition, blockIn(first.substr(16))), "a memo");
    EXPECT_EQ(rowData(file, dbf, 129, 27, 1).substr(16), std::string(10, ' '));
    const std::string index = file.substr(dbf.indexPosition, readBE32(file, dbf.indexPosition - 4));
    const auto tags = compoundTags(index);
    ASSERT_EQ(tags.size(), 1u);
    // The row holds "c18", yet it is found as "C18" because the index was declared with its last
    // argument true.
    EXPECT_EQ(searchExact(index, tags[0].second, "C18"), 2u); // upper-cased key

    const auto asc = img.entry("LINES.ASC");
    EXPECT_EQ(asc.recordCount, 3);
    // For a text table the record length is that of the longest line, "third line", without its
    // line end. The empty line is kept and counted.
    EXPECT_EQ(asc.recordLength, 10);
    EXPECT_EQ(file.substr(asc.filePosition, asc.fileLength), "first\n\nthird line\n");

    const auto bin = img.entry("PAIRS.BIN");
    EXPECT_EQ(bin.recordCount, 2);
    EXPECT_EQ(bin.recordLength, 3);
    // The length is given because the data contains a zero byte, which would otherwise end the
    // literal after "abc".
    EXPECT_EQ(file.substr(bin.filePosition, bin.fileLength), std::string("abc\0\1\2", 6));
    // A position of 0 stands for an absent part: this table has neither a memo file nor an index.
    EXPECT_EQ(bin.memoPosition, 0u);
    EXPECT_EQ(bin.indexPosition, 0u);
}

TEST(MetafileBuilder, LogicSourceGoesThroughTheCompilerSeam)
{
    MetafileBuilder b = smallMetafile();
    // No logic and an empty field list, but source text: such an edit needs a compiler at build
    // time, and build throws while none is set.
    b.addEdit({"From source", 12, "", "", {}, "", "return pass;"});
    EXPECT_THROW(b.build(), MetafileError); // no compiler yet

    std::string seen;
    b.setLogicCompiler([&](const LogicCompileRequest& r) {
        // items holds the two declared items, hence the ":2" expected below.
        seen = std::string(r.editName) + ":" + std::string(r.source) + ":" + std::to_string(r.items.size());
        return CompiledLogic{"@R;", {390}};
    });
    const MetafileImage img(b.build());
    EXPECT_EQ(seen, "From source:return pass;:2");
    const auto cedi = img.entry("_RE_CEDI.DBF");
    const std::string row = rowData(img.bytes(), cedi, 225, 95, 2);
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(row.substr(54, 10))), "@R;");
    // The edit declared no fields, so the 390 in its row comes from the compiler's result.
    EXPECT_EQ(memoData(img, cedi.memoPosition, blockIn(row.substr(84, 10))), le32(390));

    // An exception of another type must come out of build as a MetafileError that names the edit
    // and keeps the compiler's own text.
    b.setLogicCompiler([](const LogicCompileRequest&) -> CompiledLogic { throw std::runtime_error("line 1: bad"); });
    try {
        b.build();
        FAIL() << "compiler error not reported";
    } catch (const MetafileError& e) {
        EXPECT_NE(std::string(e.what()).find("From source"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("line 1: bad"), std::string::npos);
    }
}

TEST(MetafileBuilder, RefusesInconsistentModels)
{
    struct Case {
        const char* name;
        void (*spoil)(MetafileBuilder&);
    };
    // Several limits follow from the column widths checked above: 50 characters for an edit name,
    // 4 digits for a logic length or message number, 2 digits for a field count. Lambdas without
    // captures convert to the plain function pointer in Case.
    const Case cases[] = {
        {"set names an unknown edit", [](MetafileBuilder& b) { b.addEditSet({"Other", {"Nope"}}); }},
        {"two edits differ only in case", [](MetafileBuilder& b) { b.addEdit({"SITE CHECK", 1, "", "", {}, "", ""}); }},
        {"edit name of 51 characters", [](MetafileBuilder& b) { b.addEdit({std::string(51, 'e'), 1, "", "", {}, "", ""}); }},
        {"logic of 10000 bytes", [](MetafileBuilder& b) { b.addEdit({"Big", 1, "", "", {}, std::string(10000, ';'), ""}); }},
        {"100 fields", [](MetafileBuilder& b) { b.addEdit({"Wide", 1, "", "", std::vector<long>(100, 390), "", ""}); }},
        {"layout field without item", [](MetafileBuilder& b) { b.addLayout({2, "Other", {{999, "C", 1, 1, ' ', 0}}, 34}); }},
        {"layout id taken", [](MetafileBuilder& b) { b.addLayout({1, "Other", {}, 34}); }},
        {"item declared twice", [](MetafileBuilder& b) { b.addItem({390, 0, "X", "X", "X", 1, "C", "", ' '}); }},
        {"message declared twice", [](MetafileBuilder& b) { b.addMessage(12, "again"); }},
        {"message number of 5 digits", [](MetafileBuilder& b) { b.addMessage(10000, "x"); }},
        {"version of 3 characters", [](MetafileBuilder& b) { b.options().version = "2.0"; }},
        {"field rows shorter than 34", [](MetafileBuilder& b) { b.addLayout({2, "Short", {}, 33}); }},
        {"extra table with an engine name", [](MetafileBuilder& b) { b.addTable(ascTable("_RE_X.ASC", {"a"})); }},
        {"ASC line of 1024 characters", [](MetafileBuilder& b) { b.addTable(ascTable("L.ASC", {std::string(1024, 'a')})); }},
        {"BIN record of the wrong length", [](MetafileBuilder& b) { b.addTable(binTable("B.BIN", 4, {"abc"})); }},
    };
    for (const auto& c : cases) {
        MetafileBuilder b = smallMetafile();
        // Called outside EXPECT_THROW on purpose: the add calls have to accept the bad input and
        // leave the refusal to build(). An exception here would end the whole test.
        c.spoil(b);
        EXPECT_THROW(b.build(), MetafileError) << c.name;
    }
    MetafileBuilder b = smallMetafile();
    // These two are refused by the add call itself: a table name without an extension, and an
    // index for a table that has not been added.
    EXPECT_THROW(b.addTable(ascTable("NOEXT", {"a"})), MetafileError);
    EXPECT_THROW(b.addIndex("MISSING.DBF", {"K", {"A"}, false}), MetafileError);
}

TEST(MetafileBuilder, OmittedEngineTablesLeaveTheDirectory)
{
    MetafileBuilder b = smallMetafile();
    // Names to omit are matched without regard to case, and the remaining tables keep their usual
    // order.
    b.options().omitTables = {"_re_comp.dbf", "_RE_ERMS.DBF"};
    const MetafileImage img(b.build());
    std::vector<std::string> names;
    for (const auto& e : img.entries())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"_RE_EDSE.DBF", "_RE_BUFF.DBF", "_RE_CEDI.DBF", "_RE_DDIC.DBF"}));
}

TEST(MetafileBuilder, WriteReplacesTheTargetOnlyWhenTheWholeFileIsReady)
{
    quarnel::test::TempDir dir;
    const auto target = dir / "edits.rmf";
    const MetafileBuilder good = smallMetafile();
    good.write(target);
    // Comparing with a fresh build() relies on build() giving the same bytes each time for the
    // same model.
    EXPECT_EQ(quarnel::test::readFile(target), good.build());

    MetafileBuilder bad = smallMetafile();
    bad.addEditSet({"Broken", {"missing edit"}});
    EXPECT_THROW(bad.write(target), MetafileError);
    // The model is refused before the target is touched, so the earlier good file must still be
    // there byte for byte.
    EXPECT_EQ(quarnel::test::readFile(target), good.build());

    EXPECT_THROW(good.write(dir / "no-such-folder" / "edits.rmf"), MetafileError);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}
