// The stored failures of two registrars on one installation (one edits
// database): a bundle's edit reports still list the abstracts a colleague
// pulled back from the held store before the bundle's end, and the stored
// failures of an earlier version (without an owner) go to their registrars
// at the logins.
#include "AppSession.h"
#include "EditReports.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "SqlStatement.h"
#include "StoredFailures.h"
#include "clsUser.h"

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using quarnel::editruns::reportFileName;

namespace quarnel::disposition::test {

// The bundles are taken in by the take-in, with its fixture.
using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// On an installation whose tracking database is a file, and one whose
// tracking database is on the server; the registrars TST and OTH.
class RegistrarsFailuresTest : public ::testing::TestWithParam<DbProvider> {
protected:
    std::unique_ptr<shell::test::ShellInstallation> installation()
    {
        auto inst = std::make_unique<shell::test::ShellInstallation>(GetParam());
        HeadlessProgram h(*inst);
        addUser(*h.s, "OTH", "Other, Otto");
        return inst;
    }
    static int32_t count(Connection& c, const std::string& sql, const std::vector<Variant>& params = {})
    {
        return countRows(c, sql, params);
    }

    ScriptedMessageBox boxes;
};

// TST takes in the 51 abstracts of DEMO09, holds the first erring one for
// OTH and releases (50 remain); OTH pulls it back and corrects one of its
// failures, and either goes on working on it or releases it at once (the
// release of a pulled-back abstract offers no report); then TST marks the
// rest and releases. TST's reports are of the whole bundle: every abstract
// that failed at the take-in, the pulled one held to OTH with OTH's
// correction, the header's and the summary's counts those of the take-in.
// Every stored failure is accumulated once, by the registrar who last had it.
TEST_P(RegistrarsFailuresTest, ABundlesReportsListTheAbstractAColleaguePulledBackBeforeItsEnd)
{
    for (const bool othReleasesFirst : {false, true}) {
        SCOPED_TRACE(othReleasesFirst ? "OTH releases it first" : "OTH still works on it");
        const auto made = installation();
        const shell::test::ShellInstallation& inst = *made;
        int32_t pulled = 0, original = 0, erring = 0;
        std::map<std::string, int32_t> perEdit;
        {
            HeadlessProgram h(inst);
            HeadlessEnd end(*h.s);
            takeIn(*h.s, "DEMO09.TXT");
            Connection& edits = *h.s->gEditDB;
            original = originalFailures(edits);
            erring = count(edits, "SELECT COUNT(DISTINCT AbsRefID) FROM ImportEditResult WHERE OriginalError <> 0");
            SqlStatement byEdit(edits, "SELECT EditName, COUNT(*) FROM ImportEditResult WHERE OriginalError <> 0 "
                                       "GROUP BY EditName");
            while (byEdit.step())
                perEdit[byEdit.column(0).concatText()] = byEdit.column(1).toInt32();
            pulled = count(edits, "SELECT MIN(AbsRefID) FROM ImportEditResult WHERE OriginalError <> 0");
            ASSERT_GT(pulled, 0);
            h.s->gCurrentRecord = shell::InProcessStore(h.s->stores(), h.s->inProcess()).pullAbstract(pulled);
            end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 50);
        }
        int32_t failuresOfPulled = 0;
        {
            HeadlessProgram o(inst, "OTH");
            HeadlessEnd end(*o.s);
            ASSERT_EQ(end.mod().held().MoveAbstractsFromHeldToInProc({pulled}), std::vector<int32_t>{pulled});
            runEditsAfterPull(*o.s);
            Connection& edits = *o.s->gEditDB;
            failuresOfPulled =
                count(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE AbsRefID = ? AND OriginalError <> 0",
                      {Variant(pulled)});
            ASSERT_GT(failuresOfPulled, 1);
            // The correction of one field: its failure no longer reported.
            inprocess::FailureWriter(edits, "OTH")
                .fixed(count(edits, "SELECT MIN(ID) FROM ImportEditResult WHERE AbsRefID = ?", {Variant(pulled)}),
                       "CORRECTED");
            if (othReleasesFirst) {
                boxes.clear();
                end.mod().marks().ReleaseAllAbstract();
                end.end().release(ReleaseRequest::Release);
                EXPECT_EQ(inProcessRows(*o.s->gInProcessDB), 0);
                EXPECT_EQ(storedFailures(edits, pulled), 0) << "accumulated at OTH's end";
            }
        }
        {
            HeadlessProgram h(inst);
            HeadlessEnd end(*h.s);
            boxes.clear();   // the report offer is answered OK
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
            ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
            ASSERT_EQ(end.viewedReports.size(), 2u);

            const std::string detailed = fileText(fs::path(h.s->gReportsDir) / "R0000001.TXT");
            EXPECT_EQ(reportValueAfter(detailed, "Total abstracts in the bundle: "), "51");
            EXPECT_EQ(reportValueAfter(detailed, "Error Messages from Original File      = "),
                      " " + std::to_string(original) + " ");
            const std::map<int32_t, std::string> listed = reportEntries(detailed);
            EXPECT_EQ(listed.size(), static_cast<size_t>(erring));
            ASSERT_TRUE(listed.count(pulled));
            EXPECT_EQ(listed.at(pulled), "AbsRefID: " + std::to_string(pulled) + "      Errors Messages:  " +
                                             std::to_string(failuresOfPulled) +
                                             "     Fixed: 1     Status: Held to OTH\r\r");
            EXPECT_NE(detailed.find("CORRECTED\r\n"), std::string::npos) << "OTH's correction";

            const std::string summary = fileText(fs::path(h.s->gReportsDir) / "S0000001.TXT");
            std::map<std::string, int32_t> reported;
            std::istringstream lines(summary.substr(summary.find("Original errors grouped by edit names:")));
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            while (std::getline(lines, line) && line.size() > 70)
                reported[line.substr(0, line.find_last_not_of(' ', 68) + 1)] = std::stoi(line.substr(69));
            ASSERT_FALSE(perEdit.empty());
            EXPECT_EQ(reported, perEdit);

            // Each failure accumulated once, under the bundle, by the
            // registrar who had it last; the pulled abstract's wait for OTH.
            Connection& edits = *h.s->gEditDB;
            Connection& track = *h.s->gTrackDB;
            const int32_t othsStill = othReleasesFirst ? 0 : failuresOfPulled;
            EXPECT_EQ(originalFailures(edits), othsStill);
            EXPECT_EQ(count(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE UserID <> 'OTH'"), 0);
            EXPECT_EQ(handedOverFailures(edits), 0);
            EXPECT_EQ(accumulatedOriginalFailures(track), original - othsStill);
            EXPECT_EQ(count(track, "SELECT COUNT(*) FROM editresults_accumulate WHERE bundleid <> 1"), 0);
        }
        if (!othReleasesFirst) {
            // OTH's release later: the pulled abstract's failures, once.
            HeadlessProgram o(inst, "OTH");
            HeadlessEnd end(*o.s);
            o.s->gHeldMode = true;
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
            EXPECT_EQ(storedFailures(*o.s->gEditDB), 0);
            EXPECT_EQ(accumulatedOriginalFailures(*o.s->gTrackDB), original);
        }
    }
}

// An installation of an earlier version, whose stored failures had no
// owner, is upgraded while TST and OTH each have a bundle in work: TST has
// held one abstract for OTH, released one and rejected one, and has the rest
// in process; OTH has all of his in process. TST's login gives TST the rows
// of TST's abstracts (in process, held by TST, released and rejected by
// TST), not OTH's: TST's end reports and accumulates TST's alone, and OTH's
// work keeps its failures. OTH's login gives OTH the rest, once.
TEST_P(RegistrarsFailuresTest, FailuresWithoutAnOwnerGoToTheirRegistrarsAtTheLogins)
{
    const auto made = installation();
    const shell::test::ShellInstallation& inst = *made;
    const auto takeInBundle = [](shell::AppSession& s, int abstracts) {
        std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', abstracts);
        takeIn(s, "B.DAT");
    };
    const auto erringIds = [](Connection& edits, const std::string& user) {
        std::vector<int32_t> ids;
        SqlStatement st(edits, "SELECT DISTINCT AbsRefID FROM ImportEditResult WHERE UserID = ? ORDER BY AbsRefID",
                        {Variant(user)});
        while (st.step())
            ids.push_back(st.column(0).toInt32());
        return ids;
    };
    std::vector<int32_t> tst, oth;
    std::map<int32_t, int32_t> before;   // the stored failures of each abstract
    {
        HeadlessProgram o(inst, "OTH");
        takeInBundle(*o.s, 4);
        oth = erringIds(*o.s->gEditDB, "OTH");
    }
    {
        HeadlessProgram h(inst);
        HeadlessEnd end(*h.s);
        takeInBundle(*h.s, 7);
        tst = erringIds(*h.s->gEditDB, "TST");
        ASSERT_GE(tst.size(), 5u);
        ASSERT_GE(oth.size(), 1u);
        shell::InProcessStore store(h.s->stores(), h.s->inProcess());
        h.s->gCurrentRecord = store.pullAbstract(tst[0]);
        end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "OTH");
        h.s->gCurrentRecord = store.pullAbstract(tst[1]);
        end.mod().marks().ReleaseAbstract();
        h.s->gCurrentRecord = store.pullAbstract(tst[2]);
        end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Rejected, "");
        end.end().release(ReleaseRequest::Release);
        ASSERT_EQ(heldRowsFor(*h.s->gTrackDB, "OTH", tst[0]), 1);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB, tst[1]), 0);
        for (const std::vector<int32_t>* ids : {&tst, &oth})
            for (int32_t id : *ids)
                before[id] = storedFailures(*h.s->gEditDB, id);
        // The earlier version's rows: no owner.
        h.s->gEditDB->execute("UPDATE ImportEditResult SET UserID = NULL");
    }
    const auto ownedBy = [&](Connection& edits, const std::vector<int32_t>& ids, const char* owner) {
        int32_t rows = 0;
        for (int32_t id : ids)
            rows += count(edits, std::string("SELECT COUNT(*) FROM ImportEditResult WHERE AbsRefID = ? AND UserID ") +
                                     (owner ? "= ?" : "IS NULL"),
                          owner ? std::vector<Variant>{Variant(id), Variant(std::string(owner))}
                                : std::vector<Variant>{Variant(id)});
        return rows;
    };
    const auto rowsOf = [&](const std::vector<int32_t>& ids) {
        int32_t rows = 0;
        for (int32_t id : ids)
            rows += before[id];
        return rows;
    };
    {
        HeadlessProgram h(inst);   // TST's login
        Connection& edits = *h.s->gEditDB;
        EXPECT_EQ(ownedBy(edits, tst, "TST"), rowsOf(tst));
        EXPECT_EQ(ownedBy(edits, oth, nullptr), rowsOf(oth)) << "OTH's stay without owner until OTH's login";
        // TST's end: the report of TST's bundle, the accumulation of TST's rows.
        HeadlessEnd end(*h.s);
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        ASSERT_EQ(inProcessRows(*h.s->gInProcessDB), 0);
        const std::map<int32_t, std::string> listed =
            reportEntries(fileText(fs::path(h.s->gReportsDir) / reportFileName('R', shell::InProcessStore(h.s->stores(), h.s->inProcess()).GetActiveBundleID())));
        EXPECT_EQ(listed.size(), tst.size());
        ASSERT_TRUE(listed.count(tst[0]));
        EXPECT_NE(listed.at(tst[0]).find("Status: Held to OTH"), std::string::npos) << listed.at(tst[0]);
        EXPECT_NE(listed.at(tst[2]).find("Status: Rejected"), std::string::npos) << listed.at(tst[2]);
        for (int32_t id : oth)
            EXPECT_EQ(listed.count(id), 0u) << id;
        EXPECT_EQ(ownedBy(edits, tst, "TST") + ownedBy(edits, tst, nullptr), 0);
        EXPECT_EQ(ownedBy(edits, oth, nullptr), rowsOf(oth));
    }
    {
        HeadlessProgram o(inst, "OTH");   // OTH's login
        Connection& edits = *o.s->gEditDB;
        EXPECT_EQ(ownedBy(edits, oth, "OTH"), rowsOf(oth));
        EXPECT_EQ(count(edits, "SELECT COUNT(*) FROM ImportEditResult WHERE UserID IS NULL"), 0);
        inprocess::StoredFailures failures(edits, "OTH");
        for (int32_t id : oth)
            EXPECT_EQ(failures.dispositionsOf({id}).size(), static_cast<size_t>(before[id])) << id;
    }
    // Accumulated once each: TST's, and none of OTH's yet.
    HeadlessProgram h(inst);
    EXPECT_EQ(accumulatedRows(*h.s->gTrackDB), rowsOf(tst));
}

INSTANTIATE_TEST_SUITE_P(Tracking, RegistrarsFailuresTest, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::disposition::test
