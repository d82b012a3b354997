// A bundle's whole road through the bundle engine on an installation made by
// quarnel-setup: converted, examined, registered, filed, its abstracts
// registered, stamped and transferred, then released.

#include "BundleFixture.h"
#include "Morvet.h"
#include "ReleaseFile.h"
#include "SqlStatement.h"
#include "StoreRows.h"

#include <zip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel::test {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// Gives the first column of each row as text, in the order of the query, and an empty vector if
// there are no rows. Where the order is compared, the query needs an ORDER BY.
std::vector<std::string> column(Connection& c, const std::string& sql)
{
    std::vector<std::string> out;
    SqlStatement st(c, sql);
    while (st.step())
        out.push_back(st.column(0).concatText());
    return out;
}

} // namespace

// Each step works on what the one before it left behind, so their order is fixed. The engine goes
// on with the bundle that CreateBundle returned, and b shows the number and the name it gets on
// the way.
TEST(BundleOnInstallation, ConvertedBundleIsTakenInAndReleased)
{
    BundleInstallation inst;
    ScriptedMessageBox boxes;
    QuarnEngine& engine = inst.engine();
    // The counters hold the next free number. The bundle takes 42 and leaves 43; three abstracts
    // take 5000 to 5002 and leave 5003.
    inst.track->execute("UPDATE BundleID SET BundleId = 42");
    inst.track->execute("UPDATE AbsRefID SET AbsRefID = 5000");

    // The file as a facility sends it, converted as the intake converts it:
    // version 10, fixed length with CR LF.
    const auto& demo = BundleInstallation::records();
    const fs::path raw = inst.writeBundle("HOSP1.TXT", {demo[0], demo[1], demo[2]}, false);
    const fs::path converted = inst.folder("Raw/temp") / "HOSP1.CNV";
    // The size includes the line end: 6694 columns and CR LF make 6696. The 'A' comes back as the
    // first character of each released record.
    ASSERT_EQ(set_output_size(6696, 3, 'A'), 0);
    ASSERT_EQ(convert_file_to_10(raw.c_str(), converted.c_str()), 3);
    fs::remove(raw);

    // Examined.
    std::shared_ptr<clsBundle> b = engine.CreateBundle(converted.string());
    EXPECT_EQ(b->Status(), 0);
    EXPECT_EQ(engine.FailureReason(), "");
    EXPECT_EQ(b->NumberOfAbstracts(), 3);
    EXPECT_TRUE(b->crlf());
    b->setReceivedDate("12012026");

    // Registered.
    ASSERT_TRUE(engine.RegisterBundle("DEM", "DEMO-HOSP-01", ""));
    EXPECT_EQ(b->BundleId(), 42);
    // The query yields the counter's value, not a number of rows.
    EXPECT_EQ(inst.count(*inst.track, "SELECT BundleId FROM BundleID"), 43);
    EXPECT_EQ(column(*inst.track, "SELECT BundleId || ' ' || FileName FROM Bundle_Registration"),
              std::vector<std::string>{"42 HOSP1.CNV"});

    // Filed.
    const std::string convertedBytes = readFile(converted);
    ASSERT_TRUE(engine.DisposeBundle("Selected"));
    const fs::path accepted = inst.folder("Accepted") / "A0000042.BUN";
    EXPECT_EQ(b->name(), accepted.string());
    std::string blanks = convertedBytes;
    // The accepted copy keeps its length but has two blanks in place of each CR LF. With three
    // records these are at offsets 6694, 13390 and 20086.
    for (size_t at = 6694; at < blanks.size(); at += 6696)
        blanks.replace(at, 2, "  ");
    EXPECT_EQ(readFile(accepted), blanks);
    int error = 0;
    // The archived copy is a zip file with the bundle as its one entry. Its name carries the
    // bundle number in seven digits, like the accepted copy's.
    zip_t* z = zip_open((inst.folder("Archive") / "Z0000042.BUN").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    zip_close(z);
    EXPECT_FALSE(fs::exists(converted));
    EXPECT_TRUE(fs::is_empty(inst.folder("Raw/temp")));
    // A directory is listed in no particular order; comparing with ElementsAre works because each
    // of these folders holds a single entry.
    auto entries = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    EXPECT_THAT(entries(inst.folder("Raw")), ElementsAre("temp"));
    EXPECT_THAT(entries(inst.folder("Archive")), ElementsAre("Z0000042.BUN"));
    EXPECT_THAT(entries(inst.folder("Accepted")), ElementsAre("A0000042.BUN"));

    // Abstracts registered, stamped and transferred.
    ASSERT_TRUE(engine.RegisterAbstracts(true));
    EXPECT_EQ(inst.count(*inst.track, "SELECT AbsRefID FROM AbsRefID"), 5003);
    // This sorts by the joined text, which agrees with the numbers as long as they all have four
    // digits.
    EXPECT_THAT(column(*inst.track, "SELECT AbsRefID || ' ' || BundleId FROM Abstract_Registration ORDER BY 1"),
                ElementsAre("5000 42", "5001 42", "5002 42"));
    // Sorting by rowid shows the order in which the events were written: an abstract goes through
    // all three before the next one begins.
    EXPECT_THAT(column(*inst.track, "SELECT AbsRefID || ' ' || d.Event_Description FROM Abstract_Processing_Event e "
                                    "JOIN Process_Event_Description d ON d.Process_Event_Code = e.process_event_code "
                                    "ORDER BY e.rowid"),
                ElementsAre("5000 Register Abstract", "5000 Stamp Abstract", "5000 Transfer InProcess",
                            "5001 Register Abstract", "5001 Stamp Abstract", "5001 Transfer InProcess",
                            "5002 Register Abstract", "5002 Stamp Abstract", "5002 Transfer InProcess"));
    // SQLite counts from 1, so the stamp fills columns 5955 to 5964: the number at the left, then
    // blanks up to ten characters.
    EXPECT_THAT(column(*inst.inProcess, "SELECT substr(Abstract, 5955, 10) FROM tblProcessHeld ORDER BY AbsRefID"),
                ElementsAre("5000      ", "5001      ", "5002      "));

    // Released.
    std::string names;
    // Starts at -1, so that the 0 expected below must have been set by Release.
    int32_t released = 0, left = -1;
    engine.Release(names, released, left);
    EXPECT_EQ(names, (inst.folder("Released") / "P0000042.BUN").string());
    EXPECT_EQ(released, 3);
    EXPECT_EQ(left, 0);
    const std::string file = readFile(inst.folder("Released") / "P0000042.BUN");
    // Checked with ASSERT, as the loop relies on whole records: 3 times 6696 is 20088 bytes.
    ASSERT_EQ(file.size(), 3u * 6696);
    for (size_t at = 0; at < file.size(); at += 6696) {
        EXPECT_EQ(file[at], 'A');
        // The CR LF that the accepted copy lacks is back in the released file.
        EXPECT_EQ(file.substr(at + 6694, 2), "\r\n");
    }
    EXPECT_EQ(inst.count(*inst.inProcess, "SELECT COUNT(*) FROM Temp"), 0);
    EXPECT_EQ(eventsNamed(*inst.track, "Relase Abstract"), 3);
    EXPECT_TRUE(boxes.shown().empty());
}

// Two abstracts with different dispositions, one of them marked with an edits error, are released
// together, and the edit results of both must follow.
TEST(BundleOnInstallation, ReleasedAbstractsCarryTheirDispositionInTheEditResults)
{
    BundleInstallation inst;
    ScriptedMessageBox boxes;
    QuarnEngine& engine = inst.engine();
    const auto& demo = BundleInstallation::records();
    inst.takeIn(inst.writeBundle("two.txt", {demo[0], demo[1]}, true));
    ASSERT_TRUE(engine.RegisterAbstracts(true));
    // The ids 1 and 2 are those the new installation hands out first, since this test leaves the
    // counter alone.
    inst.edits->execute("INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Fix, Disposition, UserID) VALUES "
                        "(1, 'a', 1, 'InProcess', 'DEM'), (2, 'b', 0, 'Release', 'DEM')");
    // The error mark does not hold the abstract back: both are counted as released.
    inst.inProcess->execute("UPDATE tblProcessHeld SET EditsError = 1 WHERE AbsRefID = 1");
    std::string names;
    int32_t released = 0, left = -1;
    engine.Release(names, released, left);
    EXPECT_EQ(released, 2);
    // DISTINCT leaves a single value only if both rows, 'InProcess' and 'Release' before, now say
    // the same.
    EXPECT_EQ(column(*inst.edits, "SELECT DISTINCT Disposition FROM ImportEditResult"),
              std::vector<std::string>{"Released"});
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace quarnel::test
