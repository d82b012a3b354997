// The Save As dialog takes the name in its box as one name: Qt's dialog
// alone reads double quotes as a list of names.
#include "SaveFileDialog.h"

#include "MessageBox.h"
#include "ModalWindow.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace quarnel::shell {
namespace {

class SaveFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }

    // Opens the dialog on `proposed`, presses Enter in its name box as a user
    // does, and gives what the dialog returned.
    // `stillOpen` tells whether the dialog stayed open after Enter (it is
    // then closed: nothing chosen).
    QString acceptProposed(const fs::path& proposed, bool* stillOpen = nullptr,
                           Overwrite overwrite = Overwrite::DialogAsks)
    {
        quarnel::test::onModal("dlgSaveAs", [stillOpen](QWidget* w) {
            auto* box = w->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, Qt::Key_Return);
            if (stillOpen)
                *stillOpen = w->isVisible();
        });
        return GetSaveFileNameAsTyped(nullptr, "Save As", QString::fromStdString(proposed.string()), overwrite);
    }

    quarnel::test::TempDir dir;
};

TEST_F(SaveFileDialogTest, ANameWithDoubleQuotesComesBackWhole)
{
    for (const std::string& name : {std::string("B\xc3\xbcndel \"\xc3\x84\" 'x' n\xc3\xa9.TXT"), std::string("\"A\" \"B\""),
                                   std::string("PLAIN.TXT")}) {
        SCOPED_TRACE(name);
        ScriptedMessageBox boxes;
        EXPECT_EQ(acceptProposed(dir / name).toStdString(), (dir / name).string());
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(SaveFileDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string name = "Bundle \"A\".TXT";
    quarnel::test::writeFile(dir / name, "there");
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        ScriptedMessageBox boxes;
        boxes.answer(answer);
        bool stillOpen = false;
        const QString chosen = acceptProposed(dir / name, &stillOpen);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, name + " already exists.\r\nDo you want to replace it?");
        EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
        // No keeps the dialog open for another name.
        EXPECT_EQ(stillOpen, answer == MsgResult::No);
        EXPECT_EQ(chosen.toStdString(), answer == MsgResult::Yes ? (dir / name).string() : std::string());
    }
}

// A caller that asks its own question of an existing file (one that can say
// whose it is) gets the name at once: the dialog asks nothing.
TEST_F(SaveFileDialogTest, AnExistingFileIsLeftToTheCallersOwnQuestion)
{
    for (const std::string& name : {std::string("RS.TXT"), std::string("Bundle \"A\".TXT")}) {
        SCOPED_TRACE(name);
        quarnel::test::writeFile(dir / name, "a delivery");
        ScriptedMessageBox boxes;
        bool stillOpen = true;
        EXPECT_EQ(acceptProposed(dir / name, &stillOpen, Overwrite::CallerAsks).toStdString(), (dir / name).string());
        EXPECT_FALSE(stillOpen);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
        EXPECT_EQ(quarnel::test::readFile(dir / name), "a delivery");
    }
}

} // namespace
} // namespace quarnel::shell
