#include "QuarnelIni.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace {

class QuarnelIniTest : public ::testing::Test {
protected:
    void write(const std::string& text) { test::writeFile(ini(), text); }
    std::filesystem::path ini() const { return tmp_ / "Quarnel.ini"; }
    test::TempDir tmp_;
};

TEST_F(QuarnelIniTest, MissingKeySectionOrNotAvailableCountAsMissing)
{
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
    EXPECT_EQ(ReadQuarnelIni(ini(), "SystemDefaultDirs", "Reports "), std::string("/Reports"));
}

TEST_F(QuarnelIniTest, ValuesArriveCutTo254Characters)
{
    write("[Docs]\nHelp=/" + std::string(300, 'h') + "\n");
    EXPECT_EQ(ReadQuarnelIni(ini(), "Docs", "Help")->size(), 254u);
}

TEST_F(QuarnelIniTest, WriteAddsAKeyToTheUserSection)
{
    write("[Mdbs]\nControlDb=/c\n");
    ASSERT_TRUE(WriteQuarnelIni(ini(), "DEM", "Raw", "/srv/raw"));
    EXPECT_EQ(ReadQuarnelIni(ini(), "dem", "RAW"), std::string("/srv/raw"));
    EXPECT_EQ(ReadQuarnelIni(ini(), "Mdbs", "ControlDb"), std::string("/c"));
    EXPECT_FALSE(WriteQuarnelIni(tmp_ / "no" / "such" / "Quarnel.ini", "DEM", "Raw", "/x"));
}

TEST(ResolveIniPath, RelativeValuesAreAppendedAsWritten)
{
    const std::string app = "/opt/quarnel";
    EXPECT_EQ(resolveIniPath(app, "/Mdbs/QuarnEdits.mdb", IniPathRule::AppRelative), "/opt/quarnel/Mdbs/QuarnEdits.mdb");
    // No separator is inserted.
    EXPECT_EQ(resolveIniPath(app, "Mdbs/x.mdb", IniPathRule::AppRelative), "/opt/quarnelMdbs/x.mdb");
    EXPECT_EQ(resolveIniPath(app, "/srv/Control.mdb", IniPathRule::Unchanged), "/srv/Control.mdb");
    EXPECT_EQ(resolveIniPath(app, "/Raw", IniPathRule::AppRelativeUnlessColon), "/opt/quarnel/Raw");
    EXPECT_EQ(resolveIniPath(app, "Q:/Raw", IniPathRule::AppRelativeUnlessColon), "Q:/Raw");
}

TEST(QuarnelIniKeys, EveryKeyInReadingOrder)
{
    const auto& keys = quarnelIniKeys();
    ASSERT_EQ(keys.size(), 14u);
    EXPECT_EQ(keys.front().key, "ControlDb");
    EXPECT_EQ(keys[3].key, "TrackingDbConnectionString");
    EXPECT_EQ(keys[6].key, "InProcessAbstracts ");
    EXPECT_EQ(keys.back().key, "ArchiveBundleFolder");
    EXPECT_EQ(programFolderFor("/opt/quarnel/Quarnel.ini"), "/opt/quarnel");
}

} // namespace
