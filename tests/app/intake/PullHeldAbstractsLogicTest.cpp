// The held-abstracts list and pull, without the window.
#include "AppSession.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "PullHeldAbstractsLogic.h"

namespace quarnel::intake::test {
namespace {

// Checks the held-abstracts list and the pull against a tracking database holding rows the tests
// insert themselves. Each test writes rows through the fixture, with record text laid out by the
// program's own key fields, then calls the logic and compares the returned grid, the message boxes
// shown and the rows left in the held and in-process stores. The sort test stands apart: it needs
// no installation, because the comparison is static.
class PullHeldAbstractsTest : public ::testing::Test {
protected:
    PullHeldAbstractsTest()
        : h(inst), mod(h.s->stores(), h.s->folders(), h.s->inProcess(), h.s->objects(), host),
          logic(h.s->stores(), h.s->editSettings(), h.s->objects(), mod)
    {
    }

    const shell::KeyField& key(const char* name) const
    {
        for (const shell::KeyField& k : h.s->gKeyFields)
            if (k.name == name)
                return k;
        // Throwing fails the test at a misspelled field name; there is no field a reference could
        // be returned to.
        throw std::runtime_error(std::string("no key field ") + name);
    }
    // A record of full length with the names, SSN and hospital in place.
    std::string record(const std::string& last, const std::string& first, const std::string& ssn,
                       const std::string& hosp) const
    {
        std::string r(6694, ' ');
        // Field starts count from 1, string offsets from 0. Each replace overwrites as many blanks
        // as the value has characters, so the length stays 6694; a value longer than its field
        // runs on into the columns after it.
        for (auto [name, value] : {std::pair{"LASTNAME", last}, std::pair{"FIRSTNAME", first},
                                   std::pair{"SOCSEC", ssn}, std::pair{"REPHOSP", hosp}})
            r.replace(static_cast<size_t>(key(name).start - 1), value.size(), value);
        return r;
    }
    // A null `heldBy` or `date` is stored as SQL NULL, while "" is stored as empty text; the tests
    // of incomplete rows use both.
    void hold(int32_t id, const std::string& abstract, const char* heldFor, const char* heldBy, const char* date)
    {
        h.s->gTrackDB->execute(
            "INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, HeldBy, DateHeld) VALUES (?, ?, 0, ?, ?, ?)",
            {Variant(id), Variant(abstract), Variant(heldFor), heldBy ? Variant(heldBy) : Variant::null(),
             date ? Variant(date) : Variant::null()});
    }

    // The order matters: members are built from top to bottom, `mod` takes its stores from `h`,
    // and `logic` takes `mod`.
    shell::test::ShellInstallation inst;
    ScriptedMessageBox boxes;
    HeadlessProgram h;
    NoDispositionHost host;
    ModSystem mod;
    PullHeldAbstractsLogic logic;
};

TEST_F(PullHeldAbstractsTest, ListsTheUsersRowsCutFromTheRecords)
{
    // Inserted as 12, 11, 13 but expected as 11, 12: the list has an order of its own, and 13 is
    // held for another user.
    hold(12, record("Abernathy-Castellanos-Lo", "Mary", "123456789", "0000001234"), "TST", "OTH", "03/04/2021");
    hold(11, "A short record", "tst", "DEM", "01/02/2020");   // held-for compared without case
    hold(13, record("Other", "Someone", "999999999", "1"), "OTH", "TST", "01/01/2021");

    const auto rows = logic.ShowHeldAbs();
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(rows.size(), 2u);
    const size_t hospLength = static_cast<size_t>(key("REPHOSP").length);
    // For a record too short to reach the fields, the last name and hospital come out empty, the
    // first name and SSN as 15 and 10 blanks.
    EXPECT_EQ(rows[0], (PullHeldAbstractsLogic::GridRow{"11", "", std::string(15, ' '), std::string(10, ' '), "",
                                                        "DEM", "01/02/2020"}));
    // The 24-character last name is cut to 15, "Mary" is padded to 15 and the nine-digit SSN to
    // 10.
    EXPECT_EQ(rows[1], (PullHeldAbstractsLogic::GridRow{"12", "Abernathy-Caste", "Mary" + std::string(11, ' '),
                                                        "123456789 ", std::string("0000001234").substr(0, hospLength),
                                                        "OTH", "03/04/2021"}));
}

TEST_F(PullHeldAbstractsTest, ARowWithoutWhoOrWhenEndsTheListThere)
{
    struct Case {
        const char* heldBy;
        const char* date;
        const char* message;
    };
    // Empty text counts as null, and with both missing the date is the one reported.
    const Case cases[] = {{"OTH", nullptr, "DateHeld is null for AbsRefID = 22"},
                          {nullptr, "01/02/2020", "HeldBy is null for AbsRefID = 22"},
                          {"", "", "DateHeld is null for AbsRefID = 22"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        h.s->gTrackDB->execute("DELETE FROM tblProcessHeld");
        hold(21, "x", "TST", "OTH", "01/02/2020");
        hold(22, "x", "TST", c.heldBy, c.date);
        // Row 23 is complete, so its absence shows that the list stops at 22 instead of skipping
        // it.
        hold(23, "x", "TST", "OTH", "01/02/2020");
        ScriptedMessageBox shown;
        const auto rows = logic.ShowHeldAbs();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "21");
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0].text, c.message);
        EXPECT_EQ(shown.shown()[0].title, "Tavimor");
        EXPECT_EQ(shown.shown()[0].icon, MsgIcon::Stop);
    }
}

TEST_F(PullHeldAbstractsTest, OkWithNothingListedSaysSoAndPullsNothing)
{
    hold(31, "x", "TST", "OTH", "01/02/2020");
    // The first argument is the count of listed rows: at 0 the pull is refused although 31 is held
    // and asked for.
    EXPECT_FALSE(logic.Pull(0, {31}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "There is no abstract in Held data base.");
    EXPECT_EQ(boxes.shown()[0].title, "Held Abstracts");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
    EXPECT_EQ(heldRows(*h.s->gTrackDB, 31), 1);

    EXPECT_TRUE(logic.Pull(1, {31}));
    EXPECT_EQ(heldRows(*h.s->gTrackDB, 31), 0);
    EXPECT_EQ(inProcessRows(*h.s->gInProcessDB, 31), 1);
}

TEST(PullHeldAbstractsSort, NumbersAsNumbersElseText)
{
    struct Case {
        const char* a;
        const char* b;
        bool before;
    };
    // Unless both sides are numbers, text decides: "10" precedes "9a" because '1' < '9'. Equal
    // values give false, as a strict ordering for sorting requires.
    const Case cases[] = {
        {"9", "10", true},          {"10", "9", false},     {" 9 ", "10", true},   // blanks around a number
        {"2.5", "10", true},        {"10", "9a", true},     {"Abe", "abe", true},  // text by character code
        {"", "1", true},            {"1", "1", false},      {"Zed", "Abe", false},
        // a sign or a tab around the digits still make a number, where the
        // characters alone would order the other way
        {"+50", "9", false},        {"\t70", "9", false},  {"-3", "-2", true},    {"1e3", "999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullHeldAbstractsLogic::sortsBefore(c.a, c.b), c.before) << c.a << " < " << c.b;
}

} // namespace
} // namespace quarnel::intake::test
