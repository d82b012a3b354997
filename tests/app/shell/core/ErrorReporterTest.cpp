/*
 * Checks how failures reach the user: the text of the error box, whether the program may go on,
 * and the wrapper that turns an exception into such a report. ReportError takes the system message
 * from the exception being handled at the time, so where it is called matters. With a
 * ScriptedMessageBox in place a fatal report throws FatalReport, which lets a test look at the
 * box; otherwise it ends the process. ReportedCall builds on this, with a cleanup step for
 * failures and a rule against reporting the same failure twice.
 */
#include "ErrorReporter.h"

#include "ComError.h"
#include "MessageBox.h"
#include "ReportedCall.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace quarnel;
using namespace quarnel::shell;

TEST(ReportError, FatalShowsTheFourLineBoxThenEnds)
{
    ScriptedMessageBox boxes;
    try {
        throw ComError(3021, "Test", "Either BOF or EOF is True.");
    } catch (const ComError&) {
        // Called inside the handler on purpose: the last line of the box is the message of the
        // exception caught here.
        EXPECT_THROW(ReportError("DbModule", "InitDbs", "Error in Path Creation / Quarnel.ini Not having Proper Entries",
                                 true),
                     FatalReport);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    const MessageBoxRequest& box = boxes.shown()[0];
    // The title joins "Module" and the module's name without a blank.
    EXPECT_EQ(box.title, std::string("Error Message from ModuleDbModule"));
    // The four lines are parted by a carriage return alone, without a line feed.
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
    // No exception is being handled, so the system message stays blank. The call returns, and the
    // checks after it run.
    ReportError("frmMain", "cmdOk_Click", "Error in saving", false);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(boxes.shown()[0].fatal);
    EXPECT_EQ(boxes.shown()[0].text, "Application Error Message: (Error in saving)\rModule: (frmMain)\r"
                                     "Function: (cmdOk_Click)\rSystem Error Message: ");
}

TEST(ReportError, FatalOutsideTestsEndsTheProgram)
{
    // The statement runs in a child process, so its exit does not end the test program. A plain
    // handler answers the box there instead of a ScriptedMessageBox, which would turn the exit
    // into an exception.
    EXPECT_EXIT(
        {
            setMessageBoxHandler([](const MessageBoxRequest&) { return MsgResult::OK; });
            ReportError("SystemModule", "InitDirs", "Error", true);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ReportedCall, AFailureIsTheFatalBoxUnderTheCallersLabelsAfterTheCleanup)
{
    ScriptedMessageBox boxes;
    std::vector<std::string> steps;
    EXPECT_THROW(ReportedCall(
                     "SystemModule", "HoldAllAbstracts", "Error in holding abstracts",
                     [&] {
                         steps.push_back("work");
                         throw ComError(3218, "Test", "Could not update; currently locked.");
                     },
                     [&] {
                         steps.push_back("cleanup");
                         // The cleanup must run before the box, which may stay open for as long as
                         // the user leaves it.
                         EXPECT_TRUE(boxes.shown().empty());
                     }),
                 FatalReport);
    // Each step ran once, the cleanup after the failed work.
    EXPECT_EQ(steps, (std::vector<std::string>{"work", "cleanup"}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The caller passes no flag for it: a failure in a ReportedCall is reported as fatal.
    EXPECT_TRUE(boxes.shown()[0].fatal);
    EXPECT_EQ(boxes.shown()[0].title, "Error Message from ModuleSystemModule");
    EXPECT_EQ(boxes.shown()[0].text, "Application Error Message: (Error in holding abstracts)\r"
                                     "Module: (SystemModule)\rFunction: (HoldAllAbstracts)\r"
                                     "System Error Message: Could not update; currently locked.");
}

TEST(ReportedCall, AReportAlreadyUnderWayPassesWithoutASecondBoxOrCleanup)
{
    ScriptedMessageBox boxes;
    bool cleaned = false;
    EXPECT_THROW(ReportedCall(
                     "AppModule", "Outer", "outer failed",
                     [] {
                         // The inner call reports the failure and throws FatalReport. The outer
                         // one must let that through, so the only box carries the inner labels.
                         // The stated return type makes this a call with a value, although its
                         // body only throws.
                         ReportedCall("DbModule", "Inner", "inner failed",
                                      []() -> int { throw std::runtime_error("x"); });
                     },
                     [&] { cleaned = true; }),
                 FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Error Message from ModuleDbModule");
    // The outer cleanup is skipped as well when the report comes from further in.
    EXPECT_FALSE(cleaned);
}

TEST(ReportedCall, ASuccessReturnsTheHandlersValueAndShowsNothing)
{
    ScriptedMessageBox boxes;
    bool cleaned = false;
    // The cleanup belongs to failures only; a success hands back the value and leaves it out.
    EXPECT_EQ(ReportedCall("DbModule", "pullAbstract", "Error", [] { return std::string("abstract"); },
                           [&] { cleaned = true; }),
              "abstract");
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(cleaned);
}

TEST(DescribeFailure, ADatabaseFailureGivesItsOwnNumberAnyOtherZero)
{
    // Starts at a value that neither call gives, so the checks show that the number is really set.
    int32_t number = -1;
    EXPECT_EQ(describeFailure(ComError(3218, "Test", "locked"), number), "locked");
    EXPECT_EQ(number, 3218);
    EXPECT_EQ(describeFailure(std::runtime_error("disk full"), number), "disk full");
    // The 3218 of the call before must be overwritten, or a later failure would carry another
    // one's number.
    EXPECT_EQ(number, 0);
}
