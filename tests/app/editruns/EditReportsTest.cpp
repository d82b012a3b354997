#include "EditReports.h"
#include "EditResultsAccumulation.h"
#include "EditRunsFixture.h"
#include "PlantedName.h"
#include "TempDir.h"
#include "frmRepot.h"

#include "AppSession.h"
#include "ComError.h"
#include "Connection.h"
#include "CrashPoints.h"
#include "DbErrors.h"
#include "ErrorReporter.h"
#include "MessageBox.h"
#include "ServerDatabase.h"
#include "StoredFailures.h"
#include "ProgramVersion.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quarnel::test::readFile;
using quarnel::test::sourceDir;
using quarnel::inprocess::AccumulateEditResults;
using quarnel::inprocess::CompletePendingAccumulation;

namespace quarnel::editruns::test {
namespace {

constexpr const char* kDateTime = "12/14/202610:30:00 PM";

// The box of a report that cannot be written: the file named, and what the
// stop leaves of the end of the bundle and what finishes it.
std::string reportTerminated(const fs::path& path)
{
    return "Unable to open " + path.string() +
           ".  File report terminated.\r\rThe end of the bundle stopped part-way: its edit reports were not "
           "written.\rOnce the cause is mended, Open New Bundle, Select Held Abstracts or the next start of Quarnel "
           "finishes it: the reports are written and offered first, then the edit results accumulated.";
}

class RecordingReportHost : public EditReportHost {
public:
    void showProgress(const std::string& name, const std::string& editSet) override
    {
        events.push_back("progress " + name + " / " + editSet);
        shown = true;
    }
    void setProgress(int percent) override { percent_ = percent; }
    int progress() const override { return percent_; }
    void closeProgress() override
    {
        events.push_back("close");
        shown = false;
    }
    void setBusy(bool busy) override { this->busy = busy; }
    void openViewer(const fs::path& path) override { viewed.push_back(path.filename().string()); }
    std::string dateTimeText() override { return kDateTime; }

    std::vector<std::string> events, viewed;
    bool shown = false, busy = false;

private:
    int percent_ = 0;
};

struct FailureRow {
    int32_t absRefId;
    const char* repHosp;   // nullptr: Null
    const char* editName;
    const char* message;
    const char* field;
    const char* oldValue;   // nullptr: Null
    const char* newValue;   // nullptr: Null
    bool fix;
    bool original;
    const char* disposition;
    const char* editSet = "Demo";
    const char* user = "TST";   // whose store has the abstract
};

Variant textOrNull(const char* s) { return s ? Variant(std::string(s)) : Variant::null(); }

// `folder` made a reports folder every account of the installation's group
// works in (the group of `installation`, read, write and search for it), as
// one outside the installation must be.
std::string groupReportsFolder(const std::filesystem::path& folder, const std::string& installation)
{
    struct stat st {};
    EXPECT_EQ(::stat(installation.c_str(), &st), 0) << installation;
    EXPECT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), st.st_gid), 0) << folder;
    EXPECT_EQ(::chmod(folder.c_str(), 0770), 0) << folder;
    return folder.string();
}

// The reports and the accumulation on either kind of tracking database.
class EditReportsTest : public EditRunsTest, public ::testing::WithParamInterface<DbProvider> {
protected:
    EditReportsTest() : EditRunsTest(GetParam()) {}

    void SetUp() override
    {
        EditRunsTest::SetUp();
        s->gReportsDir = groupReportsFolder(reports.path(), s->gAppPath);
        s->gNAACCRMetafile = "C:\\Quarnel\\Edits\\DEMO10.RMF";
        track().execute("INSERT INTO Bundle_Registration (BundleId, FileName, UserSource_Code) VALUES "
                        "(42, 'NORTH0412.BUN', '0000123')");
    }

    Connection& track() { return *s->gTrackDB; }
    Connection& edits() { return *s->gEditDB; }

    // Runs `work` as a process stopped after its database call `stopAt`
    // (what was not committed is gone); true when it ran to its end.
    bool ranUnstoppedUpTo(long stopAt, const std::function<void()>& work)
    {
        struct Stopped {};
        long calls = 0;
        setCrashPointHook([&](const CrashPoint& p) {
            if (p.connection && ++calls == stopAt)
                throw Stopped{};
        });
        bool finished = false;
        try {
            work();
            finished = true;
        } catch (const Stopped&) {
        }
        setCrashPointHook({});
        for (Connection* c : {&edits(), &track()}) {
            c->close();
            c->open();
        }
        return finished;
    }

    void registerAbstract(int32_t id, const char* first, const char* last, const char* ssn, const char* abstractor)
    {
        track().execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId, FirstName, LastName, Ssn, Abstractor) "
                        "VALUES (?, 42, ?, ?, ?, ?)",
                        {Variant(id), textOrNull(first), textOrNull(last), textOrNull(ssn), textOrNull(abstractor)});
    }

    void addFailures(const std::vector<FailureRow>& rows)
    {
        for (const FailureRow& r : rows)
            edits().execute("INSERT INTO ImportEditResult (AbsRefID, EditSet, EditName, ErrorMessage, ErrorField, "
                            "OldValue, NewValue, Fix, OriginalError, RepHosp, Disposition, errornumber, UserID) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            {Variant(r.absRefId), Variant(std::string(r.editSet)), Variant(std::string(r.editName)),
                             Variant(std::string(r.message)), Variant(std::string(r.field)), textOrNull(r.oldValue),
                             textOrNull(r.newValue), Variant(r.fix ? 1 : 0), Variant(r.original ? 1 : 0),
                             textOrNull(r.repHosp), Variant(std::string(r.disposition)), Variant(7),
                             textOrNull(r.user)});
    }

    int32_t rows(Connection& c, const std::string& table)
    {
        return c.scalar("SELECT COUNT(*) FROM " + table).toInt32();
    }

    // The report with the version the build was given (by CMake, to this
    // test) put back to the golden file's marker: a header with any other
    // text there differs from the golden file.
    static std::string withVersionMarker(std::string text)
    {
        const std::string version = std::string("Quarnel Version ") + QUARNEL_BUILD_VERSION + " ";
        const auto at = text.find(version);
        if (at != std::string::npos)
            text.replace(at, version.size(), "Quarnel Version @VERSION@ ");
        return text;
    }

    static std::string golden(const std::string& name)
    {
        return readFile(sourceDir() / "tests" / "app" / "editruns" / "data" / name);
    }

    // A bundle of three erring abstracts over two hospitals: held, rejected,
    // plain; Null values in the report's direct fields; an edit name beyond
    // 70 characters. With `pulledBack`, a fourth that OTH pulled back from
    // the held store (taking its failures over) and corrected in part.
    void fillBundle(bool pulledBack = false)
    {
        registerAbstract(201, "ANNA", "BRANDT", "123456789", "JKL");
        registerAbstract(202, "CARL", "DORN", "987654321", nullptr);
        registerAbstract(203, "EVA", "FRANK", nullptr, "MNO");
        track().execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, heldfor) VALUES (201, 'x', 'ABC')");
        const std::string longEdit = "Date of Diagnosis, Date of Birth, Date of Last Contact (COC) - cross-check "
                                     "of the three";
        addFailures({
            {201, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", "2", true, true, "H"},
            {201, "0000123", longEdit.c_str(), "Date of birth after diagnosis", "Date of Birth", nullptr, nullptr,
             false, true, "H"},
            {202, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", nullptr, false, true, "R"},
            {203, "0000456", "Sex (SEER)", "Sex code 9 is not valid", "Sex", "9", "1", true, true, "Release"},
            // Not original: counted nowhere.
            {203, "0000456", "Age at Diagnosis", "Age does not agree", "Age", "44", nullptr, false, false, "Release"},
        });
        if (!pulledBack)
            return;
        registerAbstract(204, "GUS", "HAHN", "555443333", "JKL");
        addFailures({
            {204, "0000456", "Sex (SEER)", "Sex code 8 is not valid", "Sex", "8", nullptr, false, true, "H"},
            {204, "0000456", "Race", "Race code 55 is not valid", "Race 1", "55", nullptr, false, true, "H"},
        });
        inprocess::StoredFailures(edits(), "OTH").takeOver({204}, {{204, 42}});
        edits().execute("UPDATE ImportEditResult SET Fix = 1, NewValue = '01' WHERE AbsRefID = 204 AND EditName = "
                        "'Race'");
    }

    quarnel::test::TempDir reports;
    RecordingReportHost host;
};

TEST(ReportDateTime, ShortDateThenClockTimeWithoutTheZone)
{
    const QDateTime when(QDate(2026, 12, 15), QTime(0, 4, 17), QTimeZone::utc());
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        const QString text = frmRepot::reportDateTime(when, locale);
        SCOPED_TRACE(text.toStdString());
        const QString date = locale.toString(when.date(), QLocale::ShortFormat);
        EXPECT_TRUE(text.startsWith(date));
        EXPECT_TRUE(text.mid(date.size()).startsWith(QStringLiteral("12:04:17")) ||
                    text.mid(date.size()).startsWith(QStringLiteral("00:04:17")));
        EXPECT_FALSE(text.contains(QStringLiteral("UTC")));
        EXPECT_FALSE(text.endsWith(QLatin1Char(' ')));
    }
}

TEST(ReportText, FollowsTheColumnAndNumberRules)
{
    ReportText t;
    t.text("abc").toColumn(8).text("x").endLine();              // padded to column 8
    t.text(std::string(10, 'y')).toColumn(8).text("z").endLine();   // past it: new line, then padded
    t.number(12).number(-3).cr().endLine();
    EXPECT_EQ(t.bytes(), "abc    x\r\nyyyyyyyyyy\r\n       z\r\n 12 -3 \r\r\n");

    EXPECT_EQ(reportFileName('R', 42), "R0000042.TXT");
    EXPECT_EQ(reportFileName('S', 1234567), "S1234567.TXT");
    EXPECT_THROW(reportFileName('R', 12345678), std::invalid_argument);
}

// Abstract 204 was pulled back by OTH before the end: still listed, held to
// OTH, with OTH's fix; its failures stay OTH's, for OTH's end to accumulate.
TEST_P(EditReportsTest, DetailedAndSummaryReportsMatchTheirGoldenFilesByteForByte)
{
    fillBundle(true);
    EditReports reportsRun(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                           {42, "/home/tst/Quarnel/Accepted/A0000042.BUN", "Demo"}, host);
    boxes.answer(MsgResult::OK);
    reportsRun.WriteEditReports();

    const std::string detailed = readFile(reports / "R0000042.TXT");
    const std::string summary = readFile(reports / "S0000042.TXT");
    if (std::getenv("QUARNEL_WRITE_GOLDEN")) {
        quarnel::test::writeFile(sourceDir() / "tests/app/editruns/data/R0000042.TXT", withVersionMarker(detailed));
        quarnel::test::writeFile(sourceDir() / "tests/app/editruns/data/S0000042.TXT", withVersionMarker(summary));
    }
    EXPECT_EQ(withVersionMarker(detailed), golden("R0000042.TXT"));
    EXPECT_EQ(withVersionMarker(summary), golden("S0000042.TXT"));
    EXPECT_EQ(host.viewed, (std::vector<std::string>{"R0000042.TXT", "S0000042.TXT"}));
    EXPECT_FALSE(host.shown);
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(boxes.shown().empty());
    // The run ends with the accumulation: the failures moved, stamped 42.
    EXPECT_EQ(storedFailures(edits()), 2) << "OTH's";
    EXPECT_EQ(edits().scalar("SELECT COUNT(*) FROM ImportEditResult WHERE UserID = 'OTH'").toInt32(), 2);
    EXPECT_EQ(handedOverFailures(edits()), 0);
    EXPECT_EQ(accumulatedRowsOfBundle(track(), 42), 5);
}

TEST_P(EditReportsTest, NoOriginalErrorsGivesTheHeaderAloneAndStillAccumulates)
{
    addFailures({{301, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", nullptr, false, false,
                  "InProcess"}});
    EditReports run(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                    {42, "A0000042.BUN", "Demo"}, host);
    run.WriteEditReports();

    const std::string detailed = readFile(reports / "R0000042.TXT");
    size_t lines = 0;
    for (size_t at = detailed.find("\r\n"); at != std::string::npos; at = detailed.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 15u);
    EXPECT_NE(detailed.find("Error Messages from Original File      =  0 \r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(reports / "S0000042.TXT"));
    EXPECT_EQ(host.viewed, (std::vector<std::string>{"R0000042.TXT"}));
    // Nothing of this bundle is left to be stamped with the next one's id.
    EXPECT_EQ(storedFailures(edits()), 0);
    EXPECT_EQ(accumulatedRowsOfBundle(track(), 42), 1);
}

TEST_P(EditReportsTest, OfferAsksOnlyOnceTheStoreIsEmpty)
{
    addFailures({{301, "0000123", "Sex (SEER)", "Sex code 7", "Sex", "7", nullptr, false, true, "InProcess"}});
    registerAbstract(301, "A", "B", "1", "JKL");
    EditReports run(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                    {42, "A0000042.BUN", "Demo"}, host);

    putInProcess({{301, demoAbstract("clean abstract", 301)}});
    run.CheckForReportGen();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(storedFailures(edits()), 1);

    s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    boxes.answer(MsgResult::Cancel);
    run.CheckForReportGen();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Press OK to view, print, or save the KETREL report.?");
    EXPECT_EQ(boxes.shown()[0].title, "Report Generation");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::OKCancel);
    EXPECT_TRUE(quarnel::test::folderEntries(reports.path()).empty());
    EXPECT_EQ(storedFailures(edits()), 0);
    EXPECT_EQ(accumulatedRows(track()), 1);
}

// The accumulation after the offer fails in the tracking database (on a
// server, the connection lost while the rows go in), the reports declined
// or written: either way a box names the cause, says how far the end of the
// bundle came and what finishes it, and the program goes on.
TEST_P(EditReportsTest, AFailedAccumulationAfterTheOfferIsToldWhateverTheAnswer)
{
    addFailures({{301, "0000123", "Sex (SEER)", "Sex code 7", "Sex", "7", nullptr, false, true, "InProcess"}});
    registerAbstract(301, "A", "B", "1", "JKL");
    const bool server = track().provider() == DbProvider::PostgreSQL;
    const struct {
        MsgResult answer;
        const char* reports;
        const char* then;
    } cases[] = {
        {MsgResult::Cancel, "declined, and its edit results are not yet accumulated",
         "finishes it: the edit results are then accumulated."},
        {MsgResult::OK, "written, but its edit results are not yet accumulated",
         "finishes it: the reports are written and offered first, then the edit results accumulated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reports);
        EditReports run(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                        {42, "A0000042.BUN", "Demo"}, host);
        bool failed = false;
        setCrashPointHook([&](const CrashPoint& p) {
            if (!failed && p.connection == &track() &&
                std::string(p.statement).find("INSERT INTO \"editresults_accumulate\"") == 0) {
                failed = true;
                if (!server)
                    throw ComError(dberr::ProviderFailure, "Quarnel.Connection", "disk I/O error");
                quarnel::test::cutServerConnection(track());
            }
        });
        boxes.clear();
        boxes.answer(c.answer);
        EXPECT_NO_THROW(run.CheckForReportGen());
        setCrashPointHook({});
        ASSERT_TRUE(failed);
        ASSERT_EQ(boxes.shown().size(), 2u) << "the offer, the failure";
        const MessageBoxRequest& box = boxes.shown()[1];
        EXPECT_FALSE(box.fatal);
        EXPECT_EQ(box.text.rfind(server ? "The connection to the database server was lost" : "disk I/O error", 0), 0u)
            << box.text;
        EXPECT_NE(box.text.find(std::string("\r\rThe end of the bundle stopped part-way: its edit reports were ") +
                                c.reports + ".\r" +
                                (server ? "Once the database server can be reached" : "Once the cause is mended") +
                                ", Open New Bundle, Select Held Abstracts or the next start of Quarnel " + c.then),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(storedFailures(edits()), 1) << "nothing accumulated, nothing lost";
    }
}

TEST_P(EditReportsTest, UnwritableReportFolderStopsTheRunWithoutAccumulating)
{
    fillBundle();
    s->gReportsDir = (reports / "missing").string();
    EditReports run(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                    {42, "A0000042.BUN", "Demo"}, host);
    run.WriteEditReports();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, reportTerminated(reports / "missing" / "R0000042.TXT"));
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(host.viewed.empty());
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(storedFailures(edits()), 5);
}

// The reports folder may be on a disk other accounts write. Whatever such an
// account put under a report's name, the report written is the user's own
// file with the program's mode; a link's target is not written; a folder
// stops the run with the message of a report that cannot be written.
TEST_P(EditReportsTest, AReportNameTakenByAnotherAccountGetsTheUsersOwnFile)
{
    const quarnel::test::ScopedUmask mask(007);
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        quarnel::test::TempDir folder;
        s->gReportsDir = groupReportsFolder(folder.path(), s->gAppPath);
        const auto planted = quarnel::test::PlantedName::plant(c.kind, folder / "R0000042.TXT");
        if (!planted) {
            skipped = true;
            continue;
        }
        fillBundle();
        boxes.clear();
        host.viewed.clear();
        EditReports run(s->stores(), s->folders(), s->inProcess(), s->editSettings(), s->objects(),
                        {42, "A0000042.BUN", "Demo"}, host);
        run.WriteEditReports();
        planted->expectPrivateFileUntouched();
        if (c.kind == quarnel::test::Planted::Folder) {
            planted->expectUntouched();
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, reportTerminated(planted->at()));
            EXPECT_TRUE(host.viewed.empty());
            edits().execute("DELETE FROM ImportEditResult");
        } else {
            EXPECT_TRUE(boxes.shown().empty());
            quarnel::test::expectOwnFile(planted->at(), 0660);
            quarnel::test::expectOwnFile(folder / "S0000042.TXT", 0660);
            EXPECT_NE(readFile(planted->at()).find("EDIT DETAILED REPORT"), std::string::npos);
        }
        track().execute("DELETE FROM Abstract_Registration");
        track().execute("DELETE FROM editresults_accumulate");
        track().execute("DELETE FROM tblProcessHeld");
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// ---------------------------------------------------------------- accumulation

TEST_P(EditReportsTest, AccumulationCopiesEveryRowUnderItsAbstractsBundleThenEmptiesTheStore)
{
    fillBundle();
    // An abstract the tracking database does not know goes under the
    // finished bundle; one of an earlier bundle, whose end was cut short,
    // keeps its own.
    addFailures({{900, nullptr, "Other", "From another edit set", "Sex", "1", nullptr, false, false, "InProcess",
                  "Other set"},
                 {801, nullptr, "Sex (SEER)", "Sex code 8 is not valid", "Sex", "8", nullptr, false, true,
                  "Released"}});
    track().execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId) VALUES (801, 41)");
    AccumulateEditResults(edits(), track(), "TST", {}, 42);
    EXPECT_EQ(storedFailures(edits()), 0);
    EXPECT_EQ(accumulatedRowsOfBundle(track(), 42), 6);
    EXPECT_EQ(track().scalar("SELECT bundleid FROM editresults_accumulate WHERE absrefid = 801").toInt32(), 41);
    // Values as stored, Null included.
    EXPECT_TRUE(track().scalar("SELECT rephosp FROM editresults_accumulate WHERE absrefid = 900").isNull());
    EXPECT_EQ(track().scalar("SELECT oldvalue FROM editresults_accumulate WHERE absrefid = 202").concatText(), "7");
    // A second call finds nothing to copy.
    AccumulateEditResults(edits(), track(), "TST", {}, 42);
    EXPECT_EQ(accumulatedRows(track()), 7);
}

TEST_P(EditReportsTest, AccumulationInHeldModeKeepsEachRowsOwnBundleAndWithoutTargetOnlyEmptiesTheStore)
{
    // Held mode: no bundle is active, yet every row is copied under the
    // bundle its abstract came in (one the tracking database does not know
    // has none).
    fillBundle();
    addFailures({{900, nullptr, "Other", "From another edit set", "Sex", "1", nullptr, false, false, "InProcess"}});
    AccumulateEditResults(edits(), track(), "TST", {}, std::nullopt);
    EXPECT_EQ(storedFailures(edits()), 0);
    EXPECT_EQ(accumulatedRows(track()), 6);
    EXPECT_EQ(accumulatedRowsOfBundle(track(), 42), 5);
    EXPECT_TRUE(track().scalar("SELECT bundleid FROM editresults_accumulate WHERE absrefid = 900").isNull());

    addFailures({{201, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", "2", true, true, "H"}});
    track().execute("DROP TABLE editresults_accumulate");
    AccumulateEditResults(edits(), track(), "TST", {}, 42);
    EXPECT_EQ(storedFailures(edits()), 0);
}

// The edits database is the installation's: one registrar's end of a bundle
// takes that registrar's rows of abstracts no longer at work, never those of
// abstracts still in the registrar's store, nor another registrar's.
TEST_P(EditReportsTest, AccumulationTakesOnlyTheUsersRowsOfAbstractsNoLongerAtWork)
{
    addFailures({{201, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", "2", true, true, "Released"},
                 {202, nullptr, "Race", "Race code 55 is not valid", "Race 1", "55", nullptr, false, true, "InProcess"},
                 {203, nullptr, "Race", "Race code 56 is not valid", "Race 1", "56", nullptr, false, true, "InProcess"}});
    edits().execute("UPDATE ImportEditResult SET UserID = 'DEM' WHERE AbsRefID IN (201, 202)");
    edits().execute("UPDATE ImportEditResult SET UserID = 'OTH' WHERE AbsRefID = 203");
    AccumulateEditResults(edits(), track(), "DEM", {202}, 42);
    EXPECT_EQ(accumulatedRows(track(), 201), 1);
    EXPECT_EQ(accumulatedRows(track()), 1);
    EXPECT_EQ(storedFailures(edits(), 202) + storedFailures(edits(), 203), 2);
    // Once out of the store, the rest goes, each once.
    AccumulateEditResults(edits(), track(), "DEM", {}, 42);
    AccumulateEditResults(edits(), track(), "OTH", {}, 43);
    EXPECT_EQ(storedFailures(edits()), 0);
    EXPECT_EQ(accumulatedRows(track()), 3);
    EXPECT_EQ(track().scalar("SELECT bundleid FROM editresults_accumulate WHERE absrefid = 203").toInt32(), 43);
}

TEST_P(EditReportsTest, AccumulationFailingMidwayLeavesNothingCopiedAndRetryAddsNoDuplicate)
{
    fillBundle();
    // The third copied row is refused by the tracking database.
    const bool server = track().provider() == DbProvider::PostgreSQL;
    if (server)
        track().executeScript(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF (SELECT COUNT(*) FROM editresults_accumulate) >= 2 THEN RAISE EXCEPTION 'disk full'; END IF; "
            "RETURN NEW; END $$; "
            "CREATE TRIGGER refuse BEFORE INSERT ON editresults_accumulate FOR EACH ROW EXECUTE FUNCTION refuse()");
    else
        track().execute("CREATE TRIGGER refuse BEFORE INSERT ON editresults_accumulate WHEN "
                        "(SELECT COUNT(*) FROM editresults_accumulate) >= 2 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(AccumulateEditResults(edits(), track(), "TST", {}, 42), ComError);
    EXPECT_EQ(accumulatedRows(track()), 0);
    EXPECT_EQ(storedFailures(edits()), 5);
    EXPECT_EQ(track().transactionLevel(), 0);

    track().execute(server ? "DROP TRIGGER refuse ON editresults_accumulate" : "DROP TRIGGER refuse");
    AccumulateEditResults(edits(), track(), "TST", {}, 42);
    EXPECT_EQ(accumulatedRows(track()), 5);
    EXPECT_EQ(storedFailures(edits()), 0);
}

// The copy and the emptying are in two databases. Stopped after any database
// call, the next start and the next bundle's accumulation leave every row
// copied once, under the bundle it belongs to, and none left behind.
TEST_P(EditReportsTest, AccumulationStoppedAtAnyDatabaseCallLosesNoRowAndCopiesNoneTwice)
{
    const FailureRow first{201, "0000123", "Sex (SEER)", "Sex code 7 is not valid", "Sex", "7", "2", true, true, "H"};
    const FailureRow second{202, nullptr, "Race", "Race code 55 is not valid", "Race 1", "55", nullptr, false, true,
                            "Released"};
    const FailureRow nextBundle{300, nullptr, "Sex (SEER)", "Sex code 8 is not valid", "Sex", "8", nullptr, false,
                                true, "Released"};
    const auto count = [this](const std::string& sql) { return track().scalar(sql).toInt32(); };
    for (const bool restarted : {true, false}) {
        bool finished = false;
        for (long stopAt = 1; !finished; ++stopAt) {
            SCOPED_TRACE(std::string(restarted ? "restarted" : "not restarted") + ", stopped after call " +
                         std::to_string(stopAt));
            track().execute("DELETE FROM editresults_accumulate");
            if (track().tableName("editresults_accumulate_batch"))
                track().execute("DELETE FROM editresults_accumulate_batch");
            edits().execute("DELETE FROM ImportEditResult");
            addFailures({first, second});
            finished = ranUnstoppedUpTo(stopAt, [&] { AccumulateEditResults(edits(), track(), "TST", {}, 42); });
            const bool noted = edits().tableName("tblAccumulateJournal") &&
                               edits().scalar("SELECT COUNT(*) FROM tblAccumulateJournal").toInt32() > 0;
            if (restarted)
                CompletePendingAccumulation(edits(), track(), "TST");
            addFailures({nextBundle});
            AccumulateEditResults(edits(), track(), "TST", {}, 43);

            EXPECT_EQ(storedFailures(edits()), 0);
            EXPECT_EQ(accumulatedRows(track(), 201), 1);
            EXPECT_EQ(accumulatedRows(track(), 202), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM editresults_accumulate WHERE absrefid = 300 AND bundleid = 43"), 1);
            // Once noted, the batch keeps its own bundle; stopped before that,
            // the accumulation had not begun and the rows go with the next one.
            const int32_t underFirst = accumulatedRowsOfBundle(track(), 42);
            if (noted || finished)
                EXPECT_EQ(underFirst, 2);
            else
                EXPECT_TRUE(underFirst == 0 || underFirst == 2) << underFirst;
            // A name is left only by a stop after its rows were gone: never read again.
            EXPECT_LE(rows(track(), "editresults_accumulate_batch"), 1);
            EXPECT_EQ(track().transactionLevel(), 0);
            EXPECT_EQ(edits().transactionLevel(), 0);
            ASSERT_LT(stopAt, 200) << "the accumulation never ran to its end";
        }
    }
}

// A batch of rows at a time (two here), each batch journaled on its own:
// stopped after any database call, the next start and the next call leave
// every row copied once, under its abstract's own bundle, whichever batch it
// was in, and none left behind.
TEST_P(EditReportsTest, AccumulationInBatchesStoppedAnywhereCopiesEachRowOnceUnderItsOwnBundle)
{
    for (const int32_t id : {201, 202, 203, 204, 205})
        track().execute("INSERT INTO Abstract_Registration (AbsRefID, BundleId) VALUES (?, ?)",
                        {Variant(id), Variant(id < 204 ? 41 : 40)});
    const auto count = [this](const std::string& sql) { return track().scalar(sql).toInt32(); };
    bool finished = false;
    for (long stopAt = 1; !finished; ++stopAt) {
        SCOPED_TRACE("stopped after call " + std::to_string(stopAt));
        track().execute("DELETE FROM editresults_accumulate");
        if (track().tableName("editresults_accumulate_batch"))
            track().execute("DELETE FROM editresults_accumulate_batch");
        edits().execute("DELETE FROM ImportEditResult");
        for (const int32_t id : {201, 202, 203, 204, 205})
            addFailures({{id, nullptr, "Race", "Race code 55 is not valid", "Race 1", "55", nullptr, false, true,
                          "Released"}});
        finished = ranUnstoppedUpTo(stopAt, [&] { AccumulateEditResults(edits(), track(), "TST", {}, 42, 2); });
        CompletePendingAccumulation(edits(), track(), "TST");
        AccumulateEditResults(edits(), track(), "TST", {}, 43, 2);

        EXPECT_EQ(storedFailures(edits()), 0);
        EXPECT_EQ(accumulatedRows(track()), 5);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT absrefid) FROM editresults_accumulate"), 5);
        EXPECT_EQ(accumulatedRowsOfBundle(track(), 41), 3);
        EXPECT_EQ(accumulatedRowsOfBundle(track(), 40), 2);
        ASSERT_LT(stopAt, 400) << "the accumulation never ran to its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, EditReportsTest, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::editruns::test
