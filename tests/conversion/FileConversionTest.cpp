/*
 * Writes small record files into a temporary folder, converts them with convert_file_to_9 and
 * convert_file_to_10, and checks the result code, the output bytes and the names left in the
 * folder. A positive result is the number of records converted, while zero and negative results
 * tell which failure occurred. The conversions share the global settings: a size given to
 * set_output_size stays in force for later conversions in the same test, until the fixture resets
 * it. A test that sets no size runs in keep mode, where the output takes its line end from the
 * input.
 */
#include "FileConversion.h"

#include "Morvet.h"
#include "RecordFixtures.h"
#include "TempDir.h"

#include <filesystem>

using namespace morvet;
using namespace morvet::test;
using quarnel::test::readFile;
using quarnel::test::TempDir;
using quarnel::test::writeFile;

namespace {

class FileConversionTest : public ConversionTest {
protected:
    // Must stay declared before in and out, whose initialisers read it: members are initialised in
    // order of declaration.
    TempDir dir;
    std::string in = (dir / "in.dat").string();
    std::string out = (dir / "out.dat").string();

    // Version 9 type A records numbered in columns 42-46 and 2000-2004.
    static std::string v9_records(int count, const std::string& lineEnd = "")
    {
        std::string file;
        for (int i = 0; i < count; ++i) {
            std::string r = blank_record('A', '9');
            // One-digit numbers fill columns 42-46 exactly, as in GA002. From 10 on the text runs
            // into column 47 and from 100 on into column 48, but set_field replaces in place, so
            // the record keeps its length.
            set_field(r, 42, "GA00" + std::to_string(i));
            set_field(r, 2000, "REC-" + std::to_string(i));
            set_field(r, 227, "C180");
            set_field(r, 232, "80003");
            file += r + lineEnd;
        }
        return file;
    }

    std::vector<std::string> files() const { return quarnel::test::folderEntries(dir.path()); }
};

TEST_F(FileConversionTest, VersionNineWithoutLineEndsToTenWithCrLf)
{
    const std::string input = v9_records(3);
    // Three records of 5966 characters make 17898. Nothing in the file marks where one record ends
    // and the next begins.
    ASSERT_EQ(input.size(), 17898u);
    writeFile(in, input);
    ASSERT_EQ(set_output_size(6696, 3, 'A'), 0);
    ASSERT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 3);

    const std::string output = readFile(out);
    ASSERT_EQ(output.size(), 3u * 6696);
    for (int i = 0; i < 3; ++i) {
        // An output record takes 6696 characters: 6694 columns, then CR LF at index 6694. The
        // field from input column 2000 has moved by the 728 added columns and is read back at
        // 2728.
        const std::string record = output.substr(static_cast<size_t>(i) * 6696, 6696);
        EXPECT_EQ(record[18], 'A') << i;
        EXPECT_EQ(record.substr(6694), "\r\n") << i;
        EXPECT_EQ(field(record, 2728, 2732), "REC-" + std::to_string(i)); // input 2000-2004
        EXPECT_EQ(record.find('~'), std::string::npos);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"in.dat", "out.dat"}));
}

TEST_F(FileConversionTest, InputLineEndsAreCleanedAway)
{
    // The run without line ends gives the reference output. The size set here also holds for the
    // conversions in the loop, so their outputs can be compared with it byte for byte.
    writeFile(in, v9_records(3));
    set_output_size(6696, 3, 'A');
    ASSERT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 3);
    const std::string withoutLineEnds = readFile(out);

    // Each pair counts as a single line end, whatever its order, so 5968 characters a record go in
    // and 6696 with CR LF still come out.
    for (const char* lineEnd : {"\r\n", "\n\r", "\n\n"}) {
        writeFile(in, v9_records(3, lineEnd));
        ASSERT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 3) << lineEnd;
        EXPECT_EQ(readFile(out), withoutLineEnds);
    }
}

TEST_F(FileConversionTest, KeepModeTakesTheInputsLineEnd)
{
    writeFile(in, v9_records(2, "\n"));
    ASSERT_EQ(convert_file_to_9(in.c_str(), out.c_str()), 2);
    const std::string output = readFile(out);
    // 5966 columns plus the one LF taken from the input give 5967 a record. The first LF is found
    // at index 5966, so none stands inside the first record. Kind 1 is what the conversion stores
    // for LF.
    ASSERT_EQ(output.size(), 2u * 5967);
    EXPECT_EQ(output[5966], '\n');
    EXPECT_EQ(output[2 * 5967 - 1], '\n');
    EXPECT_EQ(output.find('\n'), 5966u);
    EXPECT_EQ(settings.lineEndKind, 1);
}

// Converting to version 10 without a fixed length keeps the whole, longer
// record rather than cutting it to the input's length.
TEST_F(FileConversionTest, KeepModeToVersionTenWritesWholeRecords)
{
    writeFile(in, v9_records(2, "\r\n"));
    ASSERT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 2);
    const std::string output = readFile(out);
    // The input has 5968 characters a record with its CR LF, and the 728 added columns bring that
    // to 6696.
    ASSERT_EQ(output.size(), 2u * 6696);
    EXPECT_EQ(output.substr(6694, 2), "\r\n");
    EXPECT_EQ(output[6696 + 18], 'A');
}

// A fixed mode in which no length was ever accepted writes the input's length.
TEST_F(FileConversionTest, FixedModeWithoutLengthKeepsTheInputLength)
{
    // Length 8 is refused, yet the call still switches to fixed mode, with no length stored. Kind
    // 0 adds no line end, so both records come out at 5966 characters.
    EXPECT_EQ(set_output_size(8, 0, '9'), -1);
    writeFile(in, v9_records(2));
    ASSERT_EQ(convert_file_to_9(in.c_str(), out.c_str()), 2);
    EXPECT_EQ(readFile(out).size(), 2u * 5966);
}

TEST_F(FileConversionTest, ControlCharactersBecomeBlanks)
{
    std::string record = blank_record('A', '9');
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // breaks, c and d would become part of the escapes. The text is seven characters long and
    // fills columns 500-506.
    set_field(record, 500, std::string("a\tb\x7f" "c\xe9" "d"));
    writeFile(in, record);
    ASSERT_EQ(convert_file_to_9(in.c_str(), out.c_str()), 1);
    EXPECT_EQ(field(readFile(out), 500, 506), "a b c d");
}

TEST_F(FileConversionTest, VersionTenInputIsFixedUp)
{
    std::string record = blank_record('A', 'A', kRecordLength10);
    set_field(record, 72, "FL");
    set_field(record, 83, "025");
    set_field(record, 301, "80003");
    // Two version 10 records back to back, without line ends. The version stays the same, but the
    // county is still corrected, 025 under FL becoming 086, and CR LF is added.
    writeFile(in, record + record);
    set_output_size(6696, 3, 'A');
    ASSERT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 2);
    const std::string output = readFile(out);
    EXPECT_EQ(field(output, 83, 85), "086");
    EXPECT_EQ(output.substr(6694, 2), "\r\n");
}

TEST_F(FileConversionTest, FailuresLeaveNoOutput)
{
    const std::string missingFolder = (dir / "nowhere" / "out.dat").string();
    std::string lines;
    for (int i = 0; i < 3; ++i)
        lines += std::string(800, 'A') + "\n";
    std::string mixed = v9_records(2);
    // Index 5966 is column 1 of the second record, so a type A record is followed by one of type
    // C.
    mixed[5966] = 'C';
    std::string version5 = v9_records(1);
    version5[18] = '5';

    struct Case {
        const char* name;
        std::string content; // empty name of file: no input file at all
        // Decides whether the input is written at all; when it is false, content is not used.
        bool exists;
        const char* target;
        int result;
    } const cases[] = {
        {"missing input", "", false, "A", 0},
        {"empty input", "", true, "A", -1},
        {"short lines", lines, true, "A", -2},
        {"mixed record types", mixed, true, "A", -3},
        {"size no multiple", std::string(6000, 'A').replace(18, 1, "9"), true, "A", -4},
        {"version 5", version5, true, "A", -5},
        {"version 10 to 9", blank_record('A', 'A', kRecordLength10), true, "9", -5},
    };
    for (const auto& c : cases) {
        // Takes away the previous case's input, so that the case with exists false finds none. For
        // a file that is not there, remove returns false and does not throw, which the first case
        // relies on.
        std::filesystem::remove(in);
        if (c.exists)
            writeFile(in, c.content);
        // Version 10 input cannot be written as version 9 and gives -5, the same code as input of
        // version 5.
        const int result = c.target[0] == 'A' ? convert_file_to_10(in.c_str(), out.c_str())
                                              : convert_file_to_9(in.c_str(), out.c_str());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }

    // The input is valid this time and the output folder does not exist, so the failure lies on
    // the output side. The listing shows that nothing was left beside the input either.
    writeFile(in, v9_records(1));
    EXPECT_EQ(convert_file_to_10(in.c_str(), missingFolder.c_str()), -6);
    EXPECT_EQ(files(), std::vector<std::string>{"in.dat"});
}

TEST_F(FileConversionTest, FailedConversionKeepsAnEarlierOutput)
{
    writeFile(out, "earlier output");
    // Column 19 holds an A like the rest, so this reads as version 10, and 6000 is no multiple of
    // 6694.
    writeFile(in, std::string(6000, 'A'));
    EXPECT_EQ(convert_file_to_10(in.c_str(), out.c_str()), -4);
    EXPECT_EQ(readFile(out), "earlier output");

    writeFile(in, v9_records(1));
    // A success does replace the earlier text, here with one record of 6694 columns and no line
    // end.
    EXPECT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 1);
    EXPECT_EQ(readFile(out).size(), 5966u + 728u);
}

// Every record is checked, not only the first two: a later record of
// another version or type, or one whose line end went missing (so every
// record after it is shifted), fails the whole file, which leaves no output
// and an earlier output as it was. Records cut shorter than their type
// calls for are a damaged file too, not a record type of their own.
TEST_F(FileConversionTest, FilesWhoseRecordsDisagreeFailAndWriteNothing)
{
    // 1500 characters fall short of the 5966 columns of type A. The two records agree in length,
    // so comparing them with each other would not reveal the damage; the length has to be checked
    // against the type.
    std::string cut;
    for (int i = 0; i < 2; ++i)
        cut += blank_record('A', '9', 1500) + "\r\n";
    std::string cutTypeI;
    for (int i = 0; i < 2; ++i)
        cutTypeI += blank_record('I', '9', 1500) + "\n";
    const auto data = [](const char* name) {
        return readFile(quarnel::test::sourceDir() / "tests/conversion/data" / name);
    };
    struct Case {
        const char* name;
        std::string content;
        int result;
    } const cases[] = {
        {"version 6 record third", data("version6-record-in-version9-file.dat"), -5},
        {"type C record third", data("type-C-record-among-type-A.dat"), -3},
        {"lost CR and stray byte", data("lost-carriage-return-and-stray-byte.dat"), -4},
        {"type A records cut to 1500", cut, -2},
        {"type I records cut to 1500", cutTypeI, -2},
    };
    ASSERT_EQ(set_output_size(6696, 3, 'A'), 0);
    for (const auto& c : cases) {
        writeFile(out, "earlier output");
        writeFile(in, c.content);
        EXPECT_EQ(convert_file_to_10(in.c_str(), out.c_str()), c.result) << c.name;
        // Compared inside EXPECT_TRUE, so a mismatch does not print a whole converted file.
        EXPECT_TRUE(readFile(out) == "earlier output") << c.name;
        EXPECT_EQ(files(), (std::vector<std::string>{"in.dat", "out.dat"})) << c.name;
    }

    // The same files undamaged convert whole.
    writeFile(in, v9_records(3, "\r\n"));
    EXPECT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 3);
    // 1525 is the full version 9 length of type I, so these records pass where those cut to 1500
    // fail.
    writeFile(in, blank_record('I', '9', 1525) + "\n" + blank_record('I', '9', 1525) + "\n");
    EXPECT_EQ(convert_file_to_10(in.c_str(), out.c_str()), 2);
}

TEST_F(FileConversionTest, AnOutputThatFailsPartWayKeepsTheEarlierOne)
{
    // Room for a part of the output only: in its first block, and in its
    // second, written while the third is being converted.
    const struct {
        int records;
        int64_t room;
    } cases[] = {{40, 100000}, {400, 1500000}};
    for (const auto& c : cases) {
        writeFile(out, "earlier output");
        // Written before the limit applies, so the conversion alone runs under it. At 6694
        // characters a record, 40 records need 267760 and have room for 100000, and 400 need
        // 2677600 and have room for 1500000.
        writeFile(in, v9_records(c.records));
        // Negated, so the failure code -6 comes back as 6.
        const int rc =
            quarnel::test::runWithFileSizeLimit(c.room, [&] { return -convert_file_to_10(in.c_str(), out.c_str()); });
        EXPECT_EQ(rc, 6) << c.records << " records: the output could not be written";
        EXPECT_EQ(readFile(out), "earlier output");
        EXPECT_EQ(files(), (std::vector<std::string>{"in.dat", "out.dat"})) << "no temporary file is left";
    }
}

TEST_F(FileConversionTest, RecordLengthByTypeWhenNoLineEnd)
{
    struct Case {
        char type, version;
        int64_t size;
        int32_t length;
    } const cases[] = {
        {'C', '9', 1916, 1916}, {'C', 'A', 2644, 2644}, {'I', '9', 1525, 1525},
        {'I', 'A', 1946 * 2, 1946}, {'A', '8', 5966, 5966}, {'A', 'A', 6694, 6694}, {'A', '9', 6000, -2},
    };
    for (const auto& c : cases) {
        const std::string head = blank_record(c.type, c.version, 100);
        EXPECT_EQ(detect_record_length(head.data(), 100, c.size), c.length) << c.type << c.version;
    }
    // A lone CR at index 1500 ends the record and counts towards its length of 1501. It is stored
    // as kind 2.
    const std::string crOnly = std::string(1500, 'A') + "\r";
    EXPECT_EQ(detect_record_length(crOnly.data(), 1501, 1501), 1501);
    EXPECT_EQ(settings.lineEndKind, 2);
}

} // namespace
