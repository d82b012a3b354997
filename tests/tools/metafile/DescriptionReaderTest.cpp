/*
 * Runs description texts through readDescription into a MetafileBuilder and examines what comes
 * out. Good input is built, reopened with MetafileImage and compared field by field; bad input
 * must raise a MetafileError that names its source line. The last test runs the command line tool
 * on files in a temporary directory and compares its output with the library's.
 */
#include "DescriptionReader.h"

#include "Bytes.h"
#include "MetafileImage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quarnel::metafile;

namespace {

// The offsets and strings in the first test depend on this text, so change both together. The
// second item leaves out its item number and L name to exercise defaults, and the quoted values
// carry blanks or a bar that must survive parsing.
const char* const fullDescription = R"(# every section once
[metafile]
version = 0.23
title = "  Demo  "
date = 2026-12-14
block-size = 32
index-form = compact
leaf-keys = 2

[item]
local = 390
item = 390
s-name = DateOfDx
l-name = Date of Diagnosis
length = 8
type = D1

[item]
local = 400
s-name = Site
lookup = SITES.DBF.CODE

[layout]
id = 3
name = NAACCR 10
field = 390 D1 5 8
field = 400 C 13 4 X

[edit]
name = Dx date
message = 101
fields = 390, 400
logic <<END
40 52
3B
END
description <<END
  Line one
Line two
END

[edit-set]
name = Demo
edit = Dx date

[message]
number = 101
text = "%F1 | %V1 "

[table]
name = sites.dbf
column = CODE C 4
column = NOTE M 10
row = C50 | "a | b"
row = c18 |
tag = CODE CODE upper
leaf-keys = 1
interior-keys = 2

[table]
name = WORDS.ASC
line = one
line = "  two"

[table]
name = RAW.BIN
record-length = 2
record = 0102
record = ff 00
)";

// Fetches a memo text through the reference in a record. The digits are a block number padded with
// blanks on the left, which std::stoul skips; an all-blank cell makes it throw, so call this only
// for filled cells.
std::string memo(const MetafileImage& img, std::size_t memoFile, const std::string& digits)
{
    const std::size_t at = img.blockDataPosition(memoFile, static_cast<std::uint32_t>(std::stoul(digits)));
    // The text's length is the big-endian number in the four bytes just before its data.
    return img.bytes().substr(at, readBE32(img.bytes(), at - 4));
}

} // namespace

TEST(DescriptionReader, EverySectionReachesTheMetafile)
{
    MetafileBuilder b;
    readDescription(fullDescription, "demo.qmd", ".", b);
    const MetafileImage img(b.build());
    const std::string& f = img.bytes();

    EXPECT_EQ(f.substr(41, 4), "0.23");
    // The quotation marks in the description keep the outer blanks of the title, so all 8
    // characters arrive.
    EXPECT_EQ(f.substr(45, 8), std::string("  Demo  "));
    EXPECT_EQ(img.memoBlockSize(), 32);

    ASSERT_EQ(b.items().size(), 2u);
    EXPECT_EQ(b.items()[1].tName, "Site"); // T name defaults to the L name, which defaults to the S name
    EXPECT_EQ(b.items()[1].lookup, "SITES.DBF.CODE");
    ASSERT_EQ(b.layouts().size(), 1u);
    EXPECT_EQ(b.layouts()[0].fields[1].flag, 'X');
    EXPECT_EQ(b.layouts()[0].fields[0].itemNumber, 390);

    const auto cedi = img.entry("_RE_CEDI.DBF");
    // 226 skips the 32-byte header, six 32-byte descriptors, the terminator and the record's
    // deletion mark: 32 + 192 + 1 + 1. The row therefore starts at its first column.
    const std::string row = f.substr(cedi.filePosition + 226, 94);
    EXPECT_EQ(row.substr(50, 4), " 101");
    // The logic block 40 52 / 3B spans two lines but gives one run of three bytes, which are the
    // characters @R;.
    EXPECT_EQ(memo(img, cedi.memoPosition, row.substr(54, 10)), "@R;");
    // A text block keeps its indentation and inner line break, but the break before END is not
    // part of the text.
    EXPECT_EQ(memo(img, cedi.memoPosition, row.substr(64, 10)), "  Line one\nLine two");
    EXPECT_EQ(static_cast<std::uint8_t>(f[cedi.indexPosition + 14]), 0x20); // compact engine indexes

    const auto erms = img.entry("_RE_ERMS.DBF");
    // With two columns the data of the first record starts at 32 + 64 + 1 + 1 = 98. The message
    // number is right-aligned in 4 bytes and the text follows directly.
    EXPECT_EQ(f.substr(erms.filePosition + 98, 14), " 101%F1 | %V1 ");

    const auto sites = img.entry("SITES.DBF");
    // The description writes the name as sites.dbf, yet the entry is found in capitals.
    EXPECT_EQ(sites.recordCount, 2);
    const std::string first = f.substr(sites.filePosition + 98, 14);
    // The bar inside quotation marks belongs to the cell; an unquoted bar would have split the row
    // there.
    EXPECT_EQ(memo(img, sites.memoPosition, first.substr(4)), "a | b");
    // A record takes 1 + 4 + 10 = 15 bytes, so the second one lies 15 further on. Its empty memo
    // cell stays blank instead of pointing to a block.
    EXPECT_EQ(f.substr(sites.filePosition + 98 + 15, 14), "c18           ");
    // A table's own tag goes into a compound index (0x60), although index-form = compact gave the
    // engine table above 0x20.
    EXPECT_EQ(static_cast<std::uint8_t>(f[sites.indexPosition + 14]), 0x60);

    const auto words = img.entry("WORDS.ASC");
    EXPECT_EQ(f.substr(words.filePosition, words.fileLength), "one\n  two\n");
    const auto raw = img.entry("RAW.BIN");
    // The explicit length 4 is needed because the last byte is zero, where a plain C string would
    // end.
    EXPECT_EQ(f.substr(raw.filePosition, raw.fileLength), std::string("\x01\x02\xff\x00", 4));
}

// The example in the writer's README is kept working.
TEST(DescriptionReader, ReadmeExampleBuilds)
{
    const std::string readme = quarnel::test::readFile(quarnel::test::sourceDir() / "tools" / "metafile" / "README.md");
    // The search depends on this exact heading, blank line and opening fence, so rewording them in
    // the README fails the test at the ASSERT below.
    const std::string marker = "Example:\n\n```\n";
    const auto begin = readme.find(marker);
    ASSERT_NE(begin, std::string::npos);
    const auto end = readme.find("```", begin + marker.size());
    ASSERT_NE(end, std::string::npos);
    MetafileBuilder b;
    readDescription(readme.substr(begin + marker.size(), end - begin - marker.size()), "README.md", ".", b);
    const MetafileImage img(b.build());
    EXPECT_EQ(img.entry("SITES.DBF").recordCount, 2);
    EXPECT_EQ(b.edits().at(0).byteCode, "@R;");
}

TEST(DescriptionReader, MistakesAreReportedWithTheirLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"key before a section", "name = x\n", "d.qmd:1: a key before the first [section]"},
        {"unknown section", "\n[widget]\n", "d.qmd:2: unknown section [widget]"},
        {"unknown key", "[edit]\nname = a\ncolour = red\n", "d.qmd:3: unknown key 'colour' in [edit]"},
        {"missing required key", "[message]\ntext = t\n", "d.qmd:1: [message] needs 'number'"},
        {"key given twice", "[message]\nnumber = 1\nnumber = 2\n", "d.qmd:3: 'number' given twice"},
        {"number out of range", "[message]\nnumber = 10000\n", "d.qmd:2: 10000 is outside 0 to 9999"},
        {"bad hex logic", "[edit]\nname = a\nlogic = 4G\n", "d.qmd:3: logic: 'G' is not a hex digit"},
        {"unclosed text block", "[edit]\nname = a\nhelp <<END\ntext\n", "d.qmd:3: text block of 'help' is not closed by END"},
        {"logic and source", "[edit]\nname = a\nlogic = 40\nlogic-source = x\n", "d.qmd:4: give either logic or logic-source"},
        {"bad layout field", "[layout]\nid = 1\nname = L\nfield = 1 C 1\n", "d.qmd:4: field = LOCALNUM TYPE START LENGTH"},
        {"bad table name", "[table]\nname = NOEXT\nline = a\n", "d.qmd:2: embedded file name \"NOEXT\""},
        {"unclosed quotation", "[table]\nname = T.DBF\ncolumn = A C 1\nrow = \"a\n", "d.qmd:4: unclosed quotation mark"},
        {"missing import", "[layout]\nid = 1\nname = L\nimport = nowhere.tsv\n", "d.qmd:4: cannot read"},
    };
    for (const auto& c : cases) {
        MetafileBuilder b;
        try {
            // The base directory does not exist, so the relative import in the last case cannot be
            // read.
            readDescription(c.text, "d.qmd", "/nonexistent", b);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const MetafileError& e) {
            // Expected texts may be just the start of a message, so containment is tested, not
            // equality.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(DescriptionReader, CommandWritesTheMetafileOrLeavesNothing)
{
    quarnel::test::TempDir dir;
    quarnel::test::writeFile(dir / "fields.tsv", "name\titem\tstart\tlength\nDateOfDx\t390\t1\t8\n");
    // The import is a bare file name, so it must be resolved against the directory of the
    // description.
    quarnel::test::writeFile(dir / "demo.qmd", "[layout]\nid = 1\nname = V10\nimport = fields.tsv\n"
                                               "[edit]\nname = E\nfields = 390\nlogic = 40 52\n"
                                               "[edit-set]\nname = S\nedit = E\n");
    quarnel::test::writeFile(dir / "bad.qmd", "[edit-set]\nname = S\nedit = nothing\n");
    const auto tool = quarnel::test::binaryDir() / "tools" / "quarnel-metafile";
    // Each run overwrites err.txt, so its contents must be read before the next run.
    auto run = [&](const std::string& args) {
        return std::system((tool.string() + " " + args + " 2>" + (dir / "err.txt").string()).c_str());
    };

    ASSERT_EQ(run((dir / "demo.qmd").string() + " " + (dir / "demo.rmf").string()), 0);
    MetafileBuilder expected = readDescriptionFile(dir / "demo.qmd");
    // This holds only while the same description gives identical bytes on every build; anything
    // taken from the clock or from chance would break it.
    EXPECT_EQ(quarnel::test::readFile(dir / "demo.rmf"), expected.build());

    EXPECT_NE(run((dir / "bad.qmd").string() + " " + (dir / "bad.rmf").string()), 0);
    // A failed run must not leave an output file, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.rmf"));
    EXPECT_NE(quarnel::test::readFile(dir / "err.txt").find("no edit is named \"nothing\""), std::string::npos);

    EXPECT_EQ(run("--list " + (dir / "demo.rmf").string() + " >" + (dir / "list.txt").string()), 0);
    const std::string listing = quarnel::test::readFile(dir / "list.txt");
    EXPECT_NE(listing.find("version 2.00"), std::string::npos);
    // The message table is listed although demo.qmd has no [message] section.
    EXPECT_NE(listing.find("_RE_ERMS.DBF"), std::string::npos);
    EXPECT_NE(run("--list " + (dir / "bad.qmd").string()), 0); // not a metafile: refused, not followed

    EXPECT_NE(run("only-one-argument"), 0);
}
