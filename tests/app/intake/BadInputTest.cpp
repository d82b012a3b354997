// Bad bundles and hostile archives given to the take-in: each is refused
// with its message, and nothing is registered, moved or lost.
#include "AppSession.h"
#include "BundleIntake.h"
#include "BundleSelection.h"
#include "DemoBundles.h"
#include "IntakeFixture.h"
#include "PlantedName.h"
#include "ZipExtraction.h"
#include "SqlStatement.h"
#include "frmBundSel.h"
#include "Accounts.h"
#include "BundSelLogic.h"

#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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
    std::vector<MessageBoxRequest> takeIn(const std::string& name, const std::string& bytes,
                                          std::vector<MsgResult> answers = {})
    {
        const fs::path raw = program.rawFolder();
        { std::ofstream(raw / name, std::ios::binary) << bytes; }
        rawBefore = listing(raw);
        view.folder = raw.string();
        view.name = name;
        ScriptedMessageBox boxes;
        for (const MsgResult answer : answers)
            boxes.answer(answer);
        IntakeHooks hooks;
        hooks.showRejectReasons = [this](const RejectReasons& r) { reasons.push_back(r); };
        BundleIntake intake = intakeOn(program.session(), view, hooks);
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
        EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
        EXPECT_EQ(registeredRows(*s.gTrackDB), 0);
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_TRUE(fs::is_empty(s.gAcceptedBundleDir));
        EXPECT_EQ(listing(program.rawFolder()), rawBefore) << "the raw folder is as it was";
        EXPECT_FALSE(fs::exists(intakeNotePath(inProcessFolder(s.stores()))));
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
    EXPECT_EQ(bundleRows(*s.gTrackDB), 0);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_FALSE(fs::exists(program.rawFolder() / "TYPEI.DAT"));
    EXPECT_EQ(fileText(fs::path(s.gRejectedBundleDir) / "TYPEI.DAT.received"), bytes);
    EXPECT_TRUE(fs::exists(fs::path(s.gRejectedBundleDir) / "TYPEI.DAT"));
}

TEST_F(BadInputTest, AFileWhoseAbstractsAreRegisteredAlreadyIsRejectedAsTakenInBefore)
{
    shell::AppSession& s = program.session();
    { std::ofstream(program.rawFolder() / "FIRST.DAT", std::ios::binary) << demoBundle('9', 2); }
    test::takeIn(s, "FIRST.DAT");
    ASSERT_EQ(inProcessRows(*s.gInProcessDB), 2);
    // The stamped abstracts given again, as a release file holds them.
    std::string copy;
    for (const std::string& record : inProcessAbstracts(*s.gInProcessDB))
        copy += record + "\r\n";
    s.gInProcessDB->execute("DELETE FROM tblProcessHeld");
    // Asked of first (the same records as bundle 1), and taken in on the
    // registrar's word, the file is rejected.
    const std::vector<MessageBoxRequest> shown = takeIn("AGAIN.DAT", copy, {MsgResult::Yes});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with("AGAIN.DAT holds the same abstracts as bundle 1 (FIRST.DAT), taken in on "))
        << shown[0].text;
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(reasons[0].registered);
    EXPECT_EQ(bundleRows(*s.gTrackDB), 1);
    EXPECT_EQ(registeredRows(*s.gTrackDB), 2);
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
    BundleIntake intake = intakeOn(program.session(), view);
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
    EXPECT_EQ(bundleRows(*program.session().gTrackDB), 0);
}

// The conversion's record count is a 32-bit number: a count beyond 32,767
// goes on to the bundle engine, which counts the records itself. (A real
// bundle of 100,000 abstracts is taken in by bench/LargeBundleRun.)
TEST_F(BadInputTest, ARecordCountBeyondSixteenBitsIsTakenIn)
{
    struct LargeCount : BundleConversion {
        std::unique_ptr<BundleConversion> morvet = morvetConversion();
        int32_t get_record_type(const std::string& p) override { return morvet->get_record_type(p); }
        int32_t get_file_version(const std::string& p) override { return morvet->get_file_version(p); }
        int32_t set_output_size(int32_t l, int32_t k, int32_t v) override { return morvet->set_output_size(l, k, v); }
        int32_t convert_file_to_10(const std::string& in, const std::string& out) override
        {
            const int32_t n = morvet->convert_file_to_10(in, out);
            return n > 0 ? n + 40000 : n;
        }
    } conversion;
    const fs::path raw = program.rawFolder();
    { std::ofstream(raw / "LARGE.DAT", std::ios::binary) << demoBundle('9', 2); }
    view.folder = raw.string();
    view.name = "LARGE.DAT";
    ScriptedMessageBox boxes;
    intakeOn(program.session(), view, {}, &conversion).cmdOk_Click();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    EXPECT_EQ(inProcessRows(*program.session().gInProcessDB), 2);
    EXPECT_FALSE(fs::exists(raw / "LARGE.DAT"));
}

// Sources are trimmed, and a blank one is refused: a file whose reporting
// hospital code is blank suggests none, a blank typed source is never
// recorded, and the registered source carries no padding.
TEST_F(BadInputTest, BlankSourcesAreRefusedAndSourcesAreTrimmed)
{
    const fs::path raw = program.rawFolder();
    std::string bundle = demoBundle('9', 2);
    for (size_t record = 0; record + 5966 <= bundle.size(); record += 5966 + 2)
        bundle.replace(record + 270, 15, 15, ' ');   // columns 271 to 285: the reporting hospital
    { std::ofstream(raw / "BLANK.DAT", std::ios::binary) << bundle; }
    BundleSelection selection(program.session().stores(), program.session().editSettings(),
                              program.session().objects());
    EXPECT_EQ(selection.suggestedSource(raw / "BLANK.DAT"), "");

    std::vector<std::string> list{"Demo Hospital"};
    int32_t last = -1;
    EXPECT_FALSE(selection.UpdatePopulateHospitalSourceCombo("          ", list, last));
    EXPECT_TRUE(selection.UpdatePopulateHospitalSourceCombo("  Other Hospital ", list, last));
    EXPECT_EQ(list.back(), "Other Hospital");
    Connection& track = *program.session().gTrackDB;
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Source_Ref WHERE TRIM(SourceId) = ''"), 0);
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Source_Ref WHERE SourceId = 'Other Hospital'"), 1);

    struct TypedSource : FilledSelection {
        std::string source;
        std::string sourceText() const override { return source; }
    } typed;
    typed.folder = raw.string();
    typed.name = "BLANK.DAT";
    typed.source = "          ";
    {
        ScriptedMessageBox boxes;
        intakeOn(program.session(), typed).cmdOk_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Please enter Source of Bundle.");
        EXPECT_EQ(bundleRows(track), 0);
    }
    typed.source = "          Demo Hospital ";
    ScriptedMessageBox boxes;
    intakeOn(program.session(), typed).cmdOk_Click();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    EXPECT_EQ(countRows(track, "SELECT COUNT(*) FROM Bundle_Registration WHERE UserSource_Code = 'Demo Hospital'"), 1);
}

// Unpacking works in a folder of its own: a file or a folder the user keeps
// in the raw folder under the name "temp1" (or any other) stays, contents
// included, and members whose names meet the extraction's own file names
// ("x" and "x.part") each arrive with their own data.
TEST_F(BadInputTest, UnpackingLeavesTheUsersFilesAlone)
{
    const fs::path raw = program.rawFolder();
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "a folder temp1" : "a file temp1");
        std::error_code ec;
        fs::remove_all(raw / "temp1", ec);
        if (asFolder) {
            fs::create_directory(raw / "temp1");
            std::ofstream(raw / "temp1" / "USERFILE.DAT") << "the user's own";
        } else {
            std::ofstream(raw / "temp1") << "q";
        }
        for (const char* m : {"x.part", "x", "IN.DAT"})
            fs::remove(raw / m, ec);
        writeZip(raw / "IN.ZIP", {{"x.part", "ss"}, {"x", "tt"}, {"IN.DAT", "r"}});
        view.folder = raw.string();
        view.name = "IN.ZIP";
        ScriptedMessageBox boxes;
        intakeOn(program.session(), view).cmdOk_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, " Selected file has been unzipped. Please select one of the files from the list box.");
        if (asFolder)
            EXPECT_EQ(fileText(raw / "temp1" / "USERFILE.DAT"), "the user's own");
        else
            EXPECT_EQ(fileText(raw / "temp1"), "q");
        EXPECT_EQ(fileText(raw / "x.part"), "ss");
        EXPECT_EQ(fileText(raw / "x"), "tt");
        EXPECT_EQ(fileText(raw / "IN.DAT"), "r");
        for (const auto& e : fs::directory_iterator(raw))
            EXPECT_EQ(e.path().filename().string().rfind("temp1.", 0), std::string::npos)
                << "the extraction folder is gone: " << e.path();
    }
}

// Two members whose names differ only in case: Yes places the second one's
// data, No keeps the first's, under the first one's name either way.
TEST_F(BadInputTest, OverwriteAnsweredYesPlacesTheLaterMember)
{
    const fs::path raw = program.rawFolder();
    for (const auto& [answer, expected] : {std::pair{MsgResult::Yes, "SSSSSSSS"}, std::pair{MsgResult::No, "FFFFFFFF"}}) {
        SCOPED_TRACE(expected);
        std::error_code ec;
        fs::remove(raw / "B01.DAT", ec);
        writeZip(raw / "CASE.ZIP", {{"a/B01.DAT", "FFFFFFFF"}, {"b/b01.dat", "SSSSSSSS"}});
        view.folder = raw.string();
        view.name = "CASE.ZIP";
        ScriptedMessageBox boxes;
        boxes.answer(answer);
        intakeOn(program.session(), view).cmdOk_Click();
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text, "Overwrite b01.dat?");
        EXPECT_EQ(fileText(raw / "B01.DAT"), expected);
        EXPECT_FALSE(fs::exists(raw / "b01.dat"));
        EXPECT_FALSE(fs::exists(raw / "B02.DAT")) << "one file for the one name";
    }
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

// A raw folder other accounts can write (a drop folder), where one of them
// has put "temp" as a link to a folder of the registrar's: the converted copy
// is written into a folder the take-in makes for itself, closed to others,
// and nothing is written through the link.
TEST_F(BadInputTest, TheConvertedCopyIsWrittenInAFolderOfTheTakeInsOwn)
{
    const fs::path raw = program.rawFolder();
    const fs::path released = program.session().gQuarnedAbstractsDir;
    { std::ofstream(released / "P0000001.BUN", std::ios::binary) << "the registrar's release file"; }
    fs::create_directory_symlink(released, raw / "temp");

    // Morvet's conversion, watched: where the copy goes and who can reach it.
    struct Watched : BundleConversion {
        std::unique_ptr<BundleConversion> morvet = morvetConversion();
        fs::path folder;   // where the copy is written, as it really is
        fs::perms folderPerms{};
        int32_t get_record_type(const std::string& p) override { return morvet->get_record_type(p); }
        int32_t get_file_version(const std::string& p) override { return morvet->get_file_version(p); }
        int32_t set_output_size(int32_t l, int32_t k, int32_t v) override { return morvet->set_output_size(l, k, v); }
        int32_t convert_file_to_10(const std::string& in, const std::string& out) override
        {
            folder = fs::canonical(fs::path(out).parent_path());
            folderPerms = fs::symlink_status(folder).permissions();
            return morvet->convert_file_to_10(in, out);
        }
    } conversion;
    { std::ofstream(raw / "P0000001.BUN", std::ios::binary) << demoBundle('9', 3); }
    view.folder = raw.string();
    view.name = "P0000001.BUN";
    ScriptedMessageBox boxes;
    intakeOn(program.session(), view, {}, &conversion).cmdOk_Click();

    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().at(0).text;
    EXPECT_EQ(conversion.folder.parent_path(), fs::canonical(raw));
    EXPECT_EQ(conversion.folder.filename().string().rfind("temp.", 0), 0u) << conversion.folder;
    EXPECT_EQ(conversion.folderPerms, fs::perms::owner_all);
    EXPECT_EQ(fileText(released / "P0000001.BUN"), "the registrar's release file");
    EXPECT_EQ(inProcessRows(*program.session().gInProcessDB), 3);
    // The take-in's folder is gone; the link is left as it was.
    EXPECT_FALSE(fs::exists(conversion.folder));
    EXPECT_TRUE(fs::is_symlink(raw / "temp"));
    EXPECT_EQ(fs::read_symlink(raw / "temp"), released);
}

// Each bound of the zip-bomb guard, when met, is named; a zipped bundle is
// unpacked. (Bounds scaled down: by default a bundle of 95,000 abstracts,
// 570 MB unpacked, passes.)
TEST_F(BadInputTest, TheZipBombGuardNamesTheBoundMetAndLetsABundleThrough)
{
    const std::string zeros(3 << 20, '0');   // packs to about a thousandth
    std::string bundle;   // 120 abstracts, about 700 KB
    for (int i = 0; i < 3; ++i)
        bundle += demoBundle('9', 40);
    const struct {
        const char* label;
        const std::string& data;
        std::function<void(UnzipLimits&)> bound;
        const char* says;   // nullptr: unpacked
    } cases[] = {
        {"disk", zeros, [](UnzipLimits& l) { l.freeBytes = l.freeSpaceMargin + (1 << 20); },
         " has free (257 MB free, of which 256 MB are kept free); the archive is refused."},
        {"ratio", zeros, [](UnzipLimits& l) { l.ratioFloorBytes = 1 << 20; l.maxRatio = 500; },
         "grows to more than 500 times its packed size"},
        {"size", zeros, [](UnzipLimits& l) { l.maxMemberBytes = 2 << 20; },
         "unpacks to more than 2 MB, far more than any bundle"},
        {"bundle", bundle,
         [](UnzipLimits& l) {
             l.freeBytes = l.freeSpaceMargin + (4 << 20);
             l.ratioFloorBytes = 256 << 10;
         },
         nullptr},
    };
    const fs::path raw = program.rawFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeZip(raw / "IN.ZIP", {{"IN.DAT", c.data}});
        view.folder = raw.string();
        view.name = "IN.ZIP";
        ScriptedMessageBox boxes;
        BundleIntake intake = intakeOn(program.session(), view);
        c.bound(intake.unzipLimits);
        intake.cmdOk_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string& text = boxes.shown()[0].text;
        if (c.says) {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_TRUE(fs::exists(raw / "IN.ZIP"));
            EXPECT_FALSE(fs::exists(raw / "IN.DAT"));
        } else {
            EXPECT_EQ(text, " Selected file has been unzipped. Please select one of the files from the list box.");
            EXPECT_EQ(fileText(raw / "IN.DAT"), c.data);
            fs::remove(raw / "IN.DAT");
        }
        fs::remove(raw / "IN.ZIP");
    }
}

// A raw folder other accounts can write: a name a member would take may hold
// a link, another account's file or a folder. The member goes under the next
// free name; nothing is written through or into what was there.
// A bundle from drive A: is copied into the raw folder, replacing a file of
// its name. In a raw folder other accounts write, the name may hold a link
// of theirs, a file of theirs or a folder: the copy is the user's own file,
// with the program's mode, and nothing is written through the link; a folder
// stops the take-in with its message, nothing taken in.
TEST_F(BadInputTest, ACopyFromDriveAIntoANameTakenByAnotherAccountIsTheUsersOwnFile)
{
    const quarnel::test::ScopedUmask mask(007);
    const fs::path raw = program.rawFolder();
    quarnel::test::TempDir drive;
    // Records of the wrong length: refused after the copy, which stays.
    const std::string bundle = demoBundle('9', 2).substr(1);
    quarnel::test::writeFile(drive / "B.DAT", bundle);
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        const auto planted = quarnel::test::PlantedName::plant(c.kind, raw / "B.DAT");
        if (!planted) {
            skipped = true;
            continue;
        }
        view.folder = drive.path().string();
        view.name = "B.DAT";
        view.fromDriveA = true;
        ScriptedMessageBox boxes;
        intakeOn(program.session(), view).cmdOk_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        planted->expectPrivateFileUntouched();
        if (c.kind == quarnel::test::Planted::Folder) {
            planted->expectUntouched();
        } else {
            EXPECT_NE(boxes.shown()[0].text.find("Problem with the input file"), std::string::npos)
                << boxes.shown()[0].text;
            quarnel::test::expectOwnFile(raw / "B.DAT", 0660, bundle);
        }
        EXPECT_EQ(bundleRows(*program.session().gTrackDB), 0);
        fs::remove_all(raw / "B.DAT");
        fs::remove(planted->privateFile());
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// The raw folder is written by accounts other than the registrar's: a name
// there may be a colleague's link to a file of the registrar's that the
// colleague cannot read, a named pipe, or a second name of such a file. Only
// the folder's own plain files are listed and taken in; anything else is
// refused at OK by its name and what it is, and nothing of it is filed,
// unpacked or removed.
TEST_F(BadInputTest, OnlyTheRawFoldersOwnPlainFilesAreListedAndTakenIn)
{
    shell::AppSession& s = program.session();
    const fs::path raw = program.rawFolder();
    for (const fs::directory_entry& e : fs::directory_iterator(raw))
        fs::remove_all(e.path());
    // The registrar's own folder, outside the installation.
    quarnel::test::TempDir home;
    const std::string bundle = demoBundle('9', 2);
    const fs::path privateBundle = home / "private-bundle.txt", readable = home / "readable-bundle.txt";
    quarnel::test::writeFile(privateBundle, bundle);
    ASSERT_EQ(::chmod(privateBundle.c_str(), 0600), 0);
    quarnel::test::writeFile(readable, bundle);
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);
    writeZip(home / "bundle.zip", {{"INZIP.DAT", bundle}});
    struct stat rawFolder {};
    ASSERT_EQ(::stat(raw.c_str(), &rawFolder), 0);
    const auto symlinkTo = [](fs::path target) { return [target](const fs::path& at) { fs::create_symlink(target, at); }; };
    const auto hardLinkTo = [](fs::path target) { return [target](const fs::path& at) { fs::create_hard_link(target, at); }; };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool listed;
        const char* refusal;   // nullptr: taken in
    } rows[] = {
        {"AAA.TXT", symlinkTo(privateBundle), false, " is a symbolic link"},
        {"READABLE.TXT", symlinkTo(readable), false, " is a symbolic link"},
        {"PIPE.TXT", symlinkTo(home / "pipe"), false, " is a symbolic link"},
        {"FIFO.TXT", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0660), 0); }, false, " is a named pipe"},
        {"HARD.TXT", hardLinkTo(privateBundle), true, " has another name as well (a hard link)"},
        {"LINKED.ZIP", symlinkTo(home / "bundle.zip"), false, " is a symbolic link"},
        {"PLAIN.TXT", [&](const fs::path& at) { quarnel::test::writeFile(at, bundle); }, true, nullptr},
        // A second name of a file its folder's group reads anyway.
        {"SHARED.TXT",
         [&](const fs::path& at) {
             quarnel::test::writeFile(home / "shared.txt", demoBundle('9', 2, 2));
             ASSERT_EQ(::chown((home / "shared.txt").c_str(), static_cast<uid_t>(-1), rawFolder.st_gid), 0);
             ASSERT_EQ(::chmod((home / "shared.txt").c_str(), 0640), 0);
             fs::create_hard_link(home / "shared.txt", at);
         },
         true, nullptr},
    };
    int32_t bundles = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path at = raw / row.name;
        row.make(at);
        const std::vector<std::string> listed = BundSelLogic::filesOf(raw.string());
        EXPECT_EQ(std::find(listed.begin(), listed.end(), row.name) != listed.end(), row.listed);
        view.folder = raw.string();
        view.name = row.name;
        ScriptedMessageBox boxes;
        intakeOn(s, view).cmdOk_Click();
        if (!row.refusal) {
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
            EXPECT_EQ(bundleRows(*s.gTrackDB), ++bundles);
            EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
            s.gInProcessDB->execute("DELETE FROM tblProcessHeld");
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("Problem with the input file:\r\nCan't open input file.\r\n" + at.string() +
                                                  row.refusal,
                                              0),
                  0u)
            << boxes.shown()[0].text;
        EXPECT_EQ(bundleRows(*s.gTrackDB), bundles);
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_TRUE(fs::is_empty(s.gAcceptedBundleDir));
        EXPECT_TRUE(fs::is_empty(s.gArchiveBundleDir));
        // Only the refused name is in the raw folder, as it was.
        EXPECT_EQ(folderEntries(raw), std::vector<std::string>{row.name});
        EXPECT_TRUE(fs::exists(fs::symlink_status(at)));
        EXPECT_EQ(quarnel::test::readFile(privateBundle), bundle);
        EXPECT_EQ(fs::status(privateBundle).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(at);
    }
}

// A bundle the registrar may not read (a colleague's, written under umask
// 077) keeps the conversion's message and adds the file's name, the
// system's reason and whose file it is.
TEST_F(BadInputTest, ABundleTheRegistrarCannotReadIsNamedWithItsOwner)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file the registrar cannot read needs root";
    const fs::path raw = program.rawFolder(), cold = raw / "COLD.TXT";
    quarnel::test::writeFile(cold, demoBundle('9', 2));
    const quarnel::test::Account& colleague = accounts->second;
    ASSERT_EQ(::chown(cold.c_str(), colleague.uid, colleague.gid), 0);
    ASSERT_EQ(::chmod(cold.c_str(), 0600), 0);
    // The registrar's process reaches the installation through its group,
    // and its in-process folder is its own.
    const fs::path notes = inProcessFolder(program.session().stores());
    ASSERT_EQ(::chown(notes.c_str(), accounts->first.uid, static_cast<gid_t>(-1)), 0);
    for (const fs::directory_entry& e : fs::directory_iterator(notes))
        ASSERT_EQ(::lchown(e.path().c_str(), accounts->first.uid, static_cast<gid_t>(-1)), 0);
    struct stat installation {};
    ASSERT_EQ(::stat(inst.root().c_str(), &installation), 0);
    ASSERT_EQ(::chmod(inst.root().parent_path().c_str(), 0710), 0);
    view.folder = raw.string();
    view.name = "COLD.TXT";
    const std::string expected = "Problem with the input file:\r\nCan't open input file.\r\n" + cold.string() +
                                 " cannot be read (Permission denied). It belongs to the account " + colleague.name +
                                 " and the group " + quarnel::groupName(colleague.gid) + ", mode 0600.";
    const int status = quarnel::test::runAs(accounts->first, quarnel::test::unusedGroup(), installation.st_gid, [&] {
        ScriptedMessageBox boxes;
        intakeOn(program.session(), view).cmdOk_Click();
        for (const MessageBoxRequest& box : boxes.shown())
            std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return boxes.shown().size() == 1 && boxes.shown()[0].text == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "expected: " << expected;
    EXPECT_EQ(bundleRows(*program.session().gTrackDB), 0);
    EXPECT_TRUE(fs::exists(cold));
}

TEST(ZipExtraction, AMemberNameTakenByAnotherAccountIsPassedOver)
{
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        quarnel::test::TempDir raw;
        const auto planted = quarnel::test::PlantedName::plant(c.kind, raw / "B01.DAT");
        if (!planted) {
            skipped = true;
            continue;
        }
        writeZip(raw / "IN.ZIP", {{"B01.DAT", "the bundle"}});
        const UnzipResult r = UnzipIfZipped(raw / "IN.ZIP");
        EXPECT_EQ(r.outcome, UnzipOutcome::Unpacked) << r.problem;
        EXPECT_EQ(r.placed, std::vector<std::string>{"B02.DAT"});
        planted->expectUntouched();
        EXPECT_EQ(fileText(raw / "B02.DAT"), "the bundle");
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// An unpacked member is no more readable than the archive it came from,
// whatever group a set-group-id raw folder hands it: the user's to read and
// write, the archive's group's as far as the archive is, nobody else's.
TEST(ZipExtraction, AnUnpackedMemberIsNoMoreReadableThanItsArchive)
{
    const quarnel::test::ScopedUmask mask(007);
    const auto other = quarnel::test::otherAccount();
    const bool root = ::geteuid() == 0 && other;
    const struct {
        mode_t archive;
        mode_t member;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0640}, {0666, 0660}, {0400, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE("archive mode " + std::to_string(c.archive >> 6) + std::to_string((c.archive >> 3) & 7) +
                     std::to_string(c.archive & 7));
        quarnel::test::TempDir raw;
        // The raw folder passes its group, another account's, on.
        if (root) {
            ASSERT_EQ(::chown(raw.path().c_str(), static_cast<uid_t>(-1), other->gid), 0);
            ASSERT_EQ(::chmod(raw.path().c_str(), 02770), 0);
        }
        writeZip(raw / "IN.ZIP", {{"IN.DAT", "the bundle"}});
        // The archive is the registrar's group's, not the folder's.
        if (root) {
            ASSERT_EQ(::chown((raw / "IN.ZIP").c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
        }
        ASSERT_EQ(::chmod((raw / "IN.ZIP").c_str(), c.archive), 0);
        struct stat archive {};
        ASSERT_EQ(::stat((raw / "IN.ZIP").c_str(), &archive), 0);
        const UnzipResult r = UnzipIfZipped(raw / "IN.ZIP");
        ASSERT_EQ(r.outcome, UnzipOutcome::Unpacked) << r.problem;
        quarnel::test::expectOwnFile(raw / "IN.DAT", c.member, "the bundle");
        struct stat member {};
        ASSERT_EQ(::stat((raw / "IN.DAT").c_str(), &member), 0);
        EXPECT_EQ(member.st_gid, archive.st_gid);
    }
    if (!root)
        GTEST_SKIP() << "giving a folder to another account's group needs root";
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
