// The bundle engine on an installation: examination, registration, filing,
// abstract registration and stamping, events, transfer and release.

#include "AbstractStamp.h"
#include "BundleFixture.h"
#include "Clock.h"
#include "ComError.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "ModGlobal.h"
#include "InProcessTables.h"
#include "ReleaseFile.h"
#include "SqlStatement.h"
#include "StoreRows.h"

#include <zip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel::test {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The first three demo records.
std::vector<std::string> threeRecords()
{
    // Returns a copy, so a test can change its records without touching the shared demo list.
    return {BundleInstallation::records().begin(), BundleInstallation::records().begin() + 3};
}

// Reads only the first column of each row, which is why the queries below join several values into
// one with ||. Rows keep the order the query gives, so a test expecting several rows in a fixed
// order needs an ORDER BY.
std::vector<std::string> column(Connection& c, const std::string& sql, const std::vector<Variant>& params = {})
{
    std::vector<std::string> out;
    SqlStatement st(c, sql, params);
    while (st.step())
        out.push_back(st.column(0).concatText());
    return out;
}

// Keeps what the engine reports and can also fail on purpose, which lets a test stop a
// registration between two batches.
class RecordingProgress : public RegistrationProgress {
public:
    void show(const BundleInformation& i) override
    {
        info = i;
        calls.push_back("show");
    }
    void setStatus(const std::string& text, int32_t percent) override
    {
        status = text;
        percents.push_back(percent);
        // 0 means no stop. With 2, the first call lowers it to 1 and the second to 0, which
        // throws; the text and the percentage of that second call are already recorded by then.
        if (stopAfter > 0 && --stopAfter == 0)
            throw std::runtime_error("stopped");
    }
    void finish() override { calls.push_back("finish"); }

    BundleInformation info;
    std::string status;
    std::vector<int32_t> percents;
    std::vector<std::string> calls;
    int stopAfter = 0;
};

class BundleEngineOn : public ::testing::Test {
protected:
    explicit BundleEngineOn(DbProvider tracking = DbProvider::SQLite) : inst(tracking) {}
    // Declared before boxes, so the installation stands before boxes is created and is taken down
    // after boxes is gone.
    BundleInstallation inst;
    ScriptedMessageBox boxes;
    QuarnEngine& engine() { return inst.engine(); }
    Connection& track() { return *inst.track; }
    Connection& inProcess() { return *inst.inProcess; }
};

// The engine with its tracking database in an SQLite file and on the server.
class BundleEngine : public BundleEngineOn, public ::testing::WithParamInterface<DbProvider> {
protected:
    BundleEngine() : BundleEngineOn(GetParam()) {}
};

std::string providerLabel(const ::testing::TestParamInfo<DbProvider>& info) { return providerName(info.param); }

} // namespace

// ---------------------------------------------------------------- description

TEST(EngineProcessState, IsSharedByTheEnginesAliveTogetherAndGoesWithTheLast)
{
    // Neither object is opened or filled, because only identity and reference count are looked at.
    auto store = Connection::create();
    auto layout = std::make_shared<NAACCRLayout>();
    {
        QuarnEngine first;
        first.setInProcessDB(store);
        first.setRecordLayout(layout);
        first.setUser("ONE");
        QuarnEngine second;
        // The second engine was given nothing, so what it returns can only come from the state it
        // shares with the first.
        EXPECT_EQ(second.InProcessDB(), store);
        EXPECT_EQ(second.RecordLayout(), layout);
        EXPECT_EQ(second.User(), "");   // plain settings belong to each object
        second.setEditDB(store);
        EXPECT_EQ(first.EditDB(), store);
    }
    // Nothing holds the program's objects once the last engine is gone, and
    // the module helpers have no connection to work on.
    EXPECT_EQ(store.use_count(), 1);
    EXPECT_EQ(layout.use_count(), 1);
    EXPECT_EQ(LockTable("AbsRefID"), 0);
    QuarnEngine later;
    EXPECT_EQ(later.InProcessDB(), nullptr);
    EXPECT_EQ(later.EditDB(), nullptr);
    EXPECT_EQ(later.RecordLayout(), nullptr);
}

TEST(BundleDescription, ReceivedDateIsAlwaysEightCharacters)
{
    clsBundle b;
    // An unset date is eight zero bytes rather than blanks. Stamping turns them into blanks, as a
    // test further down checks.
    EXPECT_EQ(b.ReceivedDate(), std::string(8, '\0'));
    b.setReceivedDate("1201202");
    // Seven characters are filled up with a blank, and ten are cut to eight below, so the date
    // fits its eight columns whatever was passed in.
    EXPECT_EQ(b.ReceivedDate(), "1201202 ");
    b.setReceivedDate("12012026xyz");
    EXPECT_EQ(b.ReceivedDate(), "12012026");
}

TEST_P(BundleEngine, GetBundleGivesSeparateDescriptionsAndCreateBundleAlwaysTheSameOne)
{
    auto first = engine().CreateBundle(inst.writeBundle("a.txt", threeRecords(), true).string());
    auto second = engine().CreateBundle(inst.writeBundle("b.txt", threeRecords(), false).string());
    // The engine refills one shared description. After the second call, the pointer kept from the
    // first describes b.txt, so a test must read what it needs before it calls CreateBundle again.
    EXPECT_EQ(first, second);
    auto other = engine().GetBundle();
    EXPECT_NE(other, first);
    EXPECT_NE(other, engine().GetBundle());
    // Changing a description from GetBundle must not reach the engine's current bundle; 77 is just
    // a number that bundle does not have.
    other->setBundleId(77);
    EXPECT_NE(first->BundleId(), 77);
}

// ---------------------------------------------------------------- examination

struct ExamCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* label;
    // A function rather than a string, so the demo records are read when the test runs. GoogleTest
    // evaluates the case list while it registers tests, before any of them starts.
    std::function<std::string()> bytes;
    int16_t status;
    const char* reason;
    // Compared only when the status is 0; for the rejected cases the 0 in the list is a filler.
    int32_t abstracts;
    const char* recordType;
};

// Runs on SQLite only, because BundleEngineOn is built with its default provider.
class Examination : public BundleEngineOn, public ::testing::WithParamInterface<ExamCase> {};

// Joins the first n demo records, each cut to `length` and followed by `end`. joined(3, "\r\n",
// 5966) gives three lines of 5968 bytes, and n may not exceed the number of demo records.
std::string joined(int n, const char* end, size_t length = 6694)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += BundleInstallation::records()[static_cast<size_t>(i)].substr(0, length) + end;
    return out;
}

TEST_P(Examination, GivesStatusReasonAndCount)
{
    const ExamCase& c = GetParam();
    auto b = engine().CreateBundle(inst.writeBytes("bundle.txt", c.bytes()).string());
    EXPECT_EQ(b->Status(), c.status);
    EXPECT_EQ(engine().FailureReason(), c.reason);
    if (c.status == 0) {
        EXPECT_EQ(b->NumberOfAbstracts(), c.abstracts);
    }
    EXPECT_EQ(b->RecordType(), c.recordType);
    EXPECT_TRUE(boxes.shown().empty());
}

// Most rejections rest on the file size. Five records make 5 * 6696 = 33480 bytes with line ends
// and 33470 without; one byte more divides by neither length. The cut file has 20088 - 100 = 19988
// bytes, short of three whole lines. Below 1021 bytes the type is reported as Unknown, while
// IncidenceType, with 1946 bytes, is long enough to be refused for its type instead.
INSTANTIATE_TEST_SUITE_P(
    Bundles, Examination,
    ::testing::Values(
        ExamCase{"WithLineEnds", [] { return joined(5, "\r\n"); }, 0, "", 5, "A"},
        ExamCase{"WithoutLineEnds", [] { return joined(5, ""); }, 0, "", 5, "A"},
        ExamCase{"OneByteMore", [] { return joined(5, "") + " "; }, -1, "size", 0, "A"},
        ExamCase{"TruncatedLastRecord", [] { return joined(3, "\r\n").substr(0, 3 * 6696 - 100); }, -1, "size", 0,
                 "A"},
        ExamCase{"WrongRecordLength", [] { return joined(3, "\r\n", 5966); }, -1, "size", 0, "A"},
        ExamCase{"EmptyFile", [] { return std::string(); }, -1, "size", 0, "Unknown"},
        ExamCase{"Under1021Bytes", [] { return std::string(1020, 'A'); }, -1, "size", 0, "Unknown"},
        ExamCase{"LowerCaseType", [] { return "a" + joined(2, "").substr(1); }, 0, "", 2, "A"},
        ExamCase{"IncidenceType", [] { return "I" + joined(1, "").substr(1, 1945); }, -1, "|recordtype", 0, "I"},
        ExamCase{"BinaryJunk",
                 [] {
                     std::string s(20000, '\0');
                     // Runs through all 251 values from 0 to 250 in a fixed, scattered order, so
                     // zero bytes and line end characters occur early and each run sees the same
                     // junk.
                     for (size_t i = 0; i < s.size(); ++i)
                         s[i] = static_cast<char>((i * 7919 + 13) % 251);
                     // Sets the byte in the record type column, which the engine is expected to
                     // report back unchanged.
                     s[0] = '\x9c';
                     return s;
                 },
                 -1, "|recordtype", 0, "\x9c"}),
    [](const auto& info) { return info.param.label; });

TEST_P(BundleEngine, SmallFileIsRejectedForItsSizeAfterAnAcceptedOne)
{
    // The good file comes first because CreateBundle reuses its description: the count of 3 and
    // the source read from it must not survive into the small file's result.
    EXPECT_EQ(engine().CreateBundle(inst.writeBundle("good.txt", threeRecords(), true).string())->Status(), 0);
    auto b = engine().CreateBundle(inst.writeBytes("small.txt", "A").string());
    EXPECT_EQ(b->Status(), -1);
    EXPECT_EQ(engine().FailureReason(), "size");
    EXPECT_EQ(b->NumberOfAbstracts(), 0);
    EXPECT_EQ(b->Source(), "Unknown");
}

TEST_P(BundleEngine, LineEndIsFoundOnlyInTheFirst7000Bytes)
{
    std::string late = joined(2, "");
    // The text is 13388 bytes long, so this byte lies 306 bytes into the second record and is the
    // first one outside the range searched.
    late[7000] = '\r';   // byte 7001
    auto b = engine().CreateBundle(inst.writeBytes("late.txt", late).string());
    EXPECT_FALSE(b->crlf());

    std::string early = joined(2, "");
    // A single CR without LF, in the middle of the first record, is enough to be taken as a line
    // end.
    early[9] = '\r';   // byte 10
    b = engine().CreateBundle(inst.writeBytes("early.txt", early).string());
    EXPECT_TRUE(b->crlf());
    EXPECT_EQ(b->Version(), "");
}

TEST_P(BundleEngine, MissingFileShowsTheErrorBoxAndKeepsTheName)
{
    // An accepted bundle first, so that the -1 below cannot be a leftover from a fresh description
    // and status 0 has to be replaced.
    ASSERT_EQ(engine().CreateBundle(inst.writeBundle("good.txt", threeRecords(), true).string())->Status(), 0);
    auto b = engine().CreateBundle((inst.folder("Raw") / "none.txt").string());
    EXPECT_EQ(b->name(), (inst.folder("Raw") / "none.txt").string());
    EXPECT_EQ(b->Status(), -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Error Message from ModuleclsBundle");
    EXPECT_THAT(boxes.shown()[0].text,
                HasSubstr("(Selected file does not exist / Error in reading the selected file.)"));
}

// ---------------------------------------------------------------- bundle ids

TEST_P(BundleEngine, RegisterBundleTakesTheNextIdAndWritesOneRow)
{
    // The counter holds the id to be given next: the bundle gets 1234 and 1235 is left behind.
    track().execute("UPDATE BundleID SET BundleId = 1234, Locked = 'N'");
    auto b = engine().CreateBundle(inst.writeBundle("x.txt", threeRecords(), true).string());
    ASSERT_TRUE(engine().RegisterBundle("DEM", "DEMO-HOSP-02", "late"));
    // RegisterBundle writes the id into the description that CreateBundle returned, so no new
    // lookup is needed.
    EXPECT_EQ(b->BundleId(), 1234);
    EXPECT_EQ(inst.count(track(), "SELECT BundleId FROM BundleID"), 1235);
    // The file name is stored without its folder, and Source_Code stays empty because no call here
    // supplies one.
    EXPECT_THAT(column(track(), "SELECT FileName || '|' || Abstractor || '|' || Disposition || '|' || "
                                "UserSource_Code || '|' || comment || '|' || Source_Code FROM Bundle_Registration"),
                ElementsAre("x.txt|DEM|Selected|DEMO-HOSP-02|late|"));
}

// A file's name is bytes on disk (UTF-8); the tracking database keeps it as
// UTF-8 text once, which other tools and reports read as the name.
TEST_P(BundleEngine, TheFileNameIsStoredOnceAsUtf8)
{
    // Three letters take two bytes each, so the name has 21 characters in 24 bytes. The quotes
    // also show that the name reaches the SQL as a value and does not break the statement.
    const std::string name = "B\xc3\xbcndel \"\xc3\x84\" 'x' n\xc3\xa9.TXT";   // Bündel "Ä" 'x' né.TXT
    engine().CreateBundle(inst.writeBundle(name, threeRecords(), true).string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    // The database itself turns the stored bytes into hex, because text read through this
    // connection may be converted on the way and would hide a wrong encoding.
    const std::string storedHex =
        GetParam() == DbProvider::PostgreSQL
            ? "SELECT upper(encode(convert_to(FileName, 'UTF8'), 'hex')) FROM Bundle_Registration"
            : "SELECT hex(FileName) FROM Bundle_Registration";
    std::string nameHex;
    for (unsigned char c : name) {
        static const char digits[] = "0123456789ABCDEF";
        // High half of the byte first, so 0xC3 becomes C3, in capitals as both queries give it.
        nameHex += digits[c >> 4];
        nameHex += digits[c & 15];
    }
    EXPECT_THAT(column(track(), storedHex), ElementsAre(nameHex));
    // Encoding the name a second time would turn each of the six non-ASCII bytes into a character
    // of its own and give 24.
    EXPECT_THAT(column(track(), "SELECT length(FileName) FROM Bundle_Registration"), ElementsAre("21"));
}

TEST_P(BundleEngine, StaleLockFlagOfADeadWorkstationNeverBlocks)
{
    // The flag is left as a crashed program would leave it. Registration goes ahead all the same
    // and writes N, so the row does not stay marked.
    track().execute("UPDATE BundleID SET Locked = 'Y'");
    engine().CreateBundle(inst.writeBundle("x.txt", threeRecords(), true).string());
    EXPECT_TRUE(engine().RegisterBundle("DEM"));
    EXPECT_EQ(column(track(), "SELECT Locked FROM BundleID"), std::vector<std::string>{"N"});
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_P(BundleEngine, BundleIdsStopAtSevenDigits)
{
    // The largest number that fits the seven digits in names such as A0001234.BUN.
    track().execute("UPDATE BundleID SET BundleId = 9999999");
    auto b = engine().CreateBundle(inst.writeBundle("x.txt", threeRecords(), true).string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    EXPECT_EQ(b->BundleId(), 9999999);
    // The refused call leaves the description's id and the single registered row as they were and
    // shows one box.
    EXPECT_FALSE(engine().RegisterBundle("DEM"));
    EXPECT_EQ(b->BundleId(), 9999999);
    EXPECT_EQ(bundleRows(track()), 1);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_P(BundleEngine, LockAndUnlockTableSetTheFlag)
{
    // An empty flag counts as unlocked, just as N does.
    track().execute("UPDATE AbsRefID SET Locked = ''");
    EXPECT_EQ(LockTable("AbsRefID"), 1);
    // 0 tells the caller that the table is already locked. Unlocking below gives 1 even when
    // repeated, and a table that does not exist gives 0.
    EXPECT_EQ(LockTable("AbsRefID"), 0);
    EXPECT_EQ(column(track(), "SELECT Locked FROM AbsRefID"), std::vector<std::string>{"Y"});
    EXPECT_EQ(UnlockTable("AbsRefID"), 1);
    EXPECT_EQ(UnlockTable("AbsRefID"), 1);
    EXPECT_EQ(column(track(), "SELECT Locked FROM AbsRefID"), std::vector<std::string>{"N"});
    EXPECT_EQ(LockTable("NoSuchTable"), 0);
}

TEST_P(BundleEngine, RegistrationThatFailsWritesNothingAndSaysSo)
{
    // Makes the write of the row fail while the counter table still works.
    track().execute("DROP TABLE Bundle_Registration");
    auto b = engine().CreateBundle(inst.writeBundle("x.txt", threeRecords(), true).string());
    // A recognisable id, to show that a failed registration does not put a new one into the
    // description.
    b->setBundleId(5);
    EXPECT_FALSE(engine().RegisterBundle("DEM"));
    EXPECT_EQ(b->BundleId(), 5);
    // The counter still stands at 1, so a registration that fails uses up no id.
    EXPECT_EQ(inst.count(track(), "SELECT BundleId FROM BundleID"), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("(Error in Database reading while getting the latest BundleId.)"));
}

// ---------------------------------------------------------------- filing

TEST_P(BundleEngine, AcceptedBundleLeavesTheAcceptedCopyAndOneZipMember)
{
    track().execute("UPDATE BundleID SET BundleId = 1234");
    const fs::path converted = inst.writeBundle("B1.TXT", threeRecords(), true);
    // Read before filing, because takeIn removes the converted file.
    const std::string original = readFile(converted);
    auto b = inst.takeIn(converted);

    const fs::path accepted = inst.folder("Accepted") / "A0001234.BUN";
    // After filing, the description names the accepted copy, so later reads go there and not to
    // the raw folder.
    EXPECT_EQ(b->name(), accepted.string());
    std::string expected = original;
    // Each CR LF becomes two blanks, so the copy keeps its length and each record its place. The
    // first pair stands at 6694, and the next one follows 6696 bytes later.
    for (size_t at = 6694; at < expected.size(); at += 6696)
        expected.replace(at, 2, "  ");
    EXPECT_EQ(readFile(accepted), expected);
    EXPECT_FALSE(fs::exists(converted));

    std::vector<std::string> archive;
    for (const auto& e : fs::directory_iterator(inst.folder("Archive")))
        archive.push_back(e.path().filename().string());
    // The list must hold this one name, which also rules out a leftover part file from the
    // packing.
    EXPECT_THAT(archive, ElementsAre("Z0001234.BUN"));
    EXPECT_TRUE(fs::is_empty(inst.folder("Raw/temp")));

    int error = 0;
    zip_t* z = zip_open((inst.folder("Archive") / "Z0001234.BUN").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_STREQ(zip_get_name(z, 0, 0), "B1.TXT");
    // Given the full size beforehand, since zip_fread writes into the buffer and does not enlarge
    // it.
    std::string member(original.size(), '\0');
    zip_file_t* f = zip_fopen_index(z, 0, 0);
    EXPECT_EQ(zip_fread(f, member.data(), member.size()), static_cast<zip_int64_t>(original.size()));
    zip_fclose(f);
    zip_close(z);
    EXPECT_EQ(member, original);
}

TEST_P(BundleEngine, AcceptedCopyWithoutLineEndsIsByteIdentical)
{
    const fs::path converted = inst.writeBundle("plain.txt", threeRecords(), false);
    const std::string original = readFile(converted);
    auto b = inst.takeIn(converted);
    // There are no line ends to blank, so filing has nothing to change in the copy.
    EXPECT_EQ(readFile(b->name()), original);
}

TEST_P(BundleEngine, RejectedBundleIsOnlyCopied)
{
    const fs::path converted = inst.writeBytes("bad.txt", std::string(3000, 'X'));
    // The bundle is not registered first: the rejected copy keeps the file's own name, so no id is
    // needed.
    engine().CreateBundle(converted.string());
    EXPECT_TRUE(engine().DisposeBundle("Rejected"));
    EXPECT_EQ(readFile(inst.folder("RejectedBundles") / "bad.txt"), std::string(3000, 'X'));
    EXPECT_TRUE(fs::exists(converted));

    // The description still has its rejected status, so filing it as accepted is refused with one
    // box and the file stays where it was.
    EXPECT_FALSE(engine().DisposeBundle("Selected"));
    EXPECT_TRUE(fs::exists(converted));
    EXPECT_TRUE(fs::is_empty(inst.folder("Accepted")));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_P(BundleEngine, FilingNeverOverwritesAnotherBundlesAcceptedCopy)
{
    const fs::path converted = inst.writeBundle("x.txt", threeRecords(), true);
    auto b = engine().CreateBundle(converted.string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    // The bundle got id 1 from the fresh counter, so this is the name its accepted copy needs.
    writeFile(inst.folder("Accepted") / "A0000001.BUN", "older bundle");
    EXPECT_FALSE(engine().DisposeBundle("Selected"));
    EXPECT_EQ(readFile(inst.folder("Accepted") / "A0000001.BUN"), "older bundle");
    EXPECT_TRUE(fs::exists(converted));
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The reason stands apart from the title and the number.
    EXPECT_THAT(boxes.shown()[0].text, ::testing::MatchesRegex("Dispose Bundle: .*A0000001.BUN.* [0-9]+"));
}

// The archive is packed beside the accepted copy: when the copy cannot be
// written, no archive is left behind to stop the bundle being filed again.
TEST_P(BundleEngine, AnAcceptedCopyThatFailsLeavesNoArchiveAndTheBundleCanBeFiledAgain)
{
    const fs::path converted = inst.writeBundle("again.txt", threeRecords(), true);
    engine().CreateBundle(converted.string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    // With the folder gone, the accepted copy cannot be written, although the archive could be.
    fs::remove_all(inst.folder("Accepted"));
    EXPECT_FALSE(engine().DisposeBundle("Selected"));
    EXPECT_TRUE(fs::exists(converted));
    EXPECT_TRUE(fs::is_empty(inst.folder("Archive")));
    EXPECT_EQ(boxes.shown().size(), 1u);

    fs::create_directories(inst.folder("Accepted"));
    // The bundle is not registered again. It keeps id 1, so the second attempt needs the same two
    // names, and a leftover archive would stand in its way.
    EXPECT_TRUE(engine().DisposeBundle("Selected"));
    EXPECT_TRUE(fs::exists(inst.folder("Accepted") / "A0000001.BUN"));
    EXPECT_TRUE(fs::exists(inst.folder("Archive") / "Z0000001.BUN"));
    EXPECT_FALSE(fs::exists(converted));
}

TEST_P(BundleEngine, ZipFailureKeepsACopyOfTheBundleAndSaysSo)
{
    const fs::path converted = inst.writeBundle("kept.txt", threeRecords(), true);
    const std::string original = readFile(converted);
    engine().CreateBundle(converted.string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    // A folder where the archive is written first makes the zip fail.
    fs::create_directories(inst.folder("Archive") / ".Z0000001.BUN.part/x");
    // Filing counts as done although the zip failed, because a plain copy now stands in the
    // archive folder under the bundle's own name, and the box tells the user so.
    EXPECT_TRUE(engine().DisposeBundle("Selected"));
    EXPECT_FALSE(fs::exists(inst.folder("Archive") / "Z0000001.BUN"));
    EXPECT_EQ(readFile(inst.folder("Archive") / "kept.txt"), original);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("kept.txt"));
}

// Another account of the installation's group may put a link in place of a
// folder the engine files into, at any moment: the engine reaches each
// through the installation's folder with no link followed, refuses the
// folder by its name, and reads the accepted copy where it filed it, even
// once the folder's name leads elsewhere.
TEST_P(BundleEngine, AFolderALinkPutInPlaceOfLeadsToIsNeitherFiledIntoNorReadFrom)
{
    // The fixture does not set this folder, so the test names it here as the place the engine's
    // folders are reached from.
    engine().setInstallationFolder(inst.root().string());
    TempDir elsewhere;
    // Carries the name the accepted copy would get, so reading or writing through the link would
    // show up in its content.
    writeFile(elsewhere / "A0000001.BUN", "elsewhere");
    // Moves the real folder aside and gives its name to a link, so a path built from the name
    // leads to `elsewhere`.
    const auto linkInPlaceOf = [&](const std::string& name) {
        fs::rename(inst.folder(name), inst.folder(name + ".real"));
        fs::create_directory_symlink(elsewhere.path(), inst.folder(name));
    };
    const auto putBack = [&](const std::string& name) {
        // Removes the link itself and not the folder it points to; only then is the name free for
        // the real folder.
        fs::remove(inst.folder(name));
        fs::rename(inst.folder(name + ".real"), inst.folder(name));
    };
    const fs::path converted = inst.writeBundle("x.txt", threeRecords(), true);
    auto b = engine().CreateBundle(converted.string());
    ASSERT_TRUE(engine().RegisterBundle("DEM"));
    for (const char* name : {"Accepted", "Archive"}) {
        SCOPED_TRACE(name);
        // Each round expects exactly one box, so those of the round before must go first.
        boxes.clear();
        linkInPlaceOf(name);
        EXPECT_FALSE(engine().DisposeBundle("Selected"));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_THAT(boxes.shown()[0].text,
                    ::testing::StartsWith("Dispose Bundle: The " + std::string(name == std::string("Accepted")
                                                                                   ? "accepted bundle folder "
                                                                                   : "bundle archive folder ") +
                                          inst.folder(name).string() + " is not used: " + inst.folder(name).string() +
                                          " is a symbolic link to " + elsewhere.path().string()));
        // Listing the folder and reading its file back shows both that nothing was added there and
        // that nothing was overwritten.
        EXPECT_EQ(folderEntries(elsewhere.path()), std::vector<std::string>{"A0000001.BUN"});
        EXPECT_EQ(readFile(elsewhere / "A0000001.BUN"), "elsewhere");
        EXPECT_TRUE(fs::exists(converted));
        putBack(name);
    }
    // With both folders in place again, the same registered bundle is filed without a new
    // registration, so the refusals left it usable.
    ASSERT_TRUE(engine().DisposeBundle("Selected"));
    EXPECT_EQ(b->name(), (inst.folder("Accepted") / "A0000001.BUN").string());
    // Filed, then the folder's name given to a link: the abstracts are
    // those of the copy filed.
    linkInPlaceOf("Accepted");
    EXPECT_TRUE(engine().RegisterAbstracts(true));
    // Three abstracts can only come from the filed copy, because the file reached through the link
    // holds just the word written above.
    EXPECT_EQ(inProcessRows(inProcess()), 3);
    EXPECT_EQ(engine().getAbstract(1).substr(0, 100), threeRecords()[0].substr(0, 100));
    EXPECT_EQ(readFile(elsewhere / "A0000001.BUN"), "elsewhere");

    boxes.clear();
    engine().CreateBundle(inst.writeBytes("bad.txt", std::string(3000, 'X')).string());
    // Accepted still leads elsewhere at this point, so `elsewhere` stands behind two names and
    // must still hold its one file.
    linkInPlaceOf("RejectedBundles");
    EXPECT_FALSE(engine().DisposeBundle("Rejected"));
    EXPECT_EQ(folderEntries(elsewhere.path()), std::vector<std::string>{"A0000001.BUN"});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("The rejected bundle folder " + inst.folder("RejectedBundles").string() +
                                                 " is not used: "));
}

// ---------------------------------------------------------------- stamping

// Every byte value at every place of a word, among clean text: only bytes
// below 32 and from 127 up become blanks.
TEST(Stamping, ControlBytesBecomeBlanksWhereverTheyStand)
{
    // 256 values at 19 places. Nineteen bytes are two groups of eight and three left over, so each
    // value is tried in whole groups and in the remainder.
    for (int value = 0; value < 256; ++value)
        for (size_t at = 0; at < 19; ++at) {
            std::string record(19, 'A');
            record[at] = static_cast<char>(value);
            std::string expected = record;
            if (value < 32 || value >= 127)
                expected[at] = ' ';
            stamp::blankControlBytes(record);
            ASSERT_EQ(record, expected) << "byte " << value << " at " << at;
        }
    // The digits are a separate literal because a hex escape takes in all hex digits that follow:
    // "\xff0" would be read as one escape.
    std::string mixed = std::string("\x1f\x20\x7e\x7f\x80\xff") + "0123456789" + "\t";
    stamp::blankControlBytes(mixed);
    // 1F, 7F, 80, FF and the tab each become a blank, while 20 and 7E, the two ends of the range
    // kept, stay.
    EXPECT_EQ(mixed, "  ~   0123456789 ");
}

TEST(Stamping, UnusualFollowUpTakesTheBitsZeroPadded)
{
    struct Case {
        const char* before;
        int16_t flag;
        const char* after;
    };
    // Each pair is a starting column counted from 1 and a length, so column 10 is index 9 in the
    // checks below.
    const stamp::StampPlaces places{{10, 8}, {20, 8}, {30, 2}};
    // The flag is combined with the number already there bit by bit: 01 with 4 gives 05. Blanks
    // count as 0, and "4 " is read as 4, so with 1 it also gives 05.
    for (const Case& c : {Case{"00", 4, "04"}, Case{"  ", 0, "00"}, Case{"01", 4, "05"}, Case{"4 ", 1, "05"}}) {
        std::string record(6694, ' ');
        record.replace(29, 2, c.before);
        stamp::stampAbstract(record, 5000, "12012026", "12142026", c.flag, places);
        EXPECT_EQ(record.substr(29, 2), c.after) << c.before << " | " << c.flag;
        // The reference number fills columns 5955 to 5964, left-aligned with blanks behind it.
        EXPECT_EQ(record.substr(5954, 10), "5000      ");
        EXPECT_EQ(record.substr(9, 8), "12012026");
        EXPECT_EQ(record.substr(19, 8), "12142026");
    }
    std::string unset(6694, ' ');
    stamp::stampAbstract(unset, 1, std::string(8, '\0'), "12142026", 0, places);
    // A received date that was not set arrives as eight zero bytes and must not reach the record
    // as such.
    EXPECT_EQ(unset.substr(9, 8), "        ");
    // 2644 characters end well before column 5955, so there is no room for the reference number
    // and stamping throws.
    std::string shortRecord(2644, ' ');
    EXPECT_THROW(stamp::stampAbstract(shortRecord, 1, "12012026", "12142026", 0, places), std::runtime_error);
}

TEST(Stamping, RegistrationDatesAreCalendarDatesOrNothing)
{
    // Month, day and year without separators are turned into year-month-day.
    EXPECT_EQ(stamp::registrationDate("01021950"), "1950-01-02");
    // 2000 is a leap year because it divides by 400. 1900 is not, so the same day is refused in
    // the list below.
    EXPECT_EQ(stamp::registrationDate("02292000"), "2000-02-29");
    // Empty, blank, month 99, 30 February, 29 February 1900, too short, and a letter in the year:
    // each gives an empty text instead of an error.
    for (const char* none : {"", "        ", "99991950", "02301950", "02291900", "1950", "0102195x"})
        EXPECT_EQ(stamp::registrationDate(none), "") << none;
    // The text ends at the zero byte, so X is dropped, and the blanks on both sides are trimmed.
    EXPECT_EQ(stamp::registrationText(std::string("  SMITH ") + '\0' + "X"), "SMITH");
}

// ---------------------------------------------------------------- abstract registration

TEST_P(BundleEngine, RegisterAbstractsRegistersStampsAndTransfersEveryAbstract)
{
    // Starting away from 1 keeps reference numbers apart from the bundle id, which is 1 here.
    // Three abstracts take 5000 to 5002 and leave 5003.
    track().execute("UPDATE AbsRefID SET AbsRefID = 5000");
    std::vector<std::string> recs = threeRecords();
    const NAACCRLayout& l = *inst.layout;
    const int16_t birth = l.FieldIndex("BirthDate");
    // FieldStart counts columns from 1 and std::string from 0, hence the - 1 here and in the other
    // field positions.
    recs[0].replace(static_cast<size_t>(l.FieldStart(birth) - 1), 8, "01021950");
    // A blank date must come out as no date of birth; COALESCE in the query below makes a missing
    // one readable as empty text.
    recs[1].replace(static_cast<size_t>(l.FieldStart(birth) - 1), 8, "        ");
    // A control byte, which is expected back as a blank in the stored abstract.
    recs[2][100] = '\t';
    const int16_t unusual = l.FieldIndex("FupUnusual");
    const size_t unusualAt = static_cast<size_t>(l.FieldStart(unusual) - 1);
    recs[0].replace(unusualAt, 2, "00");
    recs[1].replace(unusualAt, 2, "01");
    auto b = inst.takeIn(inst.writeBundle("three.txt", recs, true));
    // Set after takeIn, because takeIn itself sets the flag to 0. Combined with the 00 and 01 put
    // in above, 4 gives the 04 and 05 expected below.
    b->setDoNotReleaseFlag(4);
    RecordingProgress progress;
    engine().setProgress(&progress);
    FakeClock clock;
    // A fixed time, so the load date stamped into the abstracts can be compared exactly.
    clock.set(std::chrono::system_clock::from_time_t(1797000000));   // 12/12/2026 local

    ASSERT_TRUE(engine().RegisterAbstracts(true));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(inst.count(track(), "SELECT AbsRefID FROM AbsRefID"), 5003);
    EXPECT_THAT(column(track(), "SELECT AbsRefID || '|' || BundleId || '|' || COALESCE(DateOfBirth, '') FROM "
                                "Abstract_Registration ORDER BY AbsRefID"),
                ElementsAre("5000|1|1950-01-02", "5001|1|", "5002|1|" +
                                                                stamp::registrationDate(recs[2].substr(
                                                                    static_cast<size_t>(l.FieldStart(birth) - 1), 8))));
    // Each abstract gets the events 1, 2 and 3 under the engine's user, nine rows in all.
    EXPECT_THAT(column(track(), "SELECT AbsRefID || ':' || process_event_code || ':' || \"User\" FROM "
                                "Abstract_Processing_Event ORDER BY AbsRefID, process_event_code"),
                ElementsAre("5000:1:DEM", "5000:2:DEM", "5000:3:DEM", "5001:1:DEM", "5001:2:DEM", "5001:3:DEM",
                            "5002:1:DEM", "5002:2:DEM", "5002:3:DEM"));

    const std::vector<std::string> stored = inProcessAbstracts(inProcess());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].size(), 6694u);
    EXPECT_EQ(stored[0].substr(5954, 10), "5000      ");
    EXPECT_EQ(stored[0].substr(unusualAt, 2), "04");
    EXPECT_EQ(stored[1].substr(unusualAt, 2), "05");
    const int16_t rcvd = l.FieldIndex("DtCaseRptRcvd");
    EXPECT_EQ(stored[1].substr(static_cast<size_t>(l.FieldStart(rcvd) - 1), 8), "12012026");
    const int16_t load = l.FieldIndex("DtCaseRptLoad");
    EXPECT_EQ(stored[1].substr(static_cast<size_t>(l.FieldStart(load) - 1), 8), mmddyyyy(clock.now()));
    EXPECT_EQ(stored[2][100], ' ');
    // DISTINCT folds the rows together, so a single result means that all three have an empty sort
    // value and an error state of 0.
    EXPECT_EQ(column(inProcess(), "SELECT DISTINCT SortFieldValue || '|' || EditsError FROM tblProcessHeld"),
              std::vector<std::string>{"|0"});

    EXPECT_EQ(progress.info.recordType, "A");
    EXPECT_EQ(progress.info.numberOfAbstracts, 3);
    // Compared letter by letter, so the text has to stay spelled as the engine gives it.
    EXPECT_EQ(progress.status, " Registering the bundle and its abstarcts.");
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_THAT(progress.calls, ElementsAre("show", "finish"));
}

TEST_P(BundleEngine, Latin1NamesAreStoredAsUtf8AndReadBackAsTheRecordHadThem)
{
    std::vector<std::string> recs = threeRecords();
    const NAACCRLayout& l = *inst.layout;
    const size_t last = static_cast<size_t>(l.FieldStart(l.FieldIndex("LastName")) - 1);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape. The six characters written are REN, the byte C9, E and a blank.
    recs[0].replace(last, 6, "REN\xc9" "E ");
    inst.takeIn(inst.writeBundle("latin.txt", recs, true));
    ASSERT_TRUE(engine().RegisterAbstracts(true));

    const std::string utf8Hex = GetParam() == DbProvider::PostgreSQL
                                    ? "SELECT upper(encode(convert_to(LastName, 'UTF8'), 'hex')) FROM "
                                      "Abstract_Registration WHERE AbsRefID = 1"
                                    : "SELECT hex(LastName) FROM Abstract_Registration WHERE AbsRefID = 1";
    // 52 45 4E is REN, C3 89 is the byte C9 as UTF-8, and 45 is E.
    EXPECT_THAT(column(track(), utf8Hex).at(0), ::testing::StartsWith("52454EC38945"));
    EXPECT_EQ(column(track(), "SELECT LastName FROM Abstract_Registration WHERE AbsRefID = 1").at(0).substr(0, 5),
              "REN\xc9" "E");
    // The abstract in process is the record's own bytes, nothing converted
    // (the transfer blanks bytes from 127 up).
    const std::string stored = abstractText(inProcess(), 1);
    EXPECT_EQ(stored.size(), 6694u);
    // The accented letter is lost only in the stored abstract; the tracking database above kept
    // it.
    EXPECT_EQ(stored.substr(last, 6), "REN E ");
    if (GetParam() == DbProvider::SQLite) {
        // A tracking file written before holds the bytes themselves: read as they are.
        track().setLatin1Text(false);
        track().execute("UPDATE Abstract_Registration SET FirstName = ? WHERE AbsRefID = 1", {Variant("Jos\xe9")});
        // A lone E9 byte at the end is not valid UTF-8, so reading with the conversion on has to
        // return it unchanged.
        track().setLatin1Text(true);
        EXPECT_EQ(column(track(), "SELECT FirstName FROM Abstract_Registration WHERE AbsRefID = 1").at(0), "Jos\xe9");
    }
}

class ServerEngine : public BundleEngineOn {
protected:
    ServerEngine() : BundleEngineOn(DbProvider::PostgreSQL) {}
};

TEST_F(ServerEngine, LostServerConnectionStopsRegistrationWithAClearErrorAndNothingHalfWritten)
{
    inst.takeIn(inst.writeBundle("three.txt", threeRecords(), true));
    // A second connection, because track() is dead after the cut and could not show what the
    // server kept.
    auto admin = Connection::create();
    admin->open(inst.trackingConnectionString(), "", "");
    // The connection goes while the registrations are being written.
    bool cut = false;
    setCrashPointHook([&](const CrashPoint& p) {
        // Cuts once, at the first INSERT on the tracking connection inside a transaction, so rows
        // are on their way but not committed. rfind with position 0 tests whether the statement
        // begins with INSERT.
        if (!cut && p.connection == &track() && track().transactionLevel() > 0 &&
            std::string(p.statement).rfind("INSERT", 0) == 0) {
            cut = true;
            quarnel::test::cutServerConnection(track());
        }
    });
    EXPECT_FALSE(engine().RegisterAbstracts(true));
    // The hook refers to local variables of this test, so it must not stay set beyond it.
    setCrashPointHook({});
    EXPECT_TRUE(cut);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The engine's box: the store that failed and what happened, of the
    // connection only its cause (the take-in says where it stands); its
    // stop names it for the take-in.
    EXPECT_EQ(boxes.shown()[0].title, "Error Message from ModuleDbModule");
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("\rModule: (DbModule)\rFunction: (RegisterAbstracts)\r"));
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("of bundle 1 in the tracking database. The abstracts registered "
                                                 "before stay registered; registering again goes on with the next."));
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("System Error Message: The connection to the database server was lost"));
    EXPECT_THAT(boxes.shown()[0].text, Not(HasSubstr("not saved")));
    ASSERT_TRUE(engine().LastRegistrationStop());
    EXPECT_EQ(engine().LastRegistrationStop()->where, RegistrationStop::Where::TrackingDatabase);
    // No abstract counts as registered, which agrees with the empty table the second connection
    // sees below.
    EXPECT_EQ(engine().LastRegistrationStop()->registered, 0);
    EXPECT_EQ(registeredRows(*admin), 0);
    // The batch waits in the store, journaled, for the next run.
    EXPECT_EQ(inProcessRows(inProcess()), 3);
    EXPECT_EQ(inst.count(inProcess(), "SELECT COUNT(*) FROM tblTransferJournal"), 3);
    // The counter has already moved past the three numbers, so three less is the first number of
    // the block the failed run took.
    const int32_t block = inst.count(*admin, "SELECT AbsRefID FROM AbsRefID") - 3;

    // Reconnected, the next run registers everything once, under the numbers
    // of the block the first run took: none of them is left unused.
    boxes.clear();
    inst.connect();
    // Reconnecting made a new engine, so the bundle has to be reopened and given its received date
    // before the run can go on.
    inst.engine().ReopenBundle(1)->setReceivedDate("12012026");
    ASSERT_TRUE(inst.engine().RegisterAbstracts(true)) << boxes.shown().at(0).text;
    EXPECT_EQ(registeredRows(*admin), 3);
    EXPECT_EQ(inst.count(*admin, "SELECT MIN(AbsRefID) FROM Abstract_Registration"), block);
    // The counter has not moved since the failure, so the second run used the waiting numbers and
    // took no new block.
    EXPECT_EQ(inst.count(*admin, "SELECT AbsRefID FROM AbsRefID"), block + 3);
    EXPECT_EQ(inProcessRows(*inst.inProcess), 3);
    EXPECT_EQ(inst.count(*inst.inProcess, "SELECT COUNT(*) FROM tblTransferJournal"), 0);
    EXPECT_EQ(eventRows(*admin), 9);
}

TEST_P(BundleEngine, AbstractsAlreadyRegisteredAreNeverRegisteredTwice)
{
    auto b = inst.takeIn(inst.writeBundle("three.txt", threeRecords(), false));
    ASSERT_TRUE(engine().RegisterAbstracts(true));
    // The second run reports failure instead of quietly doing nothing, so a caller can tell that
    // there was nothing left to register.
    EXPECT_FALSE(engine().RegisterAbstracts(true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("are already registered"));
    EXPECT_EQ(registeredRows(track()), 3);
    EXPECT_EQ(inProcessRows(inProcess()), 3);

    // The same abstracts handed in again, as their release file.
    std::string again;
    // Built from the store and not from the original bundle, so the records already carry their
    // stamped reference numbers.
    for (const std::string& r : inProcessAbstracts(inProcess()))
        again += r + "\r\n";
    auto exam = engine().CreateBundle(inst.writeBytes("again.txt", again).string());
    // Refused at the examination, before an id is taken or a file is moved.
    EXPECT_EQ(exam->Status(), -1);
    EXPECT_EQ(engine().FailureReason(), "|registered");
}

TEST_P(BundleEngine, ConfidentialRecordsAreRefusedBeforeAnythingIsRegistered)
{
    std::string bytes;
    // "C" and 2643 characters make records of 2644. The examination accepts them and counts three,
    // but they end before column 5955, where the reference number belongs.
    for (int i = 0; i < 3; ++i)
        bytes += "C" + threeRecords()[static_cast<size_t>(i)].substr(1, 2643) + "\r\n";
    auto b = inst.takeIn(inst.writeBytes("conf.txt", bytes));
    EXPECT_EQ(b->NumberOfAbstracts(), 3);
    EXPECT_FALSE(engine().RegisterAbstracts(true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("too short to carry an abstract reference number"));
    // The fault is the bundle's, not a store's.
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("in the bundle file"));
    ASSERT_TRUE(engine().LastRegistrationStop());
    EXPECT_EQ(engine().LastRegistrationStop()->where, RegistrationStop::Where::BundleFile);
    // Both databases stay empty, so the length is found wanting before the first row is written
    // and not halfway through.
    EXPECT_EQ(registeredRows(track()), 0);
    EXPECT_EQ(inProcessRows(inProcess()), 0);
}

TEST_P(BundleEngine, RunThatStopsPartWayIsCompletedByTheNextWithoutDuplicates)
{
    std::vector<std::string> recs(BundleInstallation::records().begin(), BundleInstallation::records().begin() + 10);
    inst.takeIn(inst.writeBundle("ten.txt", recs, true));
    // Ten abstracts in batches of four make batches of 4, 4 and 2.
    engine().setCommitEvery(4);
    RecordingProgress progress;
    progress.stopAfter = 2;   // the window fails after the first batch
    engine().setProgress(&progress);
    EXPECT_FALSE(engine().RegisterAbstracts(true));
    EXPECT_EQ(registeredRows(track()), 4);
    EXPECT_EQ(inProcessRows(inProcess()), 4);
    // All ten numbers were taken in one block at the start, so the counter is at 11 although only
    // four abstracts are registered.
    EXPECT_EQ(inst.count(track(), "SELECT AbsRefID FROM AbsRefID"), 11);

    // Turns the stop off, so the same progress object can serve the run that completes the work.
    progress.stopAfter = 0;
    boxes.clear();
    ASSERT_TRUE(engine().RegisterAbstracts(true)) << (boxes.shown().empty() ? "" : boxes.shown().back().text);
    EXPECT_THAT(registeredIds(track()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    EXPECT_EQ(inProcessRows(inProcess()), 10);
    EXPECT_EQ(eventRows(track()), 30);
    // Unchanged since the first run: the second one used the remaining numbers, 5 to 10, of the
    // block already taken.
    EXPECT_EQ(inst.count(track(), "SELECT AbsRefID FROM AbsRefID"), 11);
}

TEST_P(BundleEngine, ReopenBundleFindsTheAcceptedCopysLineEndRule)
{
    for (bool crlf : {true, false}) {
        auto b = inst.takeIn(inst.writeBundle("x.txt", threeRecords(), crlf));
        const int32_t id = b->BundleId();
        // The bundle in between has the opposite line end rule and one record instead of three, so
        // reopening has to work out both again and cannot keep the current values.
        auto other = engine().CreateBundle(inst.writeBundle("y.txt", {threeRecords()[0]}, !crlf));
        ASSERT_EQ(engine().ReopenBundle(id), other);
        EXPECT_EQ(other->Status(), 0);
        EXPECT_EQ(other->crlf(), crlf);
        EXPECT_EQ(other->NumberOfAbstracts(), 3);
        EXPECT_EQ(other->BundleId(), id);
        // Cut to 6694 because a copy that had line ends gives each record with two blanks behind
        // it.
        EXPECT_EQ(engine().getAbstract(3).substr(0, 6694), threeRecords()[2]);
    }
    // No bundle 99 was filed, so reopening gives a rejected description and a box, not a null
    // pointer.
    EXPECT_EQ(engine().ReopenBundle(99)->Status(), -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
}

TEST_P(BundleEngine, GetAbstractFollowsTheBundlesOwnLineEndRule)
{
    std::vector<std::string> recs = threeRecords();
    // A byte above 126, which getAbstract is expected to return as a blank.
    recs[1][50] = static_cast<char>(233);
    engine().CreateBundle(inst.writeBundle("plain.txt", recs, false).string());
    std::string second = engine().getAbstract(2);
    ASSERT_EQ(second.size(), 6694u);
    recs[1][50] = ' ';
    EXPECT_EQ(second, recs[1]);

    engine().CreateBundle(inst.writeBundle("lines.txt", recs, true).string());
    // The line end belongs to what is read and comes back as two blanks, so the text is 6696
    // characters long, two more than without line ends.
    EXPECT_EQ(engine().getAbstract(3), recs[2] + "  ");
    // Asking for an abstract past the last one gives an empty text and one box.
    EXPECT_EQ(engine().getAbstract(4), "");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("(Error while reteriving the abstracts from file.)"));
}

TEST_P(BundleEngine, PullupAndRegisterAbstractWriteTheIdentifyingFields)
{
    std::vector<std::string> recs = threeRecords();
    const NAACCRLayout& l = *inst.layout;
    // Two blanks, six characters and 17 blanks fill the 25 columns of the field exactly, so the
    // columns behind it do not move. The apostrophe would break a statement that pasted the name
    // in.
    recs[1].replace(static_cast<size_t>(l.FieldStart(l.FieldIndex("LastName")) - 1), 25, "  O'NEIL" + std::string(17, ' '));
    engine().CreateBundle(inst.writeBundle("x.txt", recs, false).string());
    // Keeps the fields of the second abstract in the engine; RegisterAbstract then writes them
    // under the number it is given, so the two calls belong together in this order.
    engine().PullupAbstractInfo(2);
    // The second argument leaves no trace in the columns checked below: the name comes from the
    // record pulled up before.
    EXPECT_EQ(engine().RegisterAbstract(42, "ignored"), 0);
    EXPECT_EQ(column(track(), "SELECT LastName || '|' || Behaviour FROM Abstract_Registration WHERE AbsRefID = 42"),
              std::vector<std::string>{"O'NEIL|"});
}

// ---------------------------------------------------------------- events and transfer

TEST_P(BundleEngine, EventCodesAreLookedUpByExactDescription)
{
    // Must match the text in the table letter by letter. A different case or one blank more gives
    // 0, the answer for a description that is not found.
    EXPECT_EQ(engine().getTrackEventCode("Relase Abstract"), 4);
    EXPECT_EQ(engine().getTrackEventCode("relase abstract"), 0);
    EXPECT_EQ(engine().getTrackEventCode("Relase Abstract "), 0);
    EXPECT_EQ(engine().getTrackEventDescription(5), "Hold Abstract");
    EXPECT_EQ(engine().getTrackEventDescription(99), "");

    track().execute("DELETE FROM Process_Event_Description");
    // The same connection is handed in again after the table was emptied, and the lookup below
    // then finds nothing, so the engine does not go on with descriptions from before.
    engine().setTrackDB(inst.track);
    EXPECT_EQ(engine().getTrackEventCode("Hold Abstract"), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("(Error in Database reading while getting Track Event Code.)"));
}

TEST_P(BundleEngine, TrackEventWritesTheCommentOnlyWhenTheTableHasIt)
{
    engine().TrackEvent(7, 5, Variant("held"));
    EXPECT_EQ(column(track(), "SELECT AbsRefID || ':' || process_event_code || comment || \"User\" FROM Abstract_Processing_Event"),
              std::vector<std::string>{"7:5heldDEM"});
    // Changes the table between two calls on the same connection, so the second event has to be
    // written without the column.
    track().execute("ALTER TABLE Abstract_Processing_Event DROP COLUMN comment");
    engine().TrackEvent(8, 6, Variant(""));
    EXPECT_EQ(eventsOf(track(), 8), 1);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_P(BundleEngine, TransferCutsToTheAbstractLengthAndKeepsShortRecords)
{
    // 6697 characters are cut to 6694, while a text of 5 is stored as it is and not filled up.
    engine().TransferInProcess(1, std::string(6694, 'A') + "XYZ");
    engine().TransferInProcess(2, "short");
    EXPECT_THAT(column(inProcess(), "SELECT length(Abstract) || '|' || SortFieldValue FROM tblProcessHeld ORDER BY 1"),
                ElementsAre("5|", "6694|"));
    // Number 2 is already in the store, so the second transfer is refused with a box and does not
    // replace the first text.
    engine().TransferInProcess(2, "again");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("(Error in Transferring abstracts in InProcessDb.)"));
}

// ---------------------------------------------------------------- release

class Release : public BundleEngine {
protected:
    // Two registered bundles of two abstracts each, all in process; the
    // second abstract of the first bundle has "C" in column 1.
    void SetUp() override
    {
        std::vector<std::string> recs = threeRecords();
        std::string typeC = recs[0];
        typeC[0] = 'C';
        // Bundle 1 gets abstracts 1 and 2, and bundle 2 gets 3 and 4. The tests below rely on
        // these numbers.
        inst.takeIn(inst.writeBundle("one.txt", {recs[1], typeC}, true));
        ASSERT_TRUE(engine().RegisterAbstracts(true));
        inst.takeIn(inst.writeBundle("two.txt", {recs[2], recs[1]}, true));
        ASSERT_TRUE(engine().RegisterAbstracts(true));
    }
    std::string released(int bundle)
    {
        return readFile(inst.folder("Released") / release::releaseFileName(bundle));
    }
    // The abstract as the release writes it.
    std::string asReleased(int id)
    {
        // Reads from the store, so it must be called before the release, which removes the rows.
        std::string r =
            column(inProcess(), "SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)}).at(0);
        // The release writes A as the record type whatever the store holds, which matters for
        // abstract 2 with its C.
        r[0] = 'A';
        return r;
    }
    // Stores one edit failure for an abstract still in process; `fixed` becomes 1 or 0 in the Fix
    // column.
    void failure(int id, bool fixed)
    {
        inst.edits->execute("INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Fix, Disposition, UserID) "
                            "VALUES (?, 'msg', ?, 'InProcess', 'DEM')",
                            {Variant(id), Variant(fixed ? 1 : 0)});
    }
    std::string names;
    // Starts at -1, a value no count can have, so a release that leaves it unset is noticed.
    int32_t count = -1;
    int32_t left = -1;
};

TEST_P(Release, WritesOneFilePerBundleAndEmptiesTheStore)
{
    const std::string first = asReleased(1), second = asReleased(2), third = asReleased(3);
    // Compares from the second character on, since the type in the first column is the only
    // difference allowed between the store and the file.
    EXPECT_EQ(second.substr(1), column(inProcess(), "SELECT substr(Abstract, 2) FROM tblProcessHeld WHERE AbsRefID = 2")
                                    .at(0));
    failure(4, false);
    // State 1 keeps an abstract in the store, while state 3, set for abstract 2 below, lets it go.
    // So 1, 2 and 3 are released and 4 is left.
    inProcess().execute("UPDATE tblProcessHeld SET EditsError = 1 WHERE AbsRefID = 4");
    failure(2, true);
    inProcess().execute("UPDATE tblProcessHeld SET EditsError = 3 WHERE AbsRefID = 2");

    engine().Release(names, count, left);
    EXPECT_TRUE(boxes.shown().empty());
    const std::string dir = inst.folder("Released").string();
    EXPECT_EQ(names, dir + "/P0000001.BUN, " + dir + "/P0000002.BUN");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(released(1), first + "\r\n" + second + "\r\n");
    EXPECT_EQ(released(2), third + "\r\n");
    EXPECT_EQ(inProcessIds(inProcess()), std::vector<int32_t>{4});
    EXPECT_EQ(inst.count(inProcess(), "SELECT COUNT(*) FROM Temp"), 0);
    // Only the failure of the released abstract changes its disposition; the one of abstract 4
    // must stay with it in process.
    EXPECT_THAT(column(*inst.edits, "SELECT AbsRefID || Disposition FROM ImportEditResult ORDER BY AbsRefID"),
                ElementsAre("2Released", "4InProcess"));
    // Code 4 is the release event, and abstract 4, which stayed, must not have one.
    EXPECT_THAT(column(track(), "SELECT AbsRefID FROM Abstract_Processing_Event WHERE process_event_code = 4 "
                                "ORDER BY AbsRefID"),
                ElementsAre("1", "2", "3"));
}

// A link another account of the group put in place of the release folder
// (to a folder of the user's with a file of a release file's name): the
// release refuses the folder by its name; nothing there is read, written or
// cut back, and nothing leaves the store.
TEST_P(Release, AFolderALinkPutInPlaceOfLeadsToIsRefusedByName)
{
    engine().setInstallationFolder(inst.root().string());
    TempDir elsewhere;
    // Has the name that the release file of bundle 1 would get, so appending to it or cutting it
    // would be seen.
    writeFile(elsewhere / "P0000001.BUN", "elsewhere");
    const fs::path folder = inst.folder("Released");
    fs::rename(folder, inst.folder("Released.real"));
    fs::create_directory_symlink(elsewhere.path(), folder);
    EXPECT_FALSE(engine().Release(names, count, left));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, ::testing::StartsWith("The release folder " + folder.string() + " is not used: " +
                                                            folder.string() + " is a symbolic link to " +
                                                            elsewhere.path().string()));
    EXPECT_EQ(readFile(elsewhere / "P0000001.BUN"), "elsewhere");
    EXPECT_EQ(folderEntries(elsewhere.path()), std::vector<std::string>{"P0000001.BUN"});
    EXPECT_EQ(inProcessRows(inProcess()), 4);
}

TEST_P(Release, AppendsToAnEarlierReleaseAndWritesNoAbstractTwice)
{
    // State 2 holds abstracts 2, 3 and 4 back, so the first release writes abstract 1 alone.
    inProcess().execute("UPDATE tblProcessHeld SET EditsError = 2 WHERE AbsRefID <> 1");
    engine().Release(names, count, left);
    const std::string earlier = released(1);
    EXPECT_EQ(count, 1);

    // A release that stopped after writing abstract 2 into the file left it
    // in the store, with the length it began the file at, and left its work
    // list behind.
    const std::string second = asReleased(2);
    const fs::path file = inst.folder("Released") / "P0000001.BUN";
    writeFile(file, earlier + second + "\r\n");
    inprocess::InProcessTables(inProcess()).ensureReleaseJournal();
    // The noted length is the file's size before abstract 2 was added. It lets the next release go
    // back to that point, so abstract 2 ends up in the file once and not twice.
    inprocess::InProcessTables(inProcess()).noteReleaseFileStart(file.string(), "DEM",
                                                                 static_cast<int64_t>(earlier.size()));
    inProcess().execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID = 2");
    // A leftover work row for an abstract that does not exist. The next release must neither trip
    // over it nor leave it behind.
    inProcess().execute("INSERT INTO Temp (AbsRefID, BundleId, FileName, User) VALUES (99, '7', 'x', 'DEM')");

    engine().Release(names, count, left);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(released(1), earlier + second + "\r\n");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(inst.count(inProcess(), "SELECT COUNT(*) FROM Temp"), 0);
    // One event from each release, for abstracts 1 and 2; the interrupted attempt adds none.
    EXPECT_EQ(eventsNamed(track(), "Relase Abstract"), 2);
}

// A file of the same name that holds the same reference numbers (another
// installation's release into a shared folder, or one put there) is no
// release of this one: its records stay, and every abstract is written
// after them and only then leaves the store.
TEST_P(Release, AFileOfTheSameNameFromElsewhereKeepsItsRecordsAndSkipsNothing)
{
    const std::string first = asReleased(1), second = asReleased(2);
    const std::string foreign = first + "\r\n" + second + "\r\n";
    // No starting length is noted for this file, which sets it apart from the interrupted release
    // in the test before.
    writeFile(inst.folder("Released") / "P0000001.BUN", foreign);
    engine().Release(names, count, left);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(count, 4);
    // Both abstracts appear twice in the file, first as the foreign records and then as this
    // release's own, because matching numbers alone are no reason to skip one.
    EXPECT_EQ(released(1), foreign + first + "\r\n" + second + "\r\n");
    EXPECT_EQ(left, 0);
    EXPECT_EQ(eventsNamed(track(), "Relase Abstract"), 4);
}

TEST_P(Release, WithoutLineEndsAndWithNothingReleasable)
{
    engine().setcrlf(false);
    // Leaves abstract 3 as the only one free to go, so bundle 2 gets a file and bundle 1 gets
    // none.
    inProcess().execute("UPDATE tblProcessHeld SET EditsError = 1 WHERE AbsRefID <> 3");
    const std::string third = asReleased(3);
    engine().Release(names, count, left);
    EXPECT_EQ(released(2), third);
    EXPECT_EQ(left, 3);

    // With nothing to release, the results are set afresh: the file name and the count of the run
    // before must not remain.
    engine().Release(names, count, left);
    EXPECT_EQ(names, "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(left, 3);
    EXPECT_FALSE(fs::exists(inst.folder("Released") / "P0000001.BUN"));
}

TEST_P(Release, UnregisteredAbstractStopsBeforeAnyFileIsWritten)
{
    // Abstract 3 belongs to the second bundle, so a release that wrote file by file would already
    // have written the first one.
    track().execute("DELETE FROM Abstract_Registration WHERE AbsRefID = 3");
    engine().Release(names, count, left);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Bundle ID for Abstract, AbsRefID = 3 not found.");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    // Abstracts 1 and 2 could have been released, yet no file exists: the bundle of each abstract
    // is looked up before writing starts.
    EXPECT_TRUE(fs::is_empty(inst.folder("Released")));
    EXPECT_EQ(inProcessRows(inProcess()), 4);
}

// The released abstracts leave the store a batch at a time (one here)
// after the release's moment, which takes the first batch. A store that
// refuses one of the later ones leaves the release cut short: the abstracts
// are released (in their files), and the next release takes the rest out of
// the store and logs and marks each once, writing none twice.
TEST_P(Release, CutAfterItsMomentIsFinishedByTheNextWithNothingTwice)
{
    const std::string one = asReleased(1), two = asReleased(2), three = asReleased(3), four = asReleased(4);
    failure(3, true);
    // One abstract a batch, so that 1 and 2 leave the store before the trigger refuses 3.
    engine().setRemoveEvery(1);
    inProcess().execute("CREATE TRIGGER refuse BEFORE DELETE ON tblProcessHeld WHEN OLD.AbsRefID = 3 "
                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    EXPECT_FALSE(engine().Release(names, count, left));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("The abstracts are released"), std::string::npos) << boxes.shown()[0].text;
    // All four count as released, because their files were complete before the first row was
    // removed.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(inProcessIds(inProcess()), (std::vector<int32_t>{3, 4}));

    inProcess().execute("DROP TRIGGER refuse");
    boxes.clear();
    EXPECT_TRUE(engine().Release(names, count, left));
    EXPECT_TRUE(boxes.shown().empty());
    // Abstracts 3 and 4 belong to the release before; this run only clears them out, so its own
    // count is 0.
    EXPECT_EQ(count, 0) << "nothing left to release of its own";
    EXPECT_EQ(left, 0);
    // Each abstract still stands once in its file, so finishing the removal did not write the
    // files again.
    EXPECT_EQ(released(1), one + "\r\n" + two + "\r\n");
    EXPECT_EQ(released(2), three + "\r\n" + four + "\r\n");
    EXPECT_EQ(inst.count(inProcess(), "SELECT COUNT(*) FROM Temp"), 0);
    EXPECT_THAT(column(track(), "SELECT AbsRefID FROM Abstract_Processing_Event WHERE process_event_code = 4 "
                                "ORDER BY AbsRefID"),
                ElementsAre("1", "2", "3", "4"));
    EXPECT_THAT(column(*inst.edits, "SELECT Disposition FROM ImportEditResult"), ElementsAre("Released"));
}

// A released abstract leaves nothing of itself in the store's file or its
// log: each row is written over as it leaves, in every batch.
TEST_P(Release, LeavesNothingOfTheReleasedAbstractsInTheStoresFiles)
{
    const std::string marker = "RELEASED-ABSTRACT-MARKER";
    // Overwrites characters 101 onwards with the marker and goes on behind it, so the abstracts
    // keep their length and the columns after it their place.
    inProcess().execute("UPDATE tblProcessHeld SET Abstract = substr(Abstract, 1, 100) || ? || "
                        "substr(Abstract, 101 + length(?)) WHERE AbsRefID IN (2, 4)",
                        {Variant(marker), Variant(marker)});
    // Moves the change from SQLite's write-ahead log into the database file, so the marker starts
    // out where a stored abstract rests.
    inprocess::InProcessTables(inProcess()).checkpoint();
    const fs::path store = inProcess().dataSource();
    const auto holdsMarker = [&] {
        // SQLite may keep copies of pages in these two companion files, so searching the database
        // file alone would prove little.
        for (const fs::path& file : {store, fs::path(store.string() + "-wal"), fs::path(store.string() + "-journal")})
            if (fs::exists(file) && readFile(file).find(marker) != std::string::npos)
                return true;
        return false;
    };
    // Shows that the search can find the marker at all; without this, the check at the end would
    // pass even if it looked in the wrong place.
    ASSERT_TRUE(holdsMarker());
    engine().setRemoveEvery(1);
    EXPECT_TRUE(engine().Release(names, count, left));
    EXPECT_EQ(count, 4);
    // The marker did reach the release file, so it left the store by being released and not by
    // getting lost.
    EXPECT_NE(released(1).find(marker), std::string::npos);
    EXPECT_FALSE(holdsMarker());
}

TEST_P(Release, FolderHeldByAnotherWriterAsksRetryOrCancel)
{
    release::FolderLock other;
    // 0 means the lock was taken. It is held until the end of the test, so the retry meets it
    // again.
    ASSERT_EQ(other.acquire(inst.folder("Released")), 0);
    // The answers are used up in this order: Retry leads to a second attempt and a second box, and
    // Cancel ends the release.
    boxes.answer(MsgResult::Retry);
    boxes.answer(MsgResult::Cancel);
    engine().Release(names, count, left);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::RetryCancel);
    EXPECT_THAT(boxes.shown()[0].text, ::testing::StartsWith("Function: CreateReleaseFile\r\n"));
    EXPECT_TRUE(fs::is_empty(inst.folder("Released")));
    EXPECT_EQ(inProcessRows(inProcess()), 4);
}

INSTANTIATE_TEST_SUITE_P(Providers, BundleEngine, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         providerLabel);
// Release takes its parameter from BundleEngine but is a suite of its own, so without this
// instantiation its tests would not run.
INSTANTIATE_TEST_SUITE_P(Providers, Release, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         providerLabel);

} // namespace quarnel::test
