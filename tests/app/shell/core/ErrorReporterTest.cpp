#include "ErrorReporter.h"

#include "ComError.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::shell;

TEST(ReportError, FatalShowsTheFourLineBoxThenEnds)
{
    ScriptedMessageBox boxes;
    try {
        throw ComError(3021, "Test", "Either BOF or EOF is True.");
    } catch (const ComError&) {
        EXPECT_THROW(ReportError("DbModule", "InitDbs", "Error in Path Creation / Quarnel.ini Not having Proper Entries",
                                 true),
                     FatalReport);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    const MessageBoxRequest& box = boxes.shown()[0];
    EXPECT_EQ(box.title, std::string("Error Message from ModuleDbModule"));
    EXPECT_EQ(box.text, "Application Error Message: (Error in Path Creation / Quarnel.ini Not having Proper Entries)\r"
                        "Module: (DbModule)\r"
                        "Function: (InitDbs)\r"
                        "System Error Message: Either BOF or EOF is True.");
    EXPECT_EQ(box.buttons, MsgButtons::OK);
    EXPECT_EQ(box.icon, MsgIcon::None);
    EXPECT_TRUE(box.fatal);
}

TEST(ReportError, NonFatalContinuesWithAnEmptySystemMessageOutsideAHandler)
{
    ScriptedMessageBox boxes;
    ReportError("frmMain", "cmdOk_Click", "Error in saving", false);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(boxes.shown()[0].fatal);
    EXPECT_EQ(boxes.shown()[0].text, "Application Error Message: (Error in saving)\rModule: (frmMain)\r"
                                     "Function: (cmdOk_Click)\rSystem Error Message: ");
}

TEST(ReportError, FatalOutsideTestsEndsTheProgram)
{
    EXPECT_EXIT(
        {
            setMessageBoxHandler([](const MessageBoxRequest&) { return MsgResult::OK; });
            ReportError("SystemModule", "InitDirs", "Error", true);
        },
        ::testing::ExitedWithCode(1), "");
}
