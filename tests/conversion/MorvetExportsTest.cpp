/*
 * Checks the functions that the library exports, by direct calls and then through dlopen. Several
 * of them take plain integers, some with a character in the low byte, and their effect is read
 * from the global settings, which the fixture resets around the tests. Others read a file or
 * convert a record buffer in place. The last test loads the built shared library and looks names
 * up in it, so it shows what another program can bind to.
 */
#include "Morvet.h"

#include "RecordFixtures.h"
#include "TempDir.h"

#include <dlfcn.h>

using namespace morvet;
using namespace morvet::test;
using quarnel::test::TempDir;
using quarnel::test::writeFile;

namespace {

class MorvetExportsTest : public ConversionTest {};

TEST_F(MorvetExportsTest, SetOutputSize)
{
    // Length and kind are checked apart and their errors add up: -1 for the length and -2 for the
    // kind, so 6000 with kind -1 for version 9 gives -3. Version A accepts up to 6696, which is
    // 6694 columns and CR LF; the other versions tried here stop at 5968. Length 0 selects keep
    // mode and accepts kind 7 without storing it. Any other length selects fixed mode, even when
    // it is refused.
    struct Case {
        int32_t length, kind, version;
        int32_t result;
        OutputMode mode;
        int32_t storedLength, storedKind;
    } const cases[] = {
        {0, 7, 'A', 0, OutputMode::KeepInputLength, 0, 0},
        {8, 3, 'A', -1, OutputMode::Fixed, 0, 3},
        {6696, 3, 'B', -1, OutputMode::Fixed, 0, 3},
        {5968, 3, 'B', 0, OutputMode::Fixed, 5968, 3},
        {6696, 3, 'A', 0, OutputMode::Fixed, 6696, 3},
        {6697, 3, 'A', -1, OutputMode::Fixed, 0, 3},
        {9, 0, '9', 0, OutputMode::Fixed, 9, 0},
        {6000, 4, 'A', -2, OutputMode::Fixed, 6000, 0},
        {6000, -1, '9', -3, OutputMode::Fixed, 0, 0},
    };
    for (const auto& c : cases) {
        // Without this, a refused length would show the value stored by the previous case instead
        // of 0.
        reset_state();
        EXPECT_EQ(set_output_size(c.length, c.kind, c.version), c.result) << c.length << "," << c.kind;
        EXPECT_EQ(settings.outputMode, c.mode) << c.length << "," << c.kind;
        EXPECT_EQ(settings.outputRecordLength, c.storedLength) << c.length << "," << c.kind;
        EXPECT_EQ(settings.lineEndKind, c.storedKind) << c.length << "," << c.kind;
    }
    // A rejected length keeps the one accepted earlier.
    reset_state();
    set_output_size(6696, 1, 'A');
    // Refused for its length alone: 6696 stays, while the valid kind 3 still replaces kind 1.
    EXPECT_EQ(set_output_size(7000, 3, 'A'), -1);
    EXPECT_EQ(settings.outputRecordLength, 6696);
    EXPECT_EQ(settings.lineEndKind, 3);
}

TEST_F(MorvetExportsTest, InfoFieldsAndTheirBounds)
{
    char info[112];
    std::memset(info, '#', sizeof info);
    EXPECT_EQ(vexGet_Morvet_dll_info(info), 0);
    EXPECT_STREQ(info, "3.0.27");
    EXPECT_EQ(info[14], '\0');
    EXPECT_STREQ(info + 16, "Jan 11 2005");
    EXPECT_STREQ(info + 32, "12:30:59");
    EXPECT_NE(std::strchr(info + 48, '\n'), nullptr);
    // Fields start at 0, 16, 32 and 48. The last position of each keeps its mark, so no field runs
    // into the next one or up to the end of the 112 characters.
    for (int untouched : {15, 31, 47, 111})
        EXPECT_EQ(info[untouched], '#') << untouched;
}

TEST_F(MorvetExportsTest, SettingsExports)
{
    // 56 is the character 8, for which the call changes neither setting. The first argument is
    // what comes back.
    EXPECT_EQ(set_alternative_rules(56, 1), 56);
    EXPECT_EQ(settings.alternativeRules10, 0);
    EXPECT_EQ(settings.finCodeSystem, '9');
    EXPECT_EQ(set_alternative_rules('A', 1), 'A');
    EXPECT_EQ(settings.alternativeRules10, 1);
    // The low byte alone counts: 0x135 ends in 0x35, the character 5. With version 7 the second
    // argument is a code system, not a switch.
    EXPECT_EQ(set_alternative_rules('7', 0x135), '7');
    EXPECT_EQ(settings.finCodeSystem, '5');
    // 0x4132 ends in 0x32, the character 2, yet the argument is returned whole.
    EXPECT_EQ(NAACCR7_set_FIN_code_sys(0x4132), 0x4132);
    EXPECT_EQ(settings.finCodeSystem, '2');
    char flags[4];
    EXPECT_EQ(set_icd_flag_pointer(flags), flags);
    EXPECT_EQ(icd_flag_destination(), flags);
}

TEST_F(MorvetExportsTest, FileVersionAndRecordType)
{
    TempDir dir;
    const std::string v10 = (dir / "v10.dat").string();
    writeFile(v10, blank_record('C', 'A', 2644));
    // 65 is the character A, read from column 19.
    EXPECT_EQ(get_file_version(v10.c_str()), 65);
    EXPECT_EQ(get_record_type(v10.c_str()), 'C');
    const std::string missing = (dir / "missing.dat").string();
    EXPECT_EQ(get_file_version(missing.c_str()), -1);
    EXPECT_EQ(get_record_type(missing.c_str()), -1);
    const std::string shortFile = (dir / "short.dat").string();
    // Six characters end before column 19, so there is no version to read.
    writeFile(shortFile, "A12345");
    EXPECT_EQ(get_file_version(shortFile.c_str()), -1);
    const std::string high = (dir / "high.dat").string();
    // As a signed char 0xE9 is 233 - 256 = -23, so a negative type need not be the -1 of a
    // failure. One character is enough, since the type stands in column 1.
    writeFile(high, "\xe9");
    EXPECT_EQ(get_record_type(high.c_str()), -23);
}

TEST_F(MorvetExportsTest, RecordConversionInPlace)
{
    // A version 9 record in a buffer of 6694 characters. The result overwrites the input and is
    // 728 columns longer, so the caller has to provide the room.
    std::string record = blank_record('A', '9', kRecordLength10);
    set_field(record, 227, "C180");
    set_field(record, 232, "80003");
    set_output_size(6696, 3, 'A');
    EXPECT_EQ(convert_record_to_10(record.data()), 1);
    EXPECT_EQ(record[18], 'A');
    EXPECT_EQ(field(record, 301, 305), "80003");
    EXPECT_EQ(record.find_first_of("\r\n~"), std::string::npos); // the line end falls past 6694

    // With this length the line end falls on columns 6693-6694, inside the buffer, and takes the
    // place of what stood there.
    set_output_size(6694, 3, 'A');
    std::string cut = blank_record('A', '9', kRecordLength10);
    convert_record_to_10(cut.data());
    EXPECT_EQ(cut.substr(6692), "\r\n");

    std::string v10 = blank_record('A', 'A', kRecordLength10);
    const std::string before = v10;
    // Going down from version 10 is refused, and the record must come back unchanged.
    EXPECT_EQ(convert_record_to_9(v10.data()), -1);
    EXPECT_EQ(v10, before);
}

TEST_F(MorvetExportsTest, SharedLibraryShowsOnlyItsExports)
{
    void* library = dlopen(MORVET_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Looked up by their plain names, so these functions need C linkage.
    for (const char* name :
         {"vexGet_Morvet_dll_info", "set_icd_flag_pointer", "NAACCR7_set_FIN_code_sys", "get_file_version",
          "get_record_type", "convert_icdo2_to_icdo3", "convert_file_to_6", "convert_file_to_7", "convert_file_to_8",
          "convert_file_to_9", "convert_file_to_10", "set_alternative_rules", "convert_record_to_6",
          "convert_record_to_7", "convert_record_to_8", "convert_record_to_9", "convert_record_to_10",
          "set_output_size"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The global settings must stay hidden; this is their mangled C++ name. The next name carries
    // the decoration of 32-bit Windows stdcall and must be absent too.
    EXPECT_EQ(dlsym(library, "_ZN6morvet8settingsE"), nullptr);
    EXPECT_EQ(dlsym(library, "_convert_file_to_10@8"), nullptr);

    using InfoFn = int32_t (*)(char*);
    // The pointer is good only while the library is loaded, so the call has to come before
    // dlclose.
    auto info = reinterpret_cast<InfoFn>(dlsym(library, "vexGet_Morvet_dll_info"));
    char buffer[112] = {};
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info(buffer), 0);
    EXPECT_STREQ(buffer, "3.0.27");
    dlclose(library);
}

} // namespace
