// The "Held Abstracts" window on either kind of tracking database: what it
// lists, how it sorts, and what "&Ok" moves.
#include "AppSession.h"
#include "IntakeFixture.h"
#include "ModSystem.h"
#include "frmPullHeldAbstracts.h"

#include <QHeaderView>
#include <QTableWidget>

namespace quarnel::intake::test {
namespace {

// Each test gets its own installation on the tracking database given by the parameter, with a
// program, its modules and the window built over it.
class PullHeldAbstracts : public ::testing::TestWithParam<DbProvider> {
protected:
    void SetUp() override
    {
        // A Qt widget can't be constructed before the application object exists, so this comes
        // ahead of the window.
        shell::test::ensureApplication();
        h = std::make_unique<HeadlessProgram>(inst);
        mod = std::make_unique<ModSystem>(h->s->stores(), h->s->folders(), h->s->inProcess(), h->s->objects(), host);
        // The callback only counts, so a test can tell whether OK went on to editing without
        // opening an editor.
        window = std::make_unique<frmPullHeldAbstracts>(h->s->stores(), h->s->editSettings(), h->s->objects(), *mod,
                                                        [this] { ++editingStarted; });
        const std::string bundle = demoBundle('A', 1);
        // Keeps the first record without its CR LF, so the text has just the record's own columns.
        record = bundle.substr(0, bundle.find("\r\n"));
    }

    // A demo record with key fields replaced.
    std::string abstract(const std::string& last, const std::string& first, const std::string& ssn) const
    {
        std::string r = record;
        for (const shell::KeyField& k : h->s->gKeyFields) {
            // A key field with another name gives null here and keeps the demo record's value.
            const std::string* value = k.name == "LASTNAME"    ? &last
                                       : k.name == "FIRSTNAME" ? &first
                                       : k.name == "SOCSEC"    ? &ssn
                                                               : nullptr;
            if (value) {
                std::string padded = *value;
                // Pads a short value with blanks and cuts a long one to the field's width, so the
                // replacement leaves the record's length and the columns after it unchanged.
                padded.resize(static_cast<size_t>(k.length), ' ');
                // Key field positions count from 1, string offsets from 0.
                r.replace(static_cast<size_t>(k.start - 1), padded.size(), padded);
            }
        }
        return r;
    }

    void hold(int32_t id, const std::string& text, const char* heldFor, const Variant& heldBy = Variant("OTH"),
              const Variant& dateHeld = Variant("03/04/2026"))
    {
        // EditsError is fixed at 2 so that the pull test can check that the value travels with the
        // abstract.
        h->s->gTrackDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, HeldBy, DateHeld) "
                                "VALUES (?, ?, 2, ?, ?, ?)",
                                {Variant(id), Variant(text), Variant(heldFor), heldBy, dateHeld});
    }

    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> out;
        for (int r = 0; r < window->grid().rowCount(); ++r)
            out.push_back(window->grid().item(r, c)->text().toStdString());
        return out;
    }

    // Members are destroyed in reverse order, so the window goes before the module, host and
    // program it was built over, and the installation goes last.
    shell::test::ShellInstallation inst{GetParam()};
    std::unique_ptr<HeadlessProgram> h;
    NoDispositionHost host;
    std::unique_ptr<ModSystem> mod;
    std::unique_ptr<frmPullHeldAbstracts> window;
    ScriptedMessageBox boxes;
    std::string record;
    int editingStarted = 0;
};

TEST_P(PullHeldAbstracts, ListsTheUsersRowsSortsByNumberAndPullsTheChosenBlockByteForByte)
{
    // Latin-1 names (byte 233) must come back from the tracking database as
    // the bytes that went in.
    const std::string longName = "M\xC9NDEZ-HOLLINGSWORTH";
    const std::string first = "J\xC9R\xD4ME", ssn = "123456789";
    const std::map<int32_t, std::string> held = {
        {100, abstract(longName, first, ssn)}, {9, abstract("ADAMS", "ANN", "111111111")},
        {20, abstract("BROWN", "BOB", "222222222")}};
    // The map iterates by number, so the rows go in as 9, 20, 100 whatever the order written
    // above.
    for (const auto& [id, text] : held)
        hold(id, text, "TST");
    hold(50, abstract("OTHER", "OLGA", "333333333"), "OTH");

    window->ShowHeldAbs();
    ASSERT_EQ(window->grid().rowCount(), 3) << "only the rows held for the logged-in user";
    EXPECT_EQ(window->grid().horizontalHeaderItem(0)->text(), "Abstract ID");
    EXPECT_EQ(window->grid().horizontalHeaderItem(6)->text(), "Date Held");
    window->sortByColumn(3);   // SSN: text
    // As text, 111111111 < 123456789 < 222222222, which puts 100 between 9 and 20.
    EXPECT_EQ(column(0), (std::vector<std::string>{"9", "100", "20"}));
    window->sortByColumn(0);   // numbers as numbers, not "100" < "20" < "9"
    EXPECT_EQ(column(0), (std::vector<std::string>{"9", "20", "100"}));
    // After the sort by number, the bottom row is abstract 100, the one with the accented names.
    const int last = 2;
    // The name has 20 characters and the grid shows the first 15, ending in "HOLLINGS". Comparing
    // as Latin-1 matters because toStdString would give UTF-8.
    EXPECT_EQ(window->grid().item(last, 1)->text(), QString::fromLatin1(longName.substr(0, 15).c_str()));
    // The six-character name is filled to 14 with eight blanks, then one more blank follows.
    EXPECT_EQ(window->grid().item(last, 2)->text(), QString::fromLatin1((first + std::string(14 - first.size(), ' ') + " ").c_str()));
    EXPECT_EQ(window->grid().item(last, 3)->text().toStdString(), ssn + " ");
    EXPECT_EQ(window->grid().item(last, 5)->text(), "OTH");
    EXPECT_EQ(window->grid().item(last, 6)->text(), "03/04/2026");

    // Rows 3 to 2 chosen, dragged upwards: both pulled, the first untouched.
    window->grid().setCurrentCell(last, 0);
    // Selects row indexes 1 and 2, abstracts 20 and 100. The current cell is set first because
    // setting it can itself change the selection.
    window->grid().setRangeSelected(QTableWidgetSelectionRange(1, 0, last, 6), true);
    window->cmdOk_Click();
    EXPECT_EQ(editingStarted, 1);
    EXPECT_TRUE(boxes.shown().empty());
    Connection& track = *h->s->gTrackDB;
    Connection& in = *h->s->gInProcessDB;
    EXPECT_EQ(inProcessIds(*h->s->gInProcessDB), (std::vector<int32_t>{20, 100}));
    for (int32_t id : {20, 100}) {
        EXPECT_EQ(abstractText(in, id), held.at(id));
        EXPECT_EQ(editsError(in, id), 2);
    }
    // Counts can't be negative, so a sum of zero means both rows left the held table.
    EXPECT_EQ(heldRows(track, 20) + heldRows(track, 100), 0);
    EXPECT_EQ(heldRows(track, 9) + heldRows(track, 50), 2);
}

TEST_P(PullHeldAbstracts, NothingHeldForTheUserAnswersThatOkHasNothingToPull)
{
    // The table isn't empty: the answer must depend on the user's own rows, not on the table's.
    hold(50, abstract("OTHER", "OLGA", "333333333"), "OTH");
    window->ShowHeldAbs();
    EXPECT_EQ(window->grid().rowCount(), 0);
    window->cmdOk_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "There is no abstract in Held data base.");
    EXPECT_EQ(boxes.shown()[0].title, "Held Abstracts");
    EXPECT_EQ(editingStarted, 0);
    EXPECT_EQ(inProcessRows(*h->s->gInProcessDB), 0);
    EXPECT_EQ(heldRows(*h->s->gTrackDB), 1);
}

TEST_P(PullHeldAbstracts, ARowWithoutDateOrHolderStopsTheFillingAfterTheRowsBeforeIt)
{
    // The message serves both as the trace label and as the expected text of the box.
    struct Case {
        Variant heldBy, dateHeld;
        const char* message;
    };
    for (const Case& c : {Case{Variant("OTH"), Variant::null(), "DateHeld is null for AbsRefID = 2"},
                          Case{Variant::null(), Variant("03/04/2026"), "HeldBy is null for AbsRefID = 2"}}) {
        SCOPED_TRACE(c.message);
        // Both cases share one fixture, so the boxes and held rows of the first must be cleared
        // before the second.
        boxes.clear();
        h->s->gTrackDB->execute("DELETE FROM tblProcessHeld");
        hold(1, abstract("ADAMS", "ANN", "111111111"), "TST");
        hold(2, abstract("BROWN", "BOB", "222222222"), "TST", c.heldBy, c.dateHeld);
        hold(3, abstract("CLARK", "CID", "333333333"), "TST");
        window->ShowHeldAbs();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].title, "Tavimor");
        // Row 3 is complete but comes after the faulty row 2, so it isn't listed. In the second
        // case this also shows that filling again doesn't add to the earlier list.
        EXPECT_EQ(column(0), (std::vector<std::string>{"1"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, PullHeldAbstracts, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             // Names each run after its provider instead of an index, so a failure
                             // shows which database it came from.
                             return quarnel::test::providerName(info.param);
                         });

} // namespace
} // namespace quarnel::intake::test
