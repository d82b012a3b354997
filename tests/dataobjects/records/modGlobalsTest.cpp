/*
 * Checks how field values are padded, how dates are converted between their entry, database and
 * record forms, and how numbers are drawn from the BaseIDs counters. The first two are mostly
 * tables of input and expected text. The counter tests let a second connection hold the write lock
 * while a fake clock and a scripted message box stand in for waiting and for the user, so retries
 * can be counted without real delays.
 */
#include "Clock.h"
#include "ConnectionRegistry.h"
#include "MessageBox.h"
#include "RegistryFixture.h"
#include "modGlobals.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace quarnel;

namespace {

// Y puts zeros in front, Z puts zeros behind and R puts blanks in front, while the other codes
// here add nothing. Outer blanks go first, so " 12 " with Y and length 5 becomes "00012". The
// length is a minimum: "123456" with length 3 stays whole. Codes are case-sensitive, as "z" does
// not pad.
TEST(PadFieldValueTest, PadsByJustificationAndNeverCuts)
{
    const struct {
        const char* value;
        const char* just;
        int16_t length;
        const char* expected;
    } cases[] = {
        {" 12 ", "Y", 5, "00012"}, {"12", "Z", 5, "12000"}, {"12", "R", 5, "   12"}, {"12", "L", 5, "12"},
        {"12", "D", 5, "12"},      {"123456", "Y", 3, "123456"}, {"12", "z", 5, "12"}, {"12", "", 5, "12"},
        {"7", "Y", 0, "7"},        {"", "Y", 3, "000"}, {"  ", "R", 2, "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadFieldValue(c.value, c.just, c.length), c.expected) << c.value << " " << c.just;
}

// Today is 15 June 2010 for the after-today tests.
class FormatDateValueTest : public ::testing::Test {
protected:
    FormatDateValueTest()
    {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so 110 and 5 mean June 2010.
        tm.tm_year = 110;
        tm.tm_mon = 5;
        tm.tm_mday = 15;
        tm.tm_hour = 12;
        // A negative value lets mktime work out daylight saving time itself; noon keeps the local
        // date well away from midnight.
        tm.tm_isdst = -1;
        clock_.set(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
    }
    FakeClock clock_;
    ScriptedMessageBox boxes_;
};

// An "H" marks a date after today. Unknown parts (99) are compared as far as they are known:
// 06/99/2010 passes in June 2010, but 07/99/2010 does not. Towards the display form, an impossible
// part turns into 99, so 20030231 gives 02/99/2003. Code F drops the third and sixth characters
// without parsing, which is why "4/15/2003" yields "4/5/003".
TEST_F(FormatDateValueTest, ConvertsByCode)
{
    const struct {
        const char* value;
        const char* code;
        const char* expected;
    } cases[] = {
        // entry form to database form
        {"4/5/2003", "M", "20030405"},
        {"02/29/1900", "M", "19000229"},
        {"02/29/2003", "M", ""},
        {"13/01/2003", "M", ""},
        {"04/00/2003", "M", "20030400"},
        {"04/31/2003", "M", ""},
        {"99/15/2003", "M", "20039915"},
        {"99/32/2003", "M", ""},
        {"05/99/2003", "M", "20030599"},
        {"12/31/9999", "M", "99991231"},
        {"06/16/2010", "M", "H"},
        {"06/15/2010", "M", "20100615"},
        {"07/99/2010", "M", "H"},
        {"99/99/2011", "M", "H"},
        {"06/99/2010", "M", "20100699"},
        {"00/00/0000", "M", "00000000"},
        {"00/00/00", "m", "00000000"},
        {"88/88/8888", "M", "88888888"},
        {"1/2/3/2004", "M", ""},
        {"ab/01/2003", "M", ""},
        {"/01/2003", "M", ""},
        {"01//2003", "M", ""},
        {"01/02/", "M", ""},
        {"01/02/200", "M", ""},
        {"01/02/20035", "M", ""},
        {"  ", "M", ""},
        // database form to entry and record forms
        {"20030415", "D", "04/15/2003"},
        {"20030415", "N", "04152003"},
        {"20031315", "D", "99/99/2003"},
        {"20030231", "D", "02/99/2003"},
        {"20000229", "D", "02/29/2000"},
        {"20030400", "D", "04/99/2003"},
        {"05030415", "D", "04/15/9903"},
        {"0", "D", "00/00/0000"},
        {"0", "N", "00000000"},
        {"00000000", "D", "00/00/0000"},
        {"00/00/0000", "D", ""},
        {"88888888", "D", "88/88/8888"},
        {"2003041", "D", ""},
        {"2003ab15", "D", ""},
        // entry form to record form, by position
        {"04/15/2003", "F", "04152003"},
        {"4/15/2003", "F", "4/5/003"},
        {"00/00/0000", "F", "00000000"},
        {"04/15/2003", "X", ""},
        {"00000000", "X", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateValue(c.value, c.code), c.expected) << c.value << " " << c.code;
    // Even "00/00/00", with its two-digit year, has to pass without a message.
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(FormatDateValueTest, TwoDigitYearAsksForFourDigits)
{
    EXPECT_EQ(FormatDateValue("04/15/03", "M"), "");
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "You must enter the full 4 digits for the year");
    EXPECT_EQ(boxes_.shown()[0].title, "Olvanta : Visual");
    EXPECT_EQ(boxes_.shown()[0].buttons, MsgButtons::OK);
}

// The id counter, with another workstation holding the registry's write lock.
class GetNextBaseIDTest : public ::testing::Test {
protected:
    GetNextBaseIDTest()
    {
        db_.seed();
        // With no lock wait in the connection, a locked database fails at once, so the delays
        // counted below are those GetNextBaseID asks of the clock.
        db_.registry()->setLockWaitMilliseconds(0);
    }
    // The uncommitted update keeps the write lock until rollbackTrans(). It touches PatientID, yet
    // it blocks AbsRefID too, because SQLite locks the whole database and not single rows.
    void holdWriteLock()
    {
        other_ = db_.openSecondConnection();
        other_->beginTrans();
        other_->execute("UPDATE BaseIDs SET BaseID = 500 WHERE BaseIDName = 'PatientID'");
    }
    Variant stored(const char* name) { return db_.scalar("SELECT BaseID FROM BaseIDs WHERE BaseIDName = ?", {Variant(name)}); }

    test::RegistryDb db_;
    FakeClock clock_;
    ScriptedMessageBox boxes_;
    std::shared_ptr<Connection> other_;
};

// The row holds the last number issued: 41 becomes 42, which is both returned and stored, and
// sets().BaseID() then continues with 43 whatever the case of the name. An unknown name gives 0
// and must not add a row.
TEST_F(GetNextBaseIDTest, IssuesTheNextNumberOrZero)
{
    EXPECT_EQ(GetNextBaseID("AbsRefID"), 42);
    EXPECT_EQ(stored("AbsRefID"), Variant(int32_t{42}));
    EXPECT_EQ(db_.sets().BaseID("absrefid"), 43);
    EXPECT_EQ(GetNextBaseID("NoSuchCounter"), 0);
    EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM BaseIDs"), Variant(int32_t{2}));
    EXPECT_EQ(clock_.sleeps(), 0);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(GetNextBaseIDTest, SevenAttemptsThenTheQuestionAndNoGivesUp)
{
    holdWriteLock();
    boxes_.answer(MsgResult::No);
    clock_.setRandom(0.25);
    EXPECT_EQ(GetNextBaseID("AbsRefID"), -1);
    // Six waits of 500 ms plus 125 ms before the question.
    EXPECT_EQ(clock_.sleeps(), 12);
    EXPECT_EQ(clock_.slept(), std::chrono::milliseconds(6 * 625));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    const auto& box = boxes_.shown()[0];
    EXPECT_EQ(box.title, "Tavimor");
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    // rfind with position 0 tests for a prefix, since the error's own text follows.
    EXPECT_EQ(box.text.rfind("Cannot lock BASEIDs table to update AbsRefID.\r\nDo you want to retry?Error: ", 0), 0u)
        << box.text;
    EXPECT_NE(box.text.find("(3218)"), std::string::npos) << box.text;
    other_->rollbackTrans();
    // Giving up must not use up a number.
    EXPECT_EQ(stored("AbsRefID"), Variant(int32_t{41}));
}

TEST_F(GetNextBaseIDTest, YesStartsAnotherRoundThatCanSucceed)
{
    // The other workstation lets go during the second round of waits.
    struct ReleasingClock : FakeClock {
        // Points at the fixture's pointer and not at the connection, because other_ is still empty
        // until holdWriteLock() runs.
        std::shared_ptr<Connection>* other = nullptr;
        void sleep(std::chrono::milliseconds ms) override
        {
            FakeClock::sleep(ms);
            // The first round takes 12 sleeps, so the 16th ends the second wait of the second
            // round and the attempt after it succeeds.
            if (sleeps() == 16 && (*other)->transactionLevel() > 0)
                (*other)->rollbackTrans();
        }
    } releasing;
    releasing.other = &other_;
    holdWriteLock();
    boxes_.answer(MsgResult::Yes);
    EXPECT_EQ(GetNextBaseID("AbsRefID"), 42);
    EXPECT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(releasing.sleeps(), 16);
}

TEST_F(GetNextBaseIDTest, SuccessAfterSixRetriesAsksNothing)
{
    struct ReleasingClock : FakeClock {
        std::shared_ptr<Connection>* other = nullptr;
        void sleep(std::chrono::milliseconds ms) override
        {
            FakeClock::sleep(ms);
            // The twelfth sleep ends the sixth wait, so the lock is free just in time for the
            // seventh and last attempt of the round.
            if (sleeps() == 12)
                (*other)->rollbackTrans();
        }
    } releasing;
    releasing.other = &other_;
    holdWriteLock();
    EXPECT_EQ(GetNextBaseID("AbsRefID"), 42);
    EXPECT_TRUE(boxes_.shown().empty());
}

} // namespace
