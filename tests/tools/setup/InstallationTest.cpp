#include "Installation.h"

#include "Connection.h"
#include "FieldDescription.h"
#include "IniFile.h"
#include "LayoutSummary.h"
#include "NAACCRLayout.h"
#include "TempDir.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;
using quarnel::IniFile;
using quarnel::setup::createInstallation;
using quarnel::setup::FieldDescription;
using quarnel::setup::InstallError;
using quarnel::test::readFile;
using quarnel::test::TempDir;
using quarnel::test::writeFile;

namespace {

// Everything in `dir` whose name marks a half-built installation.
size_t workFolders(const fs::path& dir)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".setup-") != std::string::npos;
    return n;
}

std::string refusal(const fs::path& dir)
{
    try {
        createInstallation(dir);
    } catch (const InstallError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(Installation, WritesIniAndDatabasesNamedByIt)
{
    TempDir tmp;
    const fs::path dir = tmp / "site" / "quarnel";   // parents are made as needed
    createInstallation(dir);

    const IniFile ini = IniFile::load(dir / "Quarnel.ini");
    EXPECT_EQ(ini.value("Mdbs", "ControlDb"), (dir / "Mdbs" / "Control.mdb").string());
    EXPECT_EQ(ini.value("Mdbs", "CatvalsDb"), (dir / "Mdbs" / "Catvals.mdb").string());
    // The program appends this one to its own folder exactly as written.
    EXPECT_EQ(ini.value("Mdbs", "QuarnDbPath"), "/Mdbs/QuarnEdits.mdb");
    EXPECT_EQ(ini.value("Mdbs", "TrackingDbConnectionString"),
              quarnel::connectionStringFor(dir / "Mdbs" / "Tracking.mdb"));
    for (const char* db : {"Control.mdb", "Catvals.mdb", "QuarnEdits.mdb", "Tracking.mdb"}) {
        const std::string bytes = readFile(dir / "Mdbs" / db);
        EXPECT_EQ(bytes.rfind("SQLite format 3", 0), 0u) << db;
    }
    EXPECT_EQ(workFolders(tmp.path() / "site"), 0u);
}

TEST(Installation, AcceptsAnEmptyFolder)
{
    TempDir tmp;
    fs::create_directory(tmp / "empty");
    createInstallation(tmp / "empty/");   // a trailing separator names the same folder
    EXPECT_TRUE(fs::exists(tmp / "empty" / "Quarnel.ini"));
    EXPECT_EQ(workFolders(tmp.path()), 0u);
}

TEST(Installation, RefusesToOverwriteAndLeavesEverythingAsItWas)
{
    TempDir tmp;
    createInstallation(tmp / "installed");
    writeFile(tmp / "installed" / "Quarnel.ini", "[Mdbs]\nControlDb=/mine\n");
    fs::create_directory(tmp / "busy");
    writeFile(tmp / "busy" / "notes.txt", "keep me");
    writeFile(tmp / "plainfile", "x");

    EXPECT_NE(refusal(tmp / "installed").find("already holds a Quarnel installation"), std::string::npos);
    EXPECT_NE(refusal(tmp / "busy").find("is not empty"), std::string::npos);
    EXPECT_NE(refusal(tmp / "plainfile").find("is not a folder"), std::string::npos);

    EXPECT_EQ(readFile(tmp / "installed" / "Quarnel.ini"), "[Mdbs]\nControlDb=/mine\n");
    EXPECT_EQ(readFile(tmp / "busy" / "notes.txt"), "keep me");
    EXPECT_FALSE(fs::exists(tmp / "busy" / "Mdbs"));
    EXPECT_EQ(workFolders(tmp.path()), 0u);
}

TEST(Installation, FailingStepLeavesNoHalfInstallation)
{
    // A folder whose database paths do not fit an INI value: the databases
    // are written first, then Quarnel.ini fails, and nothing may remain.
    TempDir tmp;
    const fs::path deep = tmp / std::string(120, 'd') / std::string(120, 'e');
    const std::string why = refusal(deep);
    EXPECT_NE(why.find("Quarnel.ini"), std::string::npos) << why;
    EXPECT_NE(why.find("longer than"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(deep));
    EXPECT_EQ(workFolders(deep.parent_path()), 0u);
}

// Connection strings carry the data source quoted: a folder whose name looks
// like more of the string still names the files within it.
TEST(Installation, AFolderNamedLikeAConnectionStringWorks)
{
    TempDir tmp;
    const fs::path dir = tmp / "Registry;Data Source=\"other\";Mode='x'";
    createInstallation(dir);
    const IniFile ini = IniFile::load(dir / "Quarnel.ini");
    auto tracking = quarnel::Connection::create();
    tracking->open(ini.value("Mdbs", "TrackingDbConnectionString"), "", "");
    tracking->execute("CREATE TABLE Probe (x INTEGER)");
    tracking->close();
    EXPECT_EQ(readFile(dir / "Mdbs" / "Tracking.mdb").rfind("SQLite format 3", 0), 0u);
    EXPECT_FALSE(fs::exists(tmp / "Registry")) << "nothing is made beside the folder";

    std::ostringstream summary;
    quarnel::setup::printLayoutSummary(dir, summary);
    EXPECT_NE(summary.str().find("NAACCR layout version 10"), std::string::npos) << summary.str();
}

TEST(Installation, ControlDatabaseLoadsTheVersion10Layout)
{
    TempDir tmp;
    createInstallation(tmp / "q");
    const std::string controlDb = IniFile::load(tmp / "q" / "Quarnel.ini").value("Mdbs", "ControlDb");

    quarnel::VexConnection connections;
    connections.setApplicationName("Quarnel");
    connections.setControl(connections.Connect(quarnel::connectionStringFor(controlDb),
                                               quarnel::vexModeReadWrite, 30, 30));
    quarnel::VexDataSets dataSets;
    const auto layout = dataSets.GetNAACCRLayout(-1, "ColumnStart");

    EXPECT_EQ(layout->Version(), "10");
    EXPECT_EQ(layout->RecordLength(quarnel::vexRecordTypeA), 6694);
    EXPECT_EQ(layout->RecordLength(quarnel::vexRecordTypeC), 2644);
    EXPECT_EQ(layout->RecordLength(quarnel::vexRecordTypeI), 1946);
    EXPECT_EQ(layout->ColProjects(), 5925);

    // The control table is the description, field for field.
    const FieldDescription& d = FieldDescription::version10();
    ASSERT_EQ(layout->FieldsCount(), static_cast<int16_t>(d.fields().size()));
    EXPECT_EQ(layout->TextFieldsCount(), d.textFieldCount());
    for (const auto& f : d.fields()) {
        SCOPED_TRACE(f.name);
        const int16_t i = layout->IndexByFieldName(f.name);
        ASSERT_GT(i, 0);
        EXPECT_EQ(layout->FieldNumber(i), f.itemNo);
        EXPECT_EQ(layout->FieldStart(i), f.start);
        EXPECT_EQ(layout->FieldLength(i), f.length);
        EXPECT_EQ(layout->FieldType(i), f.prompting);
        EXPECT_EQ(layout->FieldJustification(i), f.justification);
        EXPECT_EQ(layout->FieldPromptingValue(i), f.promptingValue);
        EXPECT_EQ(layout->IsProtected(i) != 0, f.isProtected);
        // Text fields take the first indexes whatever the column order.
        EXPECT_EQ(i <= layout->TextFieldsCount(), f.isText());
    }

    // Read in another column's order, the text fields still take 1..t.
    for (const char* order : {"NAACCR_Item_No", "FieldName"}) {
        SCOPED_TRACE(order);
        quarnel::VexDataSets other;
        const auto byOther = other.GetNAACCRLayout(-1, order);
        ASSERT_EQ(byOther->TextFieldsCount(), d.textFieldCount());
        for (const auto& f : d.fields())
            EXPECT_EQ(byOther->IndexByFieldName(f.name) <= byOther->TextFieldsCount(), f.isText()) << f.name;
    }
    connections.setControl(nullptr);
}

// Runs the built tool and returns its exit status and standard output.
std::pair<int, std::string> runTool(const std::string& args)
{
    const fs::path tool = quarnel::test::binaryDir() / "tools" / "quarnel-setup";
    FILE* p = ::popen(("'" + tool.string() + "' " + args + " 2>&1").c_str(), "r");
    if (!p)
        return {-1, ""};
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(QuarnelSetupTool, InstallsAndSummarisesAsScriptsRunDoes)
{
    TempDir tmp;
    const std::string dir = "'" + (tmp / "demo").string() + "'";
    const auto [made, madeOut] = runTool(dir);
    EXPECT_EQ(made, 0) << madeOut;

    const auto [summarised, summary] = runTool("--summary " + dir);
    EXPECT_EQ(summarised, 0) << summary;
    EXPECT_NE(summary.find("NAACCR layout version 10"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Record lengths: A 6694, C 2644, I 1946"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Fields: " + std::to_string(FieldDescription::version10().fields().size())),
              std::string::npos);
    EXPECT_NE(summary.find("Text fields: 19"), std::string::npos) << summary;

    const auto [again, againOut] = runTool(dir);
    EXPECT_EQ(again, 1);
    EXPECT_NE(againOut.find("already holds a Quarnel installation"), std::string::npos) << againOut;
}

} // namespace
