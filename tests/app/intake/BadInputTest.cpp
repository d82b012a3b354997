// Bad bundles and hostile archives given to the take-in: each is refused
// with its message, and nothing is registered, moved or lost.
#include "BundleIntake.h"
#include "DemoBundles.h"
#include "IntakeFixture.h"
#include "ZipExtraction.h"
#include "SqlStatement.h"
#include "frmBundSel.h"

#include <QLabel>

#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {


std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BadInputTest : public ::testing::Test {
protected:
    BadInputTest() : program(inst, "TST") {}

    // Takes in `name` holding `bytes`; returns the boxes shown.
    std::vector<MessageBoxRequest> takeIn(const std::string& name, const std::string& bytes)
    {
        const fs::path raw = program.rawFolder();
        { std::ofstream(raw / name, std::ios::binary) << bytes; }
        rawBefore = listing(raw);
        view.folder = raw.string();
        view.name = name;
        ScriptedMessageBox boxes;
        IntakeHooks hooks;
        hooks.showRejectReasons = [this](const RejectReasons& r) { reasons.push_back(r); };
        BundleIntake intake(program.session(), view, hooks);
        intake.unzipLimits.maxMemberBytes = 1 << 20;
        intake.unzipLimits.maxTotalBytes = 2 << 20;
        intake.cmdOk_Click();
        return boxes.shown();
    }

    static std::map<std::string, std::string> listing(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file())
                files[e.path().filename().string()] = fileText(e.path());
        return files;
    }

    void expectNothingTakenIn()
    {
        shell::AppSession& s = program.session();
        EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 0);
        EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Abstract_Registration"), 0);
        EXPECT_EQ(countRows(*s.gInProcessDB, "SELECT COUNT(*) FROM tblProcessHeld"), 0);
        EXPECT_TRUE(fs::is_empty(s.gAcceptedBundleDir));
        EXPECT_EQ(listing(program.rawFolder()), rawBefore) << "the raw folder is as it was";
        EXPECT_FALSE(fs::exists(intakeNotePath(inProcessFolder(s))));
    }

    shell::test::ShellInstallation inst;
    ProgramForUser program;
    FilledSelection view;
    std::map<std::string, std::string> rawBefore;
    std::vector<RejectReasons> reasons;
};

TEST_F(BadInputTest, RecordsOfTheWrongLengthAreRefused)
{
    const std::string bytes = std::string(1000, 'A') + "\r\n" + std::string(1000, 'A') + "\r\n";
    const std::vector<MessageBoxRequest> boxes = takeIn("LENGTH.DAT", bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Problem with the input file:\r\nIts first record is 1000 characters long; a record of "
                             "type A of layout version 10 has 6694.");
    expectNothingTakenIn();
}

TEST_F(BadInputTest, ABundleThatFailsVerificationIsRejectedAndKeptAsReceived)
{
    // Records of type I are converted but never accepted as a bundle.
    std::string record = setup::demoBundleRecords('A').front().substr(0, 1946);
    record[0] = 'I';
    const std::string bytes = record + "\r\n" + record + "\r\n";
    EXPECT_TRUE(takeIn("TYPEI.DAT", bytes).empty());
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(reasons[0].recordtype);
    shell::AppSession& s = program.session();
    EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 0);
    EXPECT_EQ(countRows(*s.gInProcessDB, "SELECT COUNT(*) FROM tblProcessHeld"), 0);
    EXPECT_FALSE(fs::exists(program.rawFolder() / "TYPEI.DAT"));
    EXPECT_EQ(fileText(fs::path(s.gRejectedBundleDir) / "TYPEI.DAT.received"), bytes);
    EXPECT_TRUE(fs::exists(fs::path(s.gRejectedBundleDir) / "TYPEI.DAT"));
}

TEST_F(BadInputTest, AFileWhoseAbstractsAreRegisteredAlreadyIsRejectedAsTakenInBefore)
{
    shell::AppSession& s = program.session();
    { std::ofstream(program.rawFolder() / "FIRST.DAT", std::ios::binary) << demoBundle('9', 2); }
    test::takeIn(s, "FIRST.DAT");
    ASSERT_EQ(countRows(*s.gInProcessDB, "SELECT COUNT(*) FROM tblProcessHeld"), 2);
    // The stamped abstracts given again, as a release file holds them.
    std::string copy;
    {
        SqlStatement st(*s.gInProcessDB, "SELECT Abstract FROM tblProcessHeld ORDER BY AbsRefID");
        while (st.step())
            copy += st.column(0).concatText() + "\r\n";
    }
    s.gInProcessDB->execute("DELETE FROM tblProcessHeld");
    EXPECT_TRUE(takeIn("AGAIN.DAT", copy).empty());
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(reasons[0].registered);
    EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 1);
    EXPECT_EQ(countRows(*s.gTrackDB, "SELECT COUNT(*) FROM Abstract_Registration"), 2);
        frmBundReject window(reasons[0]);
    auto* text = window.findChild<QLabel*>("lblRegistered");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), "The abstracts of this file are already registered: it was taken in before.");
}

TEST_F(BadInputTest, DamagedBundlesAreRefusedWithTheConversionsMessage)
{
    const std::string good = demoBundle('9', 3);
    std::string junk(20000, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) % 251);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"EMPTY.DAT", "", "Input file has zero length."},
        {"TRUNC.DAT", good.substr(0, good.size() - 100), "Record length does not evenly divide file length."},
        {"JUNK.DAT", junk, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MessageBoxRequest> boxes = takeIn(c.name, c.bytes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind("Problem with the input file:\r\n", 0), 0u) << boxes[0].text;
        if (c.message) {
            EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
        }
        EXPECT_EQ(boxes[0].icon, MsgIcon::Stop);
        expectNothingTakenIn();
    }
}

TEST_F(BadInputTest, ArchiveMembersWithFoldersArriveByTheirBaseNamesOnly)
{
    const fs::path raw = program.rawFolder();
    writeZip(raw / "PATHS.ZIP", {{"../../escape.dat", "one"}, {"sub/dir/inner.dat", "two"}, {"/abs/rooted.dat", "three"}});
    view.folder = raw.string();
    view.name = "PATHS.ZIP";
    ScriptedMessageBox boxes;
    BundleIntake intake(program.session(), view, {});
    intake.cmdOk_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, " Selected file has been unzipped. Please select one of the files from the list box.");
    EXPECT_EQ(fileText(raw / "escape.dat"), "one");
    EXPECT_EQ(fileText(raw / "inner.dat"), "two");
    EXPECT_EQ(fileText(raw / "rooted.dat"), "three");
    EXPECT_FALSE(fs::exists(raw.parent_path() / "escape.dat"));
    EXPECT_FALSE(fs::exists(raw / "sub"));
    EXPECT_FALSE(fs::exists(raw / "temp1"));
    EXPECT_FALSE(fs::exists(raw / "PATHS.ZIP"));
    EXPECT_EQ(countRows(*program.session().gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 0);
}

TEST_F(BadInputTest, ArchivesBeyondTheLimitsOrWithNothingInThemAreKeptAndRefused)
{
    const std::string big(3 << 20, '0');   // compresses to a few kilobytes
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
        const char* says;
    } cases[] = {
        {"BOMB.ZIP", {{"big.dat", big}}, "unpacks to more than 1 MB"},
        {"MANY.ZIP", {{"a.dat", big.substr(0, 900 << 10)}, {"b.dat", big.substr(0, 900 << 10)},
                      {"c.dat", big.substr(0, 900 << 10)}}, "unpacks to more than 2 MB"},
        {"FOLDERS.ZIP", {{"only/", ""}}, "Nothing could be unpacked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeZip(program.rawFolder() / c.name, c.members);
        const std::string zipBytes = fileText(program.rawFolder() / c.name);
        const std::vector<MessageBoxRequest> boxes = takeIn(c.name, zipBytes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
        expectNothingTakenIn();
    }
    // Not an archive at all, though named one.
    const std::vector<MessageBoxRequest> boxes = takeIn("FAKE.ZIP", demoBundle('9', 1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("not a readable zip archive"), std::string::npos) << boxes[0].text;
    expectNothingTakenIn();
}

TEST(ZipNames, ExtensionAndClashRules)
{
    const struct {
        const char* name;
        bool zip;
    } names[] = {{"bundle.zip", true}, {"BUNDLE.ZIP", true}, {"ZIP", true}, {"bundle.dat.zip", false},
                 {"bundle.dat", false}};
    for (const auto& n : names)
        EXPECT_EQ(isZipName(n.name), n.zip) << n.name;
    EXPECT_EQ(incrementedName("B01.DAT"), "B02.DAT");
    EXPECT_EQ(incrementedName("BUNDLEZ.TXT"), "BUNDLE[.TXT");
    EXPECT_EQ(incrementedName("NODOT"), "");
    EXPECT_EQ(incrementedName(".hidden"), "");
    EXPECT_EQ(incrementedName("A~.DAT"), "") << "DEL is no file-name character";

    quarnel::test::TempDir dir;
    for (const char* existing : {"A1.DAT", "a2.dat", "NODOT", "X~.DAT"})
        std::ofstream(dir.path() / existing) << "x";
    EXPECT_EQ(freeNameIn(dir.path(), "A1.DAT"), "A3.DAT");
    EXPECT_EQ(freeNameIn(dir.path(), "NODOT"), "NODOT-2");
    EXPECT_EQ(freeNameIn(dir.path(), "X~.DAT"), "X~-2.DAT");
    EXPECT_EQ(freeNameIn(dir.path(), "NEW.DAT"), "NEW.DAT");
}

} // namespace
} // namespace quarnel::intake::test
