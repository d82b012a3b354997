/*
 * Checks how message boxes are answered without a user. While a ScriptedMessageBox lives, it
 * records each box and supplies the answer; when it ends, the handler set before it answers again.
 * A fatal report is recorded too, then leaves by an exception.
 */
#include "MessageBox.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace {

TEST(MessageBox, ScriptedAnswererRecordsEveryBoxAndAnswersInOrder)
{
    ScriptedMessageBox boxes;
    boxes.answer(MsgResult::No);
    EXPECT_EQ(showMessageBox("Go on?", std::string("Lock"), MsgButtons::YesNo, MsgIcon::Question), MsgResult::No);
    // Past the script: OK, or Yes for a Yes/No box.
    EXPECT_EQ(showMessageBox("Again?", std::nullopt, MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(showMessageBox("Line 1\r\nLine 2"), MsgResult::OK);

    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, "Go on?");
    EXPECT_EQ(boxes.shown()[0].title, "Lock");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Question);
    EXPECT_FALSE(boxes.shown()[1].title.has_value());
    EXPECT_EQ(boxes.shown()[2].text, "Line 1\r\nLine 2");
}

TEST(MessageBox, FatalReportThrowsUnderTheScriptAfterRecordingItsBox)
{
    ScriptedMessageBox boxes;
    try {
        fatalReport("Quarnel.ini is missing", std::string("Error"));
        FAIL() << "a fatal report must not return";
    } catch (const FatalReport& f) {
        EXPECT_EQ(f.box().text, "Quarnel.ini is missing");
        EXPECT_TRUE(f.box().fatal);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
}

TEST(MessageBox, TheHostHandlerReturnsWhenTheScriptEnds)
{
    // The handler holds a reference to this list, so the previous handler must be put back before
    // the test returns.
    std::vector<std::string> seen;
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest& b) {
        seen.push_back(b.text);
        return MsgResult::Cancel;
    });
    {
        ScriptedMessageBox boxes;
        showMessageBox("scripted");
    }
    EXPECT_EQ(showMessageBox("host", std::nullopt, MsgButtons::OKCancel), MsgResult::Cancel);
    // Only the second text is here: the scripted box never reached the handler.
    EXPECT_EQ(seen, std::vector<std::string>{"host"});
    setMessageBoxHandler(std::move(previous));
}

} // namespace
