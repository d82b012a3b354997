/*
 * Tests how the engine starts, refuses to start and shuts down, and how its exports turn failures
 * into result codes. Most tests write a metafile into a temporary folder, call KZ_Init on it, and
 * then compare the code, the recorded message boxes and the engine's own state. Two table-driven
 * suites cover the refusals, one by damaging the fixture's bytes and one through the separate
 * metafile writer. The engine's state is global to the process, so each test has to leave it
 * stopped, with no memory failure still armed.
 */
#include "EngineFrame.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileFixture.h"
#include "TempDir.h"

#include "Clock.h"
#include "MessageBox.h"

#include "MetafileBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>

using namespace ketrel;
using ketrel::test::MetafileFixture;

namespace {

class EngineFrameTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the metafile is closed while its temporary folder
    // still exists. The armed failure is cleared first so that it cannot reach the next test. The
    // result of KZ_Exit is ignored because a test may have ended with the engine already stopped.
    void TearDown() override
    {
        KZi_FailNthMemoryRequest(0);
        KZ_Exit();
    }

    std::string write(const MetafileFixture& m, const std::string& name = "edits.rmf")
    {
        std::string path = (dir / name).string();
        m.write(path);
        return path;
    }
    std::string writeBytes(const std::string& bytes, const std::string& name = "edits.rmf")
    {
        std::string path = (dir / name).string();
        quarnel::test::writeFile(path, bytes);
        return path;
    }

    quarnel::test::TempDir dir;
    // Records the boxes the engine asks for, so that tests can count them and read their titles
    // and texts.
    quarnel::ScriptedMessageBox boxes;
};

TEST_F(EngineFrameTest, StartsOnAWrittenMetafile)
{
    std::string path = write(MetafileFixture::standard(300));
    // Four characters and a terminator. The filler shows that the start really writes the buffer.
    char version[5] = "xxxx";
    EXPECT_EQ(KZ_Init(path.c_str(), version), 0);
    EXPECT_STREQ(version, "2.00");
    EXPECT_TRUE(KZi_IsStarted());
    EXPECT_TRUE(KZi_HasMetafile());
    EXPECT_EQ(KZi_FieldTableSize(), 300);
    EXPECT_TRUE(KZi_Tables().edse.present());
    EXPECT_TRUE(KZi_Tables().comp.present());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(EngineFrameTest, TakesVersion023AsTheCurrentOne)
{
    MetafileFixture m = MetafileFixture::standard();
    m.version = "0.23";
    std::string path = write(m);
    char version[5] = "";
    EXPECT_EQ(KZ_Init(path.c_str(), version), 0);
    EXPECT_STREQ(version, "2.00");
    // This start follows another with no KZ_Exit between them, which the engine has to accept.
    EXPECT_EQ(KZ_Init(path.c_str(), nullptr), 0) << "a null version buffer is not written";
}

TEST_F(EngineFrameTest, TheFieldTableHasAtLeastTwentyEntries)
{
    // Asks for 7 fields and gets the minimum of 20, while the 300 of the first test is kept as it
    // is.
    EXPECT_EQ(KZ_Init(write(MetafileFixture::standard(7)).c_str(), nullptr), 0);
    EXPECT_EQ(KZi_FieldTableSize(), 20);
}

TEST_F(EngineFrameTest, StartsWithoutAMetafileOnNone)
{
    // Starting without a metafile takes both arguments: the path, in either case, and NONE in the
    // version buffer. The buffer is input here and is left unchanged.
    char version[5] = "NONE";
    EXPECT_EQ(KZ_Init("none", version), 0);
    EXPECT_TRUE(KZi_IsStarted());
    EXPECT_FALSE(KZi_HasMetafile());
    EXPECT_FALSE(KZi_MetafileIsOpen());
    EXPECT_EQ(KZi_FieldTableSize(), 20);
    EXPECT_STREQ(version, "NONE");

    // A null second argument is not "NONE": the path is then a file name.
    EXPECT_EQ(KZ_Init("NONE", nullptr), KZ_ERR_OPEN_METAFILE);
}

TEST_F(EngineFrameTest, TakesTodayFromTheClock)
{
    // The time is built as local time. Noon keeps the date clear of midnight, and tm_isdst of -1
    // lets mktime decide about daylight saving. Months count from 0, so 4 is May, and the expected
    // number is 2031 * 10000 + 5 * 100 + 17 = 20310517.
    quarnel::FakeClock clock;
    std::tm t{};
    t.tm_year = 2031 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    clock.set(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    char none[5] = "NONE";
    ASSERT_EQ(KZ_Init("NONE", none), 0);
    EXPECT_EQ(KZi_Today(), 20310517);
}

// Each row doctors the standard metafile and names the code and the box text.
struct Doctored {
    const char* name;
    // May change the fixture before turning it into bytes, or damage the bytes afterwards, or do
    // both.
    std::function<std::string(MetafileFixture&)> doctor;  // the bytes to write
    int32_t code;
    const char* message;  // empty: not checked
};

std::string bytesOf(MetafileFixture& m)
{
    return m.bytes();
}

// Takes the bytes by value, so the caller's string is untouched. The position must lie inside the
// string, as operator[] does not check it.
std::string withByte(std::string b, size_t at, char value)
{
    b[at] = value;
    return b;
}

// The directory is a DBF table at offset 512. Cutting at 530 leaves 18 bytes of its header, and
// cutting at 512 + 300 + 56 = 868 ends the file among its rows. Offset 512 + 7 is the high byte of
// the little-endian row count, so 0x7F there claims more than two billion rows. Rows with an empty
// message check only the code and the box title.
const Doctored doctoredCases[] = {
    {"WrongVersion", [](MetafileFixture& m) { m.version = "2.01"; return bytesOf(m); }, 703,
     "Error: RMF Version is 2.01, Edits Engine is 2.00\n"},
    {"TooShortForAVersion", [](MetafileFixture&) { return std::string(30, 'x'); }, 703, ""},
    {"NoEditSets", [](MetafileFixture& m) { m.remove("_RE_EDSE.DBF"); return bytesOf(m); }, 704,
     "Couldn't open _RE_EDSE.DBF\n"},
    {"EmptyDirectory", [](MetafileFixture& m) { m.files.clear(); return bytesOf(m); }, 704, ""},
    {"LowerCaseNameInDirectory",
     [](MetafileFixture& m) { m.find("_RE_EDSE.DBF")->name = "_re_edse.dbf"; return bytesOf(m); }, 704, ""},
    {"NoBufferTable", [](MetafileFixture& m) { m.remove("_RE_BUFF.DBF"); return bytesOf(m); }, 705,
     "Couldn't open _RE_BUFF.DBF\n"},
    {"NoCompiledEdits", [](MetafileFixture& m) { m.remove("_RE_CEDI.DBF"); return bytesOf(m); }, 707,
     "Couldn't open _RE_CEDI.DBF\n"},
    {"NoDictionary", [](MetafileFixture& m) { m.remove("_RE_DDIC.DBF"); return bytesOf(m); }, 708,
     "Couldn't open _RE_DDIC.DBF\n"},
    {"NoMessages", [](MetafileFixture& m) { m.remove("_RE_ERMS.DBF"); return bytesOf(m); }, 709,
     "Couldn't open _RE_ERMS.DBF\n"},
    {"DirectoryWithoutMemo", [](MetafileFixture& m) { m.directoryKind = 0x03; return bytesOf(m); }, 712,
     "Error: RMF Corrupted. Ensure RMF copied in binary mode."},
    {"CutInTheDirectoryHeader", [](MetafileFixture& m) { return bytesOf(m).substr(0, 530); }, 712, ""},
    {"CutInTheDirectoryRows", [](MetafileFixture& m) { return bytesOf(m).substr(0, 512 + 300 + 56); }, 712, ""},
    {"RowCountBeyondTheFile",
     [](MetafileFixture& m) { return withByte(bytesOf(m), 512 + 7, '\x7F'); }, 712, ""},
    {"ImageBlockBeyondTheFile",
     [](MetafileFixture& m) {
         std::string b = bytesOf(m);
         size_t row = ketrel::test::kDirectoryAt + ketrel::test::directoryHeaderLength();
         // Ten characters replace ten, so nothing after them moves and only the block number of
         // the first row is wrong.
         b.replace(row + 26, 10, "    999999");
         return b;
     },
     712, ""},
    {"ImageLengthBeyondTheFile",
     [](MetafileFixture& m) {
         // The first block's length field: memo area start + block size + 4.
         std::string b = bytesOf(m);
         // Skips the directory's header and all its rows, and then the one byte that follows the
         // rows, to reach the memo area.
         size_t area = ketrel::test::kDirectoryAt + ketrel::test::directoryHeaderLength() +
                       ketrel::test::kDirectoryRow * m.files.size() + 1;
         // The length is stored with its high byte first, so 0x7F here makes it more than two
         // billion.
         b[area + m.directoryBlockSize + 4] = '\x7F';
         return b;
     },
     712, ""},
};

// Inheriting from the fixture gives every row its own temporary folder, box recorder and engine
// shutdown.
class DoctoredMetafileTest : public EngineFrameTest, public ::testing::WithParamInterface<Doctored> {};

// A refused start must show exactly one box, whose title carries the code, and must close the file
// again. For code 703 the title is "Longjmp back, value=703" and a line break.
TEST_P(DoctoredMetafileTest, FailsWithItsCodeAndShowsTheMessage)
{
    MetafileFixture m = MetafileFixture::standard();
    std::string path = writeBytes(GetParam().doctor(m));
    char version[5] = "zzzz";
    EXPECT_EQ(KZ_Init(path.c_str(), version), GetParam().code);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const quarnel::MessageBoxRequest& box = boxes.shown()[0];
    EXPECT_EQ(box.title.value_or(""), "Longjmp back, value=" + std::to_string(GetParam().code) + "\n");
    EXPECT_EQ(box.buttons, quarnel::MsgButtons::OKCancel);
    if (*GetParam().message) {
        EXPECT_EQ(box.text, GetParam().message);
    }
    if (GetParam().code == 703) {
        EXPECT_STREQ(version, "zzzz") << "the version buffer is written only after the check";
    }
    EXPECT_FALSE(KZi_MetafileIsOpen()) << "a refused metafile is not kept open";
}

INSTANTIATE_TEST_SUITE_P(Codes, DoctoredMetafileTest, ::testing::ValuesIn(doctoredCases),
                         [](const ::testing::TestParamInfo<Doctored>& info) { return info.param.name; });

TEST_F(EngineFrameTest, AMissingComponentTableIsNoFailure)
{
    MetafileFixture m = MetafileFixture::standard();
    // The component table is optional, while leaving out any of the other five engine tables ends
    // the start with a code of its own.
    m.remove("_RE_COMP.DBF");
    EXPECT_EQ(KZ_Init(write(m).c_str(), nullptr), 0);
    EXPECT_FALSE(KZi_Tables().comp.present());
}

TEST_F(EngineFrameTest, AMissingFileFailsWith710AndLeavesThePathAlone)
{
    std::string path = (dir / "missing.rmf").string();
    // A separate string to compare with, in case the start were to write through the pointer it is
    // given.
    std::string copy = path;
    EXPECT_EQ(KZ_Init(path.c_str(), nullptr), KZ_ERR_OPEN_METAFILE);
    EXPECT_EQ(path, copy);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Couldn't open metafile: " + path + "\n");
    EXPECT_EQ(KZi_ErrorText(), boxes.shown()[0].text);
}

TEST_F(EngineFrameTest, ExitReturnsToTheNotStartedStateAndANewStartWorks)
{
    std::string path = write(MetafileFixture::standard());
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    // Left allocated on purpose, so that the last check can show that its handle leads nowhere
    // after the next start.
    int32_t object = KZi_alloc(KZi_Class::InterfaceVariable, 9, false, 4);
    ASSERT_GT(object, 0);
    EXPECT_EQ(KZ_Exit(), 0);
    EXPECT_FALSE(KZi_IsStarted());
    EXPECT_FALSE(KZi_MetafileIsOpen());
    EXPECT_EQ(KZi_DirectoryCount(), 0);
    // A second exit finds nothing to stop and says so with a code, which is what lets TearDown
    // call it at any time.
    EXPECT_EQ(KZ_Exit(), KZ_NOT_INITIALISED);
    EXPECT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    EXPECT_EQ(KZi_Address(object), nullptr) << "nothing of the earlier start is left";
}

TEST_F(EngineFrameTest, ASecondStartForgetsTheFirst)
{
    // Two file names keep the second write away from the file that the engine still has open.
    // There is no KZ_Exit in between, so the second start alone must drop the first one's
    // directory, field table and objects.
    ASSERT_EQ(KZ_Init(write(MetafileFixture::standard(50), "a.rmf").c_str(), nullptr), 0);
    int32_t object = KZi_alloc(KZi_Class::Engine, 3, false, 4);
    MetafileFixture other = MetafileFixture::standard(70);
    other.remove("DATA.BIN");
    ASSERT_EQ(KZ_Init(write(other, "b.rmf").c_str(), nullptr), 0);
    EXPECT_EQ(KZi_FieldTableSize(), 70);
    KZi_DirEntry e;
    // DATA.BIN was removed from the second metafile only, so finding it would mean that the first
    // directory survived.
    EXPECT_FALSE(KZi_FindDirEntry("DATA.BIN", e));
    EXPECT_EQ(KZi_ClassOf(object), 0u);
}

// Every memory request of a start, refused in turn, ends the start with an
// out-of-memory code and a box, never with a crash or a half-open file.
TEST_F(EngineFrameTest, EveryRefusedMemoryRequestOfAStartIsReported)
{
    std::string path = write(MetafileFixture::standard());
    KZi_FailNthMemoryRequest(0);
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    // An undisturbed start tells how many requests there are, which bounds the loop. If it made 3,
    // the loop runs three starts, refusing request 1, then 2, then 3.
    int64_t requests = KZi_MemoryRequests();
    ASSERT_GT(requests, 0);
    for (int64_t n = 1; n <= requests; ++n) {
        // Forgets the box of the previous round, as the check below expects exactly one for this
        // start.
        boxes.clear();
        KZi_FailNthMemoryRequest(n);
        int32_t code = KZ_Init(path.c_str(), nullptr);
        EXPECT_TRUE((code >= 31000 && code < 33000)) << "request " << n << " gave " << code;
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_FALSE(KZi_MetafileIsOpen());
    }
    KZi_FailNthMemoryRequest(0);
    // After all the refusals a normal start must still work, so none of them may leave lasting
    // damage.
    EXPECT_EQ(KZ_Init(path.c_str(), nullptr), 0);
}

TEST_F(EngineFrameTest, TheDirectoryFailsWith31015WhenRefused)
{
    std::string path = write(MetafileFixture::standard());
    ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0);
    // The directory is the first object that the start itself allocates
    // after the table and the units' reset hooks.
    for (int64_t n = 1; n < 64; ++n) {
        KZi_FailNthMemoryRequest(n);
        if (KZ_Init(path.c_str(), nullptr) == 31015) {
            // rfind with position 0 tests for a prefix only, because the amount that follows can
            // vary.
            EXPECT_EQ(KZi_ErrorText().rfind("Failed: Out of memory (needed ", 0), 0u);
            return;
        }
    }
    FAIL() << "no start failed with 31015";
}

// The metafile writer and the engine agree on the container.
struct WrittenCase {
    const char* name;
    const char* version;
    const char* omitted;  // an engine table left out, or ""
    int32_t code;
};

const WrittenCase writtenCases[] = {
    {"Current", "2.00", "", 0},
    {"Version023", "0.23", "", 0},
    {"OtherVersion", "1.99", "", 703},
    {"NoComponents", "2.00", "_RE_COMP.DBF", 0},
    {"NoEditSets", "2.00", "_RE_EDSE.DBF", 704},
    {"NoBuffer", "2.00", "_RE_BUFF.DBF", 705},
    {"NoCompiledEdits", "2.00", "_RE_CEDI.DBF", 707},
    {"NoDictionary", "2.00", "_RE_DDIC.DBF", 708},
    {"NoMessages", "2.00", "_RE_ERMS.DBF", 709},
};

class WrittenMetafileTest : public EngineFrameTest, public ::testing::WithParamInterface<WrittenCase> {};

// Writes a small metafile with the shared writer instead of this suite's fixture, so the two sides
// of the format are checked against each other. One item, one layout that uses it and one message
// are enough for a start.
TEST_P(WrittenMetafileTest, StartsOrFailsAsTheContainerSays)
{
    namespace mf = quarnel::metafile;
    mf::MetafileOptions options;
    options.version = GetParam().version;
    // An empty name omits nothing.
    if (*GetParam().omitted)
        options.omitTables.push_back(GetParam().omitted);
    mf::MetafileBuilder writer(options);
    mf::DataItem item;
    item.localNum = 400;
    item.sName = item.lName = item.tName = "SITE";
    item.length = 4;
    item.type = "C";
    writer.addItem(item);
    mf::RecordLayout layout;
    layout.id = 3;
    layout.name = "LAYOUT1";
    layout.fields.push_back({400, "C", 1, 4, ' ', 0});
    writer.addLayout(layout);
    writer.addMessage(1, "Site is not valid");
    std::string path = (dir / "written.rmf").string();
    writer.write(path);

    char version[5] = "";
    EXPECT_EQ(KZ_Init(path.c_str(), version), GetParam().code) << KZi_ErrorText();
    if (GetParam().code == 0) {
        EXPECT_STREQ(version, "2.00");
        // The table must be there in every successful case except the one that left it out.
        EXPECT_EQ(KZi_Tables().comp.present(), std::string(GetParam().omitted) != "_RE_COMP.DBF");
        std::string row;
        // Fixed rows count from 0, so this is the only item added, read back through the engine's
        // own decoder.
        EXPECT_EQ(KZi_ReadFixedRow(KZi_FixedTable::Dictionary, 0, row), true);
        EXPECT_EQ(KZi_DecodeDictionaryRow(row).sName, "SITE");
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, WrittenMetafileTest, ::testing::ValuesIn(writtenCases),
                         [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.name; });

TEST(ExportWrapperTest, TurnsFailuresIntoResultsAsTheExportAsks)
{
    // The wrappers refuse to run anything on a stopped engine, so it is started first, without a
    // metafile. This test has no fixture and therefore calls KZ_Exit itself.
    char none[5] = "NONE";
    ASSERT_EQ(KZ_Init("NONE", none), 0);
    // The return type is spelled out because the body has no return statement from which it could
    // be deduced.
    auto failing = [] () -> int32_t { KZi_Fail(307); };
    // The same failure 307 comes back as 307, -307 or -1, depending on the wrapper and its mode.
    EXPECT_EQ(KZi_Guarded(failing), 307);
    EXPECT_EQ(KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnNegated, failing), -307);
    EXPECT_EQ(KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnMinusOne, failing), -1);
    EXPECT_EQ(KZi_Guarded([]() -> int32_t { throw std::bad_alloc(); }), KZ_ERR_NO_MEMORY);
    EXPECT_EQ(KZi_Guarded([]() -> int32_t { throw std::logic_error("x"); }), -1);
    EXPECT_EQ(KZi_GuardedPointer([]() -> char* { KZi_Fail(1); }), nullptr);

    // A routine that answers a code leaves no failure point behind.
    int32_t code = KZi_Guarded([] {
        EXPECT_EQ(KZi_Catch([]() -> int32_t { KZi_Fail(1001, "inner\n"); }), 1001);
        KZi_Fail(602);
        return 0;
    });
    EXPECT_EQ(code, 602);
    EXPECT_EQ(KZi_ErrorText(), "inner\n") << "a failure without a message keeps the last one";

    KZ_Exit();
    // The engine is stopped now, so the answer is the not-started code and not the 307 that the
    // routine would raise.
    EXPECT_EQ(KZi_Guarded(failing), KZ_NOT_INITIALISED);
    EXPECT_EQ(KZi_GuardedNeg(failing), KZ_NOT_INITIALISED_NEG);
}

// The size includes the terminator: size 4 stores "abc" and a NUL and leaves the fifth byte alone,
// and size 1 stores only the NUL. With size 0 or a null buffer nothing is written.
TEST(CopyOutTest, CutsToTheBufferAndAlwaysTerminates)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    KZi_CopyOut(buffer, 4, "abcdef");
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    KZi_CopyOut(buffer, 8, "ab");
    EXPECT_STREQ(buffer, "ab");
    KZi_CopyOut(buffer, 1, "ab");
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    KZi_CopyOut(buffer, 0, "ab");
    EXPECT_EQ(buffer[0], 'q');
    KZi_CopyOut(nullptr, 8, "ab");
}

} // namespace
