/*
 * Tests the search for patients who may be the person described by an abstract. ReadMatchingParams
 * loads the scoring rules and the cutoff, the blocking rules pick the candidate rows, and the
 * remaining fields are scored by weight, added up, rounded and ranked. Rule fields can be
 * expressions, so their evaluation on a single row is tested by itself first. The rules are
 * reached through static members of Matcher, and a thread that has not read them cannot score. A
 * search or scoring therefore has to follow a read on the same thread.
 */
#include "Abstract.h"
#include "ComError.h"
#include "ErrorMatchers.h"
#include "Matcher.h"
#include "PemmoraLibrary.h"
#include "RegistryFixture.h"
#include "modMatch.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

// Failed reads, searches and scorings share this one number; only the source and the description
// tell them apart.
constexpr int32_t kMatcherError = -2147216504;

// The fixture's registry with an invented matching configuration: block on
// the last name's Soundex code or on the social security number, score five
// fields, cutoff 40.
class MatcherTest : public ::testing::Test {
protected:
    MatcherTest()
    {
        db_.seed();
        // Seen from SMITH in row 100, 102 is a near match, 103 shares little more than the Soundex
        // code, and 104 has another code and another number, so blocking leaves it out.
        db_.exec(R"(INSERT INTO Patients (PatientID, Soundex, LastName, FirstName, BirthDate, Sex, Race1, SocSec) VALUES
            (102, 'S530', 'SMYTH', 'JON', '19500412', '1', '01', '123456789'),
            (103, 'S530', 'SMITH', 'JANE', '19800101', '2', '01', '000000000'),
            (104, 'B650', 'BROWN', 'JOHN', '19500412', '1', '01', '555443333'))");
        // The six apostrophes are SQL for a text of two apostrophes, the form in which
        // EvalMatchExpression returns an empty value. The blanks around socsec are deliberate
        // input: names have to be trimmed before use.
        db_.exec(R"(INSERT INTO tblBlockingParameters (AbstractField, PatientField, ignorevalues) VALUES
            ('Soundex(<<lastname>>)', 'soundex', ''''''),
            (' socsec ', ' SocSec ', ''''''))");
        // The five active weights add up to 20 + 10 + 15 + 5 + 30 = 80, the best possible score.
        // The last two rows weigh 50 each, so a score above 80 would show that an ignored rule was
        // counted. An ExactMatch of -1 has to work as true, like 1.
        db_.exec(R"(INSERT INTO tblMatchingParameters
            (FieldName, Weight, MissingValues, ExactMatch, StringComparatorParam, AliasName, "ignore") VALUES
            ('lastname', 20, NULL, 1, NULL, 'Last name', 0),
            ('firstname', 10, NULL, 0, 0, NULL, 0),
            (' birthdate ', 15, '99999999', 1, NULL, NULL, 0),
            ('sex', 5, '9', 1, NULL, NULL, 0),
            ('socsec', 30, '999999999 000000000', -1, NULL, NULL, 0),
            ('race1', 50, NULL, 1, NULL, NULL, 1),
            ('middlename', 50, NULL, 1, NULL, NULL, NULL))");
        db_.exec("INSERT INTO tblTLCParameters VALUES (40)");
    }
    std::shared_ptr<Recordset> patientRow(int32_t id)
    {
        auto rs = Recordset::create();
        rs->open("SELECT * FROM Patients WHERE PatientID = ?", db_.registry(), adOpenStatic, adLockReadOnly, adCmdText,
                 {Variant(id)});
        return rs;
    }

    test::RegistryDb db_;
    Matcher matcher_;
};

TEST_F(MatcherTest, MatchExpressionsOnARow)
{
    auto smith = patientRow(100);
    // A result is text wrapped in apostrophes, even for a number such as PatientID. A bare name
    // reads that column, while inside a longer expression the columns stand between "<<" and ">>".
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"lastname", "'SMITH'"},
        {"middlename", "'Q'"},
        {"PatientID", "'100'"},
        {"Soundex(<<lastname>>)", "'S530'"},
        {"Functions.Soundex(<<lastname>>)", "'S530'"},
        {"UCase(<<lastname>> & \"/\" & <<lastname>>)", "'SMITH/SMITH'"},
        {"<<LastName>> & <<lastname>> & Left(<<FirstName>>, 1)", "'SMITHSMITHJ'"},
        {"UCase(\"(\" & <<PatientID>> * 2 & \")\")", "'(200)'"},
        {"Left(\"<<\" & <<lastname>>, 4)", "'<<SM'"},   // the nearest "<<" opens the marker
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalMatchExpression(c.expression, *smith), c.expected) << c.expression;
    // A Null column counts as an empty text, both alone and inside an expression.
    EXPECT_EQ(EvalMatchExpression("middlename", *patientRow(101)), "''");
    EXPECT_EQ(EvalMatchExpression("Trim(<<middlename>>) & \"x\"", *patientRow(101)), "'x'");

    // A value goes in as a literal and is never read as markers again.
    db_.exec("UPDATE Patients SET FirstName = 'A\"B<<lastname>>' WHERE PatientID = 100");
    EXPECT_EQ(EvalMatchExpression("UCase(<<firstname>>)", *patientRow(100)), "'A\"B<<LASTNAME>>'");

    // A marker on its own, stray or half-open markers, unknown columns, a function that is not on
    // offer and a missing bracket must fail instead of giving some value.
    for (const char* bad : {"<<lastname>>", "Soundex(lastname>>)", ">>", "Soundex(<<nosuchcolumn>>)",
                            "Shell(<<lastname>>)", "Soundex(<<lastname>>", "nosuchcolumn"})
        EXPECT_TRUE(errorOf([&] { EvalMatchExpression(bad, *smith); })) << bad;
    // The apostrophe is passed over: B, R and N give 1, 6 and 5. In Tymczak, M gives 5, the
    // neighbours C and Z share one 2, and K after the vowel gives another 2.
    EXPECT_EQ(GetSoundexCode("O'BRIEN"), "O165");
    EXPECT_EQ(matcher_.Get_Soundex("Tymczak"), "T522");
    EXPECT_EQ(matcher_.Get_StringMatch_Score("A", "A"), 0);
}

TEST_F(MatcherTest, ReadsTheConfigurationWhole)
{
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    // The rules are read through a static member, not from matcher_; the cutoff below is asked of
    // the object.
    const auto* params = Matcher::matchParameters();
    ASSERT_TRUE(params);
    ASSERT_EQ(params->size(), 5u);   // ignore 1 and ignore Null are left out
    // A Null in the table is replaced by this filler text.
    EXPECT_EQ((*params)[0].MissingValues, "~!*&%^^");
    EXPECT_EQ((*params)[0].AliasName, "Last name");
    EXPECT_EQ((*params)[1].StringComparatorParam, 0);
    // The name is kept with its blanks, yet the score of 80 in the next test needs the birth date,
    // so it is trimmed when used.
    EXPECT_EQ((*params)[2].FieldName, " birthdate ");
    EXPECT_EQ(matcher_.CutoffScore(), 40);

    // A failed read changes nothing the searches use.
    db_.exec("DELETE FROM tblMatchingParameters WHERE FieldName = 'sex'");
    // Without a cutoff row the read fails. One rule was deleted as well, so a count still at 5
    // shows that the old rules were kept and not partly replaced.
    db_.exec("DELETE FROM tblTLCParameters");
    const auto e = errorOf([&] { matcher_.ReadMatchingParams(db_.registryConnectionString()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, kMatcherError);
    EXPECT_EQ(e->source, "vexDataObjects.Matcher.ReadMatchingParams");
    EXPECT_EQ(Matcher::matchParameters()->size(), 5u);
    EXPECT_EQ(matcher_.CutoffScore(), 40);
    EXPECT_EQ(errorOf([&] { matcher_.ReadMatchingParams("Provider=x;Data Source=/nonexistent/db"); })->number,
              kMatcherError);
}

TEST_F(MatcherTest, BlocksScoresAndRanksTheCandidates)
{
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    auto abstract = db_.sets().GetAbstract(1);
    // 100: every field (80); 102: Jaro-Winkler of JOHN and JON is 0.933, 9.3
    // points, then birth date, sex and number (59); 103: 20 + 6.7 = 27, its
    // number counts as missing; 104 is not blocked in; 101 neither.
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *abstract), ", 100:80, 102:59");
    ASSERT_EQ(Matcher::matchCandidates().size(), 2u);

    // The cutoff itself still counts as a hit: 27 lets patient 103 in and 28 keeps it out.
    matcher_.setCutoffScore(27);
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *abstract), ", 100:80, 102:59, 103:27");
    matcher_.setCutoffScore(28);
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *abstract), ", 100:80, 102:59");
    EXPECT_EQ(abstract->Fields(Variant("LastName")), Variant("SMITH"));   // the abstract is not moved

    // The same search over a connection of its own.
    EXPECT_EQ(matcher_.GetMatchingPatientIDsRemote(db_.registryConnectionString(), *abstract), ", 100:80, 102:59");

    // A closed connection is answered with a text, not with an error.
    auto closed = db_.openSecondConnection();
    closed->close();
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(closed, *abstract), "Closed connection");
}

TEST_F(MatcherTest, EqualScoresKeepTheQueryOrderAndIgnoredRulesScoreEveryone)
{
    // Without blocking rules every patient becomes a candidate, and with sex as the only rule left
    // a score is either 5 or 0.
    db_.exec("DELETE FROM tblBlockingParameters");
    db_.exec("DELETE FROM tblMatchingParameters WHERE FieldName <> 'sex'");
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    matcher_.setCutoffScore(5);
    auto abstract = db_.sets().GetAbstract(1);
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *abstract), ", 100:5, 102:5, 104:5");
    // At cutoff 0 those who do not match are listed too, after the fives; within equal scores the
    // order of the query stays.
    matcher_.setCutoffScore(0);
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *abstract), ", 100:5, 102:5, 104:5, 101:0, 103:0");
}

TEST_F(MatcherTest, BlockingValuesAreParametersAndColumnsMustBePatientColumns)
{
    db_.exec("DELETE FROM tblBlockingParameters");
    // The name searched for is O'BRIEN. Its apostrophe would end a quoted SQL text early, which a
    // bound parameter avoids.
    db_.exec("INSERT INTO tblBlockingParameters (AbstractField, PatientField) VALUES ('lastname', 'lastname')");
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    matcher_.setCutoffScore(0);
    EXPECT_EQ(matcher_.GetMatchingPatientIDsLocal(db_.registry(), *db_.sets().GetAbstract(2)), ", 101:80");

    // A column name cannot be bound as a parameter, so it has to be checked against the columns of
    // Patients before it goes into the query. The change works without another ReadMatchingParams
    // because the search reads the blocking rules itself.
    db_.exec("UPDATE tblBlockingParameters SET PatientField = 'lastname = lastname OR 1 = 1 --'");
    const auto e = errorOf([&] { matcher_.GetMatchingPatientIDsLocal(db_.registry(), *db_.sets().GetAbstract(2)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, kMatcherError);
    EXPECT_EQ(e->source, "vexDataObjects.Matcher.GetMatchingPatientIDs");
    EXPECT_NE(e->description.find("not a column of Patients"), std::string::npos);
}

TEST_F(MatcherTest, ScoringRules)
{
    db_.exec("DELETE FROM tblMatchingParameters");
    // The first and third rules are expressions, not plain columns. A StringComparatorParam of 1
    // selects plain Jaro here, while the fixture's 0 gives Jaro-Winkler.
    db_.exec(R"(INSERT INTO tblMatchingParameters (FieldName, Weight, MissingValues, ExactMatch, StringComparatorParam,
        "ignore") VALUES ('UCase(<<lastname>>)', 10, 'none', 1, NULL, 0), ('firstname', 10, NULL, 0, 1, 0),
               ('Left(<<socsec>>, 2)', 1, 'NONE 99', 1, NULL, 0))");
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    db_.exec("UPDATE Patients SET LastName = 'o''brien', FirstName = 'MARTHA', SocSec = '99' WHERE PatientID = 100");
    db_.exec("UPDATE Patients SET LastName = 'OBRIEN', FirstName = 'MARHTA', SocSec = '99' WHERE PatientID = 101");
    // Lower-case MissingValues never match upper-cased values; O'BRIEN and
    // OBRIEN are equal without apostrophes; Jaro of MARTHA and MARHTA is
    // 0.944: s = 94, 9.4 points, 19.4 rounds to 19; 99 counts as missing.
    EXPECT_EQ(matcher_.GetMatchScore(*patientRow(100), *patientRow(101)), 19);

    // A failed ASSERT_TRUE in here only leaves the lambda; the thread still ends normally and is
    // joined below.
    std::thread other([&] {
        // A thread that has read no configuration fails once it scores.
        Matcher fresh;
        auto a = Recordset::create();
        const auto e = errorOf([&] { fresh.GetMatchScore(*a, *a); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number, kMatcherError);
        EXPECT_NE(e->source.find(", GetMatchScore"), std::string::npos);
        EXPECT_EQ(fresh.CutoffScore(), 0);
    });
    other.join();
}

TEST_F(MatcherTest, AMissingLinkageLibraryFailsTheScoring)
{
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    // Set only after the rules were read successfully: the library is needed when candidates are
    // scored.
    setPemmoraLibrary("/nonexistent/libnothing.so");
    const auto e = errorOf([&] { matcher_.GetMatchingPatientIDsLocal(db_.registry(), *db_.sets().GetAbstract(1)); });
    // Reset before the assertions, since a failing ASSERT_TRUE leaves the test at once and the bad
    // path would stay set for later tests.
    setPemmoraLibrary("");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, kMatcherError);
    EXPECT_NE(e->description.find("libnothing.so"), std::string::npos);
}

TEST_F(MatcherTest, TheHostsContextHearsTheOutcome)
{
    // Keeps the calls in order, so that the final comparison checks both their number and their
    // sequence.
    struct Recorder : ObjectContext {
        std::vector<std::string> heard;
        void SetComplete() override { heard.push_back("complete"); }
        void SetAbort() override { heard.push_back("abort"); }
    };
    auto recorder = std::make_shared<Recorder>();
    // The lambda holds a shared pointer of its own, which keeps the recorder alive for as long as
    // the source is set. ReadMatchingParams runs after this but adds nothing to the list.
    setObjectContextSource([recorder] { return recorder; });
    ASSERT_TRUE(matcher_.ReadMatchingParams(db_.registryConnectionString()));
    matcher_.GetMatchingPatientIDsLocal(db_.registry(), *db_.sets().GetAbstract(1));
    // Takes away the blocking rules, which the search reads on every call, so the second search
    // fails and must report an abort.
    db_.exec("DROP TABLE tblBlockingParameters");
    EXPECT_TRUE(errorOf([&] { matcher_.GetMatchingPatientIDsLocal(db_.registry(), *db_.sets().GetAbstract(1)); }));
    // Takes the recorder out again, because the source is set outside the fixture and would
    // outlive this test.
    setObjectContextSource(nullptr);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"complete", "abort"}));
}

} // namespace
