// The bundle selection window's decisions without the window: the folder
// listed, the file chosen and the source it suggests, the drive option, and
// a typed source.
#include "AppSession.h"
#include "BundSelLogic.h"
#include "IntakeFixture.h"
#include "clsUser.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

class BundSelLogicTest : public ::testing::Test {
protected:
    // The raw folder starts empty (the installation puts its demo bundles there).
    void SetUp() override
    {
        for (const fs::directory_entry& e : fs::directory_iterator(raw()))
            fs::remove_all(e.path());
    }
    fs::path raw() const { return h.s->gCurrentUser->RawAbsDir(); }

    shell::test::ShellInstallation inst;
    HeadlessProgram h{inst};
    ScriptedMessageBox boxes;
    SelectionControls view;
    BundSelLogic logic{h.s->stores(), h.s->folders(), h.s->editSettings(), h.s->objects(), view};
};

TEST_F(BundSelLogicTest, TheRawFolderIsListedByNameAndItsFirstFileSuggestsItsSource)
{
    logic.Form_Load();   // an empty raw folder: nothing chosen, the first source kept
    EXPECT_TRUE(view.files.empty());
    EXPECT_EQ(view.chosen, "");
    EXPECT_EQ(view.folderText, raw().string());
    ASSERT_FALSE(view.sources.empty());
    EXPECT_EQ(view.source, view.sources.front());

    std::string bundle = demoBundle('9', 1);
    bundle.replace(275, 10, "0000001002");   // a reporting hospital hospcodes names
    { std::ofstream(raw() / "b2.dat", std::ios::binary) << bundle; }
    { std::ofstream(raw() / "B1.DAT", std::ios::binary) << std::string(20, ' '); }
    fs::create_directory(raw() / "FOLDER");
    logic.cmdRefresh_Click();
    EXPECT_EQ(view.files, (std::vector<std::string>{"B1.DAT", "b2.dat"}));
    EXPECT_EQ(view.chosen, "B1.DAT");
    EXPECT_EQ(view.source, "<<<Reporting Hospital>>>");   // a blank code suggests none

    view.selectFile(1);
    logic.File1_Click();
    EXPECT_EQ(view.chosen, "b2.dat");
    EXPECT_EQ(view.source, "St. Aldric Medical Center");
    EXPECT_TRUE(boxes.shown().empty());
}

// A folder that cannot be listed says so, and the list shows nothing of
// the folder listed before.
TEST_F(BundSelLogicTest, AFolderThatCannotBeListedIsSaidAndListsNothing)
{
    { std::ofstream(raw() / "B1.DAT") << "x"; }
    logic.Form_Load();
    ASSERT_EQ(view.files.size(), 1u);
    const fs::path missing = raw() / "gone";
    const fs::path aFile = raw() / "B1.DAT";
    for (const fs::path& folder : {missing, aFile}) {
        SCOPED_TRACE(folder.string());
        boxes.clear();
        h.s->gCurrentUser->setRawAbsDir(folder.string());
        logic.optDefault_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Error showing raw bundle folder: Path not found: " + folder.string() + "(76)");
        EXPECT_EQ(boxes.shown()[0].title, " Quarnel");
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
        EXPECT_TRUE(view.files.empty());
        EXPECT_EQ(view.folderText, folder.string());
    }
}

TEST_F(BundSelLogicTest, TheDriveOptionWithoutAMediumReturnsToTheRawFolder)
{
    { std::ofstream(raw() / "B1.DAT") << "x"; }
    logic.Form_Load();
    view.drive = (raw() / "no-medium").string();
    logic.optDriveA_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Please make sure that diskette is inserted in the A: drive properly.");
    EXPECT_EQ(boxes.shown()[0].title, "Bundle Selection");
    EXPECT_FALSE(view.driveA);
    EXPECT_EQ(logic.listFolder(), raw().string());
    EXPECT_EQ(view.files, std::vector<std::string>{"B1.DAT"});

    // A medium's folder is named only once it shows a file.
    fs::create_directory(raw() / "medium");
    view.drive = (raw() / "medium").string();
    view.folderText.clear();
    logic.optDriveA_Click();
    EXPECT_TRUE(view.driveA);
    EXPECT_TRUE(view.files.empty());
    EXPECT_EQ(view.folderText, "");
}

TEST_F(BundSelLogicTest, ATypedSourceIsRecordedOnceWhenTheBoxIsLeft)
{
    logic.Form_Load();
    logic.cmbSource_LostFocus();   // nothing typed: nothing recorded
    const auto rows = [&] { return countRows(*h.s->gTrackDB, "SELECT COUNT(*) FROM Source_Ref"); };
    const int32_t before = rows();
    EXPECT_EQ(logic.cmbSource_Change(""), std::optional<std::string>("<<<Reporting Hospital>>>"));
    view.source = " North Clinic ";
    EXPECT_EQ(logic.cmbSource_Change(view.source), std::nullopt);
    logic.cmbSource_LostFocus();
    logic.cmbSource_LostFocus();
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(view.source, "North Clinic");
    EXPECT_EQ(std::count(view.sources.begin(), view.sources.end(), "North Clinic"), 1);
}

} // namespace
} // namespace quarnel::intake::test
