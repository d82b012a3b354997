/*
 * Checks reading and writing of ini values, and how a value becomes a path. The fixture tests
 * write a small ini file and read it back through ReadQuarnelIni. The path tests call
 * resolveIniPath on plain strings, with a table of cases crossing the form of the value with the
 * key's rule. The last test pins the order of the key list.
 */
#include "QuarnelIni.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees an ini file left by
// another.
class QuarnelIniTest : public ::testing::Test {
protected:
    void write(const std::string& text) { test::writeFile(ini(), text); }
    std::filesystem::path ini() const { return tmp_ / "Quarnel.ini"; }
    test::TempDir tmp_;
};

TEST_F(QuarnelIniTest, MissingKeySectionOrNotAvailableCountAsMissing)
{
    // ControlDb is present but holds the placeholder text; the checks below then try an absent
    // key, an absent section and an absent file. The final CatvalsDb read shows that the same file
    // does yield real values.
    write("[Mdbs]\nControlDb=Not Available\nCatvalsDb=/x/Catvals.mdb\n");
    EXPECT_EQ(ReadQuarnelIni(ini(), "Mdbs", "ControlDb"), std::nullopt);
    EXPECT_EQ(ReadQuarnelIni(ini(), "Mdbs", "QuarnDbPath"), std::nullopt);
    EXPECT_EQ(ReadQuarnelIni(ini(), "Docs", "Help"), std::nullopt);
    EXPECT_EQ(ReadQuarnelIni(tmp_ / "missing.ini", "Mdbs", "CatvalsDb"), std::nullopt);
    EXPECT_EQ(ReadQuarnelIni(ini(), "Mdbs", "CatvalsDb"), std::string("/x/Catvals.mdb"));
}

TEST_F(QuarnelIniTest, NamesMatchWithoutCaseAndBlanksEitherWay)
{
    // The program asks for "RawAbstracts " with a trailing blank; a file may
    // spell it with or without.
    write("[ systemdefaultdirs ]\nRAWABSTRACTS=/Raw\nReports  =  /Reports\n");
    EXPECT_EQ(ReadQuarnelIni(ini(), inikeys::RawAbstracts.section, inikeys::RawAbstracts.key), std::string("/Raw"));
    // Here the blank is on the caller's side, and the blanks around the equals sign belong to
    // neither the key nor the value.
    EXPECT_EQ(ReadQuarnelIni(ini(), "SystemDefaultDirs", "Reports "), std::string("/Reports"));
}

TEST_F(QuarnelIniTest, ValuesArriveCutTo254Characters)
{
    // The value is 301 characters with its slash, so 47 are dropped.
    write("[Docs]\nHelp=/" + std::string(300, 'h') + "\n");
    EXPECT_EQ(ReadQuarnelIni(ini(), "Docs", "Help")->size(), 254u);
}

TEST_F(QuarnelIniTest, WriteAddsAKeyToTheUserSection)
{
    write("[Mdbs]\nControlDb=/c\n");
    // The file has no DEM section yet, so the write has to create it and leave Mdbs as it was.
    // Reading back in the other case shows that lookup ignores case for written keys too.
    ASSERT_TRUE(WriteQuarnelIni(ini(), "DEM", "Raw", "/srv/raw"));
    EXPECT_EQ(ReadQuarnelIni(ini(), "dem", "RAW"), std::string("/srv/raw"));
    EXPECT_EQ(ReadQuarnelIni(ini(), "Mdbs", "ControlDb"), std::string("/c"));
    // A missing parent folder is reported as false, not by an exception, and is not created on the
    // way.
    EXPECT_FALSE(WriteQuarnelIni(tmp_ / "no" / "such" / "Quarnel.ini", "DEM", "Raw", "/x"));
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only characters GoogleTest accepts there.
struct PathCase {
    const char* name;
    const char* value;
    IniPathRule rule;
    const char* expected;
};

class ResolveIniPathCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResolveIniPathCases, GivesThePathTheValueNames)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(resolveIniPath("/opt/quarnel", c.value, c.rule), c.expected);
}

// A leading slash is decided before any colon: "/mnt/a:b/Raw" stays as written even under
// PathColonAppended. That rule only changes drive-letter values, where "C:\Edits.mdb" is put
// straight after "/opt/quarnel" with no separator, while IniPathRule::Path returns such a value
// untouched.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, ResolveIniPathCases,
    ::testing::Values(
        // Absolute: as written, whatever the key, so a folder may be on another disk or a mount.
        PathCase{"AbsoluteFolder", "/srv/registry/Raw", IniPathRule::Path, "/srv/registry/Raw"},
        PathCase{"AbsoluteFileOfAnAppendedKey", "/mnt/share/QuarnEdits.mdb", IniPathRule::PathColonAppended,
                 "/mnt/share/QuarnEdits.mdb"},
        PathCase{"AbsoluteHoldingAColon", "/mnt/a:b/Raw", IniPathRule::PathColonAppended, "/mnt/a:b/Raw"},
        // Relative: joined to the installation folder with one separator.
        PathCase{"RelativeFolder", "Raw", IniPathRule::Path, "/opt/quarnel/Raw"},
        PathCase{"RelativeFile", "Mdbs/Control.mdb", IniPathRule::Path, "/opt/quarnel/Mdbs/Control.mdb"},
        PathCase{"RelativeOfAnAppendedKey", "Bundles/Accepted", IniPathRule::PathColonAppended,
                 "/opt/quarnel/Bundles/Accepted"},
        PathCase{"RelativeUpward", "../shared/Reports", IniPathRule::Path, "/opt/quarnel/../shared/Reports"},
        // Drive-letter values read as before: as written, or appended for the keys that always appended.
        PathCase{"DriveLetter", "C:\\Quarnel\\Raw", IniPathRule::Path, "C:\\Quarnel\\Raw"},
        PathCase{"DriveLetterForwardSlashes", "Q:/Raw", IniPathRule::Path, "Q:/Raw"},
        PathCase{"DriveLetterOfAnAppendedKey", "C:\\Edits.mdb", IniPathRule::PathColonAppended,
                 "/opt/quarnelC:\\Edits.mdb"},
        // Empty: the installation folder itself.
        PathCase{"Empty", "", IniPathRule::Path, "/opt/quarnel"},
        PathCase{"EmptyOfAnAppendedKey", "", IniPathRule::PathColonAppended, "/opt/quarnel"},
        // A connection string is not a path.
        PathCase{"ConnectionString", "Provider=PostgreSQL;host=db", IniPathRule::NotAPath,
                 "Provider=PostgreSQL;host=db"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveIniPath, JoinsToTheRootFolderWithOneSeparator)
{
    // The root folder already ends in a slash, so adding another would give "//Raw".
    EXPECT_EQ(resolveIniPath("/", "Raw", IniPathRule::Path), "/Raw");
}

TEST(QuarnelIniKeys, EveryKeyInReadingOrder)
{
    const auto& keys = quarnelIniKeys();
    // Stops the test on a wrong count, since the indexing below relies on it.
    ASSERT_EQ(keys.size(), 14u);
    EXPECT_EQ(keys.front().key, "ControlDb");
    EXPECT_EQ(keys[3].key, "TrackingDbConnectionString");
    // The trailing blank is part of the stored key, and this comparison is exact, unlike lookups
    // in the file.
    EXPECT_EQ(keys[6].key, "InProcessAbstracts ");
    EXPECT_EQ(keys.back().key, "ArchiveBundleFolder");
    EXPECT_EQ(programFolderFor("/opt/quarnel/Quarnel.ini"), "/opt/quarnel");
}

} // namespace
