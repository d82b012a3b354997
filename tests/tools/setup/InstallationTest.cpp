#include "Installation.h"

#include "Connection.h"
#include "DemoBundles.h"
#include "DemoRecords.h"
#include "FieldDescription.h"
#include "Accounts.h"
#include "IniFile.h"
#include "LayoutSummary.h"
#include "Morvet.h"
#include "NAACCRLayout.h"
#include "PasswordHash.h"
#include "PlantedName.h"
#include "QuarnelIni.h"
#include "SetupTool.h"
#include "InProcessRoot.h"
#include "SetupCommand.h"
#include "ShellInstallation.h"
#include "TempDir.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <array>
#include <functional>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using quarnel::IniFile;
using quarnel::setup::createInstallation;
using quarnel::setup::FieldDescription;
using quarnel::setup::InstallError;
using quarnel::setup::otherMembersOfGroup;
using quarnel::setup::sharedGroupNote;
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

// Everything in `dir`, and `dir` itself: mode, owner and contents.
std::map<std::string, std::string> everythingIn(const fs::path& dir)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        entries[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                                     (S_ISREG(st.st_mode) ? readFile(e.path()) : std::string());
    }
    struct stat st {};
    ::lstat(dir.c_str(), &st);
    entries["."] = std::to_string(st.st_mode);
    return entries;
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
    // Files of the installation are named relative to it.
    EXPECT_EQ(ini.value("Mdbs", "ControlDb"), "Mdbs/Control.mdb");
    EXPECT_EQ(ini.value("Mdbs", "CatvalsDb"), "Mdbs/Catvals.mdb");
    EXPECT_EQ(ini.value("Mdbs", "QuarnDbPath"), "Mdbs/QuarnEdits.mdb");
    EXPECT_EQ(ini.value("Mdbs", "TrackingDbConnectionString"),
              quarnel::connectionStringFor(dir / "Mdbs" / "Tracking.mdb"));
    for (const char* db : {"Control.mdb", "Catvals.mdb", "QuarnEdits.mdb", "Tracking.mdb"}) {
        const std::string bytes = readFile(dir / "Mdbs" / db);
        EXPECT_EQ(bytes.rfind("SQLite format 3", 0), 0u) << db;
    }
    EXPECT_EQ(workFolders(tmp.path() / "site"), 0u);
}

TEST(Installation, EveryKeyOfQuarnelIniNamesWhatTheInstallationHolds)
{
    TempDir tmp;
    const fs::path dir = tmp / "q";
    createInstallation(dir);
    const fs::path ini = dir / "Quarnel.ini";
    const std::string app = quarnel::programFolderFor(ini);
    for (const quarnel::IniKey& key : quarnel::quarnelIniKeys()) {
        SCOPED_TRACE(std::string(key.key));
        const auto value = quarnel::ReadQuarnelIni(ini, key.section, key.key);
        ASSERT_TRUE(value.has_value());
        if (key.rule == quarnel::IniPathRule::NotAPath)
            continue;
        // Relative, so that the folder can be moved or copied whole.
        EXPECT_FALSE(fs::path(*value).is_absolute()) << *value;
        EXPECT_TRUE(fs::exists(quarnel::resolveIniPath(app, *value, key.rule)));
    }
    for (const std::string& picture : quarnel::setup::toolbarPictureNames())
        EXPECT_EQ(readFile(dir / "Bitmaps" / picture).substr(0, 2), "BM") << picture;
    // Each user's in-process store is the program's to make from its own
    // schema: no template of one stands in the group's folders.
    EXPECT_FALSE(fs::exists(dir / "Mdbs" / "Inproces.mdb"));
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
    const std::string controlDb = (tmp / "q" / IniFile::load(tmp / "q" / "Quarnel.ini").value("Mdbs", "ControlDb")).string();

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

std::pair<int, std::string> runTool(const std::string& args) { return quarnel::test::runSetupTool(args); }

TEST(QuarnelSetupTool, InstallsAndSummarisesAsScriptsRunDoes)
{
    TempDir tmp;
    const std::string dir = "'" + (tmp / "demo").string() + "'";
    const auto [made, madeOut] = runTool(dir + " --generate-passwords");
    EXPECT_EQ(made, 0) << madeOut;

    const auto [summarised, summary] = runTool("--summary " + dir);
    EXPECT_EQ(summarised, 0) << summary;
    EXPECT_NE(summary.find("NAACCR layout version 10"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Record lengths: A 6694, C 2644, I 1946"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Fields: " + std::to_string(FieldDescription::version10().fields().size())),
              std::string::npos);
    EXPECT_NE(summary.find("Text fields: 19"), std::string::npos) << summary;

    const auto [again, againOut] = runTool(dir + " --generate-passwords");
    EXPECT_EQ(again, 1);
    EXPECT_NE(againOut.find("already holds a Quarnel installation"), std::string::npos) << againOut;
}

TEST(QuarnelSetupTool, GivenPasswordsAreStoredAsHashesOnly)
{
    TempDir tmp;
    const fs::path dir = tmp / "site";
    const auto [made, out] = runTool("'" + dir.string() + "' --admin-password Adm1n --user-password Dem0pw");
    ASSERT_EQ(made, 0) << out;
    // Chosen passwords are neither printed nor written down.
    EXPECT_EQ(out.find("Adm1n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "demo-passwords.txt"));

    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        const std::string bytes = readFile(e.path());
        for (const char* clear : {"Adm1n", "ADM1N", "Dem0pw", "DEM0PW"})
            EXPECT_EQ(bytes.find(clear), std::string::npos) << e.path() << " holds " << clear;
    }
    auto track = quarnel::Connection::create();
    track->open(quarnel::connectionStringFor(dir / "Mdbs" / "Tracking.mdb"), "", "");
    const std::string user = track->scalar("SELECT userpassword FROM UserPassword WHERE userid = 'DEM'").concatText();
    const std::string admin = track->scalar("SELECT AdminPass FROM AdminPass").concatText();
    EXPECT_TRUE(quarnel::verifyPassword(user, "DEM0PW"));
    EXPECT_TRUE(quarnel::verifyPassword(admin, "adm1n"));
    EXPECT_EQ(track->scalar("SELECT count(*) FROM UserPassword").concatText(), "1");
    EXPECT_EQ(track->scalar("SELECT count(*) FROM AdminPass").concatText(), "1");
}

TEST(QuarnelSetupTool, TakesTheAdministratorPasswordFromStandardInputAndHashesAtFullCost)
{
    TempDir tmp;
    const fs::path dir = tmp / "site";
    const std::string longPassword = "a rather long admin pass";   // 24 characters
    // Both from standard input, neither on the command line: a line each.
    writeFile(tmp / "pw", longPassword + "\nDem0pw\n");
    const auto [made, out] = runTool("'" + dir.string() + "' --admin-password-file - --user-password-file - < '" +
                                     (tmp / "pw").string() + "'");
    ASSERT_EQ(made, 0) << out;
    auto track = quarnel::Connection::create();
    track->open(quarnel::connectionStringFor(dir / "Mdbs" / "Tracking.mdb"), "", "");
    const std::string admin = track->scalar("SELECT AdminPass FROM AdminPass").concatText();
    // The tool never lowers the cost as this test program does: libsodium's
    // moderate limits, 256 MiB and three passes.
    EXPECT_NE(admin.find("$m=262144,t=3,"), std::string::npos) << admin;
    EXPECT_NE(track->scalar("SELECT userpassword FROM UserPassword").concatText().find("$m=262144,t=3,"),
              std::string::npos);
    EXPECT_TRUE(quarnel::verifyPassword(admin, longPassword));
    EXPECT_TRUE(quarnel::verifyPassword(track->scalar("SELECT userpassword FROM UserPassword").concatText(), "DEM0PW"));

    // The user's password from a file of its own.
    writeFile(tmp / "user", "Us3rpw\n");
    const fs::path second = tmp / "second";
    const auto [fromFile, fromFileOut] = runTool("'" + second.string() + "' --admin-password Adm1n --user-password-file '" +
                                                 (tmp / "user").string() + "'");
    ASSERT_EQ(fromFile, 0) << fromFileOut;
    auto secondTrack = quarnel::Connection::create();
    secondTrack->open(quarnel::connectionStringFor(second / "Mdbs" / "Tracking.mdb"), "", "");
    EXPECT_TRUE(quarnel::verifyPassword(secondTrack->scalar("SELECT userpassword FROM UserPassword").concatText(),
                                        "US3RPW"));
}

TEST(Installation, NothingIsOpenToOtherAccountsWhateverTheUmask)
{
    TempDir tmp;
    const mode_t saved = ::umask(022);
    createInstallation(tmp / "q");
    ::umask(saved);
    for (const fs::path& p : std::vector<fs::path>{tmp / "q", tmp / "q" / "Mdbs" / "Tracking.mdb"})
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::group_all,
                  fs::is_directory(p) ? fs::perms::group_all : fs::perms::group_read | fs::perms::group_write)
            << p;
    for (const auto& e : fs::recursive_directory_iterator(tmp / "q"))
        EXPECT_EQ(e.symlink_status().permissions() & fs::perms::others_all, fs::perms::none) << e.path();
}

TEST(QuarnelSetupTool, NamesTheGroupThatSharesTheInstallation)
{
    TempDir tmp;
    const fs::path dir = tmp / "site";
    const group* mine = ::getgrgid(::getegid());
    ASSERT_NE(mine, nullptr);
    const auto [made, out] =
        runTool("'" + dir.string() + "' --generate-passwords --group '" + std::string(mine->gr_name) + "'");
    ASSERT_EQ(made, 0) << out;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Mdbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, mine->gr_gid);
    EXPECT_NE(st.st_mode & S_ISGID, 0u);   // what the program creates there stays in the group
    // In the installation folder an account of the group renames, replaces
    // or removes only its own entries: none of the installation's.
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 03770u);
    EXPECT_EQ(st.st_gid, mine->gr_gid);
    EXPECT_EQ(fs::status(dir / "demo-passwords.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const auto [refused, why] = runTool("'" + (tmp / "x").string() + "' --generate-passwords --group no-such-grp");
    EXPECT_NE(refused, 0);
    EXPECT_NE(why.find("no group named no-such-grp"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

// The users' in-process folders: in the folder that holds them each account
// renames or removes only its own (the sticky bit), in an installation the
// tool makes and, through the upgrade, in one an earlier version made. The
// upgrade says what it did, or that nothing was needed, and never goes
// through a link.
TEST(QuarnelSetupTool, TheFolderOfTheInProcessFoldersHasTheStickyBitMadeOrUpgraded)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", inProcess = dir / "InProcess";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    EXPECT_EQ(fs::status(inProcess).permissions() & fs::perms::sticky_bit, fs::perms::sticky_bit);

    fs::permissions(inProcess, fs::perms::sticky_bit, fs::perm_options::remove);   // an earlier version's
    const auto [upgraded, said] = runTool("--upgrade-installation '" + dir.string() + "'");
    ASSERT_EQ(upgraded, 0) << said;
    EXPECT_NE(said.find("Gave " + inProcess.string() + " the sticky bit"), std::string::npos) << said;
    EXPECT_EQ(fs::status(inProcess).permissions(),
              fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit);
    const auto [again, nothing] = runTool("--upgrade-installation '" + dir.string() + "'");
    ASSERT_EQ(again, 0) << nothing;
    EXPECT_NE(nothing.find("Nothing was needed"), std::string::npos) << nothing;

    const fs::path elsewhere = tmp / "elsewhere";
    fs::create_directory(elsewhere);
    fs::rename(inProcess, dir / "InProcess.real");
    fs::create_directory_symlink(elsewhere, inProcess);
    const auto before = fs::status(elsewhere).permissions();
    const auto [refused, why] = runTool("--upgrade-installation '" + dir.string() + "'");
    EXPECT_NE(refused, 0);
    EXPECT_NE(why.find(inProcess.string() + " is a symbolic link"), std::string::npos) << why;
    EXPECT_EQ(fs::status(elsewhere).permissions(), before);
    const auto [none, noInstallation] = runTool("--upgrade-installation '" + elsewhere.string() + "'");
    EXPECT_NE(none, 0);
    EXPECT_NE(noInstallation.find("holds no Quarnel installation"), std::string::npos) << noInstallation;
}

// A take-in of an account that has since left (gone) stopped with its
// delivery out of the raw folder, in its own take-in folder: the upgrade
// names the folder and prints the commands that put the delivery back into
// the raw folder, which, run as root, do so and remove the folder; nothing
// of it is changed by the upgrade itself.
TEST(QuarnelSetupTool, TheUpgradeNamesTheDeliveriesADepartedAccountsTakeInHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    TempDir tmp;
    const fs::path dir = tmp / "site", raw = dir / "Raw", held = raw / "temp.Ab12Cd";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    fs::create_directories(held / "received");
    quarnel::test::writeFile(held / "received" / "RS.TXT", "the delivery");
    quarnel::test::writeFile(held / "RS.TXT", "its converted copy");
    uid_t gone = 61000;
    while (::getpwuid(gone))
        ++gone;
    for (const fs::path& p : {held / "received" / "RS.TXT", held / "RS.TXT", held / "received", held})
        ASSERT_EQ(::lchown(p.c_str(), gone, static_cast<gid_t>(-1)), 0) << p;
    ASSERT_EQ(::chmod(held.c_str(), 0700), 0);
    const auto [upgraded, said] = runTool("--upgrade-installation '" + dir.string() + "'");
    ASSERT_EQ(upgraded, 0) << said;
    EXPECT_NE(said.find("\n" + held.string() + " (the account " + std::to_string(gone) + "'s) holds it; as root:\n    " +
                        "mv -n " + (held / "received" / "RS.TXT").string() + " " + (raw / "RS.TXT").string() +
                        " && rmdir " + (held / "received").string() + " && rm -r " + held.string() + "\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(held / "received" / "RS.TXT"));
    const size_t from = said.find("    mv -n ");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(std::system(said.substr(from + 4, said.find('\n', from) - from - 4).c_str()), 0);
    EXPECT_EQ(quarnel::test::readFile(raw / "RS.TXT"), "the delivery");
    EXPECT_FALSE(fs::exists(held));
}

// The upgrade works on the installation's own InProcess alone, however the
// key writes it; a key another account of the group set to any other folder
// (the installation folder itself, a shared folder, a user's folder) is
// refused by name, with what stands there, and nothing is changed: no
// sticky bit given, no folder made, nothing listed as a user's folder.
TEST(QuarnelSetupTool, TheUpgradeWorksOnTheInstallationsOwnInProcessAlone)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", ini = dir / "Quarnel.ini";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    const auto everything = [&] { return everythingIn(dir); };
    const auto setKey = [&](const std::string& value) {
        IniFile file = IniFile::load(ini);
        file.setValue("SystemDefaultDirs", "InProcessAbstracts ", value);
        file.save(ini);
    };
    const struct {
        std::string value;
        std::string standing;   // what the refusal says stands there; "" when it is accepted
    } cases[] = {
        {".", "the installation folder itself"},
        {"./", "the installation folder itself"},
        {dir.string(), "the installation folder itself"},
        {"Raw", "a folder of the account"},
        {"Bundles/Accepted", "a folder of the account"},
        {"InProcess/DEM", "nothing"},
        {"InProcess/..", "the installation folder itself"},
        {"InProcess", ""},
        {"./InProcess", ""},
        {"InProcess/", ""},
        {(dir / "InProcess").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setKey(c.value);
        const auto before = everything();
        const auto [status, said] = runTool("--upgrade-installation '" + dir.string() + "'");
        if (c.standing.empty()) {
            EXPECT_EQ(status, 0) << said;
            EXPECT_NE(said.find("Nothing was needed"), std::string::npos) << said;
        } else {
            EXPECT_NE(status, 0) << said;
            for (const std::string& w : {"the key InProcessAbstracts in [SystemDefaultDirs] of " + ini.string() +
                                             " (\"" + c.value + "\")",
                                         ", which is " + c.standing, std::string("Nothing was changed"),
                                         std::string("InProcessAbstracts=InProcess")})
                EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
            EXPECT_EQ(said.find("Gave"), std::string::npos) << said;
            EXPECT_EQ(said.find("users' folders are open"), std::string::npos) << said;
        }
        EXPECT_EQ(everything(), before);
    }
}

// The administrator's commands a text gives, each on a line of its own.
std::vector<std::string> commandsIn(const std::string& said)
{
    std::vector<std::string> commands;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    ", 0) == 0)
            commands.push_back(line.substr(4));
    return commands;
}

// Owner, group, mode and number of names of what stands at `p` (not through
// a link), as the upgrade's tests compare them.
std::string ownersOf(uid_t owner, gid_t group, mode_t mode, nlink_t names)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u:%u %04o, %u names", static_cast<unsigned>(owner),
                  static_cast<unsigned>(group), static_cast<unsigned>(mode & 07777), static_cast<unsigned>(names));
    return text;
}
std::string ownersOf(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return "nothing";
    return ownersOf(st.st_uid, st.st_gid, st.st_mode, st.st_nlink);
}

// Quarnel.ini and every name beside it that begins so (a file kept, one a
// command moved out of the way) removed from the installation `dir`.
void removeQuarnelIniNames(const fs::path& dir)
{
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("Quarnel.ini", 0) == 0)
            fs::remove(e.path());
}

// Quarnel.ini as a registrar's first login needs it to write the user's
// keys in place: a plain file of the installation's owner and group that
// the group may read and write. The upgrade mends the owner, the group and
// the mode (0660, as the set-up makes it) and says so, then finds nothing
// needed; a folder in its place it names with the command that moves it
// out of the way, changing nothing, and that command, run word for word
// (with the installation's file put back), lets the next run go.
TEST(QuarnelSetupTool, TheUpgradeMendsQuarnelIniForAFirstLoginsWriteAndNamesAFolder)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", ini = dir / "Quarnel.ini";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    struct stat inst {};
    ASSERT_EQ(::stat(dir.c_str(), &inst), 0);
    const std::string text = readFile(ini);
    const auto upgrade = [&] { return runTool("--upgrade-installation '" + dir.string() + "'"); };
    const auto expectTheInstallations = [&] {
        struct stat st {};
        ASSERT_EQ(::lstat(ini.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, inst.st_uid);
        EXPECT_EQ(st.st_gid, inst.st_gid);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(readFile(ini), text);
    };

    const struct {
        const char* label;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } mended[] = {
        {"mode 0640", inst.st_uid, inst.st_gid, 0640},
        {"another group's", inst.st_uid, inst.st_gid + 4242, 0660},
        {"another account's, mode 0600", inst.st_uid + 4242, inst.st_gid, 0600},
    };
    for (const auto& c : mended) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(::lchown(ini.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(ini.c_str(), c.mode), 0);
        const auto [status, said] = upgrade();
        EXPECT_EQ(status, 0) << said;
        for (const std::string& w : {"Gave " + ini.string() + " ", std::string("mode 0660"), std::string("it was ")})
            EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
        EXPECT_EQ(said.find("Nothing was needed"), std::string::npos) << said;
        expectTheInstallations();
        const auto [again, nothing] = upgrade();
        EXPECT_EQ(again, 0) << nothing;
        EXPECT_NE(nothing.find("Nothing was needed"), std::string::npos) << nothing;
    }

    fs::remove(ini);
    fs::create_directory(ini);
    const auto before = everythingIn(dir);
    const auto [status, said] = upgrade();
    EXPECT_NE(status, 0) << said;
    for (const std::string& w : {ini.string() + " is a folder", std::string("Nothing was changed")})
        EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
    EXPECT_EQ(said.find("Nothing was needed"), std::string::npos) << said;
    EXPECT_EQ(everythingIn(dir), before);
    const std::vector<std::string> commands = commandsIn(said);
    ASSERT_EQ(commands.size(), 1u) << said;
    EXPECT_EQ(quarnel::test::runAdministrators(commands[0]).first, 0) << commands[0];
    writeFile(ini, text);
    const auto [mendedStatus, mendedSaid] = upgrade();
    EXPECT_EQ(mendedStatus, 0) << mendedSaid;
    expectTheInstallations();
}

// Quarnel.ini of several names (hard links) in an installation an earlier
// version made (its folder without the sticky bit), the upgrade run as
// root: it changes the owner, group or mode of the installation's own file
// alone, and nothing outside the installation. A file whose names are all
// in the installation is mended in place, every name alike. One with a
// name outside that is the installation's owner's and group's, or a
// registrar's of that group (an earlier version's write-back, then a
// snapshot), is left as it is under its other names: the installation gets
// a file of its own with the same text. Any other is named with its owner,
// group and names, and nothing is changed: another account's file that an
// account of the group may write through another group, linked in with the
// installation's keys appended (the fault as seen: it was given to root),
// or a file of the installation's owner of another group. The command the
// refusal gives, run word for word with the installation's file put back
// from its backup, lets the next run go and leaves the other names as they
// were.
TEST(QuarnelSetupTool, TheUpgradeChangesOwnerGroupOrModeOfTheInstallationsOwnQuarnelIniAlone)
{
    using quarnel::test::Account;
    // A registrar: an account of this computer, whose main group the
    // installation is given, so that the step finds it of the group.
    const std::optional<Account> registrar = quarnel::test::otherAccount();
    ASSERT_TRUE(registrar.has_value());
    TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path dir = tmp / "site", ini = dir / "Quarnel.ini";
    const std::string group = quarnel::groupName(registrar->gid);
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords --group '" + group + "'");
    ASSERT_EQ(made, 0) << out;
    struct stat inst {};
    ASSERT_EQ(::stat(dir.c_str(), &inst), 0);
    const std::string text = readFile(ini), root = quarnel::accountName(inst.st_uid);
    const std::string theInstallations = ownersOf(inst.st_uid, inst.st_gid, 0660, 1);
    // Another account, not of the installation's group, and a colleague of
    // that group who is in the other account's group as well.
    const gid_t theirGroup = quarnel::test::unusedGroup();
    const Account other = quarnel::test::madeUpAccount(theirGroup);
    const Account colleague = quarnel::test::madeUpAccount(inst.st_gid, other.uid);
    const std::string theirs = quarnel::groupName(theirGroup);
    const fs::path within = dir / "Mdbs" / "Quarnel.ini.old", snapshot = tmp / "snapshot" / "Quarnel.ini",
                   theirFile = tmp / "theirs" / "notes.ini";
    fs::create_directory(snapshot.parent_path());
    fs::create_directory(theirFile.parent_path());
    ASSERT_EQ(::chown(theirFile.parent_path().c_str(), other.uid, theirGroup), 0);
    fs::permissions(theirFile.parent_path(), fs::perms(0770));

    // Quarnel.ini given `owner`, `group` and `mode`, and the other names:
    // what stands at those names.
    const auto linked = [&](uid_t owner, gid_t gid, mode_t mode, const std::vector<fs::path>& names) {
        return [=] {
            for (const fs::path& name : names)
                fs::create_hard_link(ini, name);
            EXPECT_EQ(::lchown(ini.c_str(), owner, gid), 0);
            EXPECT_EQ(::chmod(ini.c_str(), mode), 0);
            return names;
        };
    };
    const auto linkedByTheColleague = [&] {
        writeFile(theirFile, "[Theirs]\nNotes=their own\n");
        EXPECT_EQ(::chown(theirFile.c_str(), other.uid, theirGroup), 0);
        EXPECT_EQ(::chmod(theirFile.c_str(), 0660), 0);
        const int played = quarnel::test::runAs(colleague, theirGroup, inst.st_gid, [&] {
            const fs::path put = dir / "Quarnel.ini.new";
            FILE* f = std::fopen(theirFile.c_str(), "a");
            const bool appended = f && std::fputs(text.c_str(), f) >= 0 && std::fclose(f) == 0;
            return appended && ::link(theirFile.c_str(), put.c_str()) == 0 && ::rename(put.c_str(), ini.c_str()) == 0
                       ? 0
                       : 1;
        });
        EXPECT_EQ(played, 0) << "the colleague links the other account's file in";
        return std::vector<fs::path>{theirFile};
    };
    enum class Then { NothingNeeded, MendedInPlace, GivenAFileOfItsOwn, Left };
    const struct {
        const char* label;
        std::function<std::vector<fs::path>()> put;
        Then then;
        std::vector<std::string> says;
    } cases[] = {
        {"one name, a registrar's, as an earlier version wrote it back",
         linked(registrar->uid, inst.st_gid, 0600, {}), Then::MendedInPlace,
         {"Gave " + ini.string() + " to the installation's owner " + root + " and group " + group + ", mode 0660",
          "it was the account " + registrar->name + "'s and the group " + group +
              "'s, mode 0600, as an earlier version's write-back could leave it."}},
        {"two names within the installation, a registrar's", linked(registrar->uid, inst.st_gid, 0600, {within}),
         Then::MendedInPlace,
         {"Gave " + ini.string() + " to the installation's owner " + root,
          "Its other names, all in the installation, share the change: " + within.string() + "."}},
        {"a second name outside, the installation's owner's, mode 0640",
         linked(inst.st_uid, inst.st_gid, 0640, {snapshot}), Then::GivenAFileOfItsOwn,
         {"Gave " + ini.string() + " a file of its own, the installation's owner " + root + "'s and group " + group +
              "'s, mode 0660, with the same text",
          "the file that stood there, the account " + root + "'s and the group " + group +
              "'s, mode 0640, has 2 names in all (hard links), 1 of them not found in the installation; it keeps "
              "its other names and was left as it is."}},
        {"a second name outside, a registrar's", linked(registrar->uid, inst.st_gid, 0600, {snapshot}),
         Then::GivenAFileOfItsOwn,
         {"Gave " + ini.string() + " a file of its own",
          "the file that stood there, the account " + registrar->name + "'s and the group " + group +
              "'s, mode 0600, as an earlier version's write-back could leave it, has 2 names in all"}},
        {"a second name outside, as the set-up makes it (a snapshot of a new installation)",
         linked(inst.st_uid, inst.st_gid, 0660, {snapshot}), Then::NothingNeeded, {}},
        {"a second name outside, the installation's owner's of another group",
         linked(inst.st_uid, theirGroup, 0640, {snapshot}), Then::Left,
         {ini.string() + " has 2 names in all (hard links), 1 of them not found in the installation.",
          "It is the account " + root + "'s and the group " + theirs + "'s, mode 0640",
          "the group " + theirs + " is not the installation's group " + group}},
        {"another account's, linked in by a colleague who may write it", linkedByTheColleague, Then::Left,
         {ini.string() + " has 2 names in all (hard links), 1 of them not found in the installation.",
          "It is the account " + other.name + "'s and the group " + theirs + "'s, mode 0660",
          "the account " + other.name + " is neither the installation's owner " + root + " nor an account of its "
          "group " + group}},
        {"two names within the installation, another account's", linked(other.uid, theirGroup, 0600, {within}),
         Then::MendedInPlace,
         {"Gave " + ini.string() + " to the installation's owner " + root,
          "it was the account " + other.name + "'s and the group " + theirs + "'s, mode 0600.",
          "Its other names, all in the installation, share the change: " + within.string() + "."}},
    };
    const auto upgrade = [&] { return runTool("--upgrade-installation '" + dir.string() + "'"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The installation as an earlier version left it, its Quarnel.ini
        // the set-up's, of one name.
        removeQuarnelIniNames(dir);
        for (const fs::path& p : {within, snapshot, theirFile})
            fs::remove(p);
        writeFile(ini, text);
        ASSERT_EQ(::chmod(ini.c_str(), 0660), 0);
        fs::permissions(dir, fs::perms::sticky_bit, fs::perm_options::remove);
        const std::vector<fs::path> others = c.put();
        struct stat put {};
        ASSERT_EQ(::lstat(ini.c_str(), &put), 0);
        const std::string contents = readFile(ini);
        std::map<fs::path, std::string> otherNames;
        for (const fs::path& name : others)
            otherNames[name] = ownersOf(name);
        const auto before = everythingIn(dir);

        const auto [status, said] = upgrade();
        for (const std::string& w : c.says)
            EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
        const auto expectOtherNames = [&](const std::string& owners) {
            for (const auto& [name, was] : otherNames)
                EXPECT_EQ(ownersOf(name), owners.empty() ? was : owners) << name;
        };
        switch (c.then) {
        case Then::NothingNeeded:
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(said.find("Gave " + ini.string()), std::string::npos) << said;
            EXPECT_EQ(ownersOf(ini), ownersOf(put.st_uid, put.st_gid, put.st_mode, put.st_nlink));
            expectOtherNames("");
            break;
        case Then::MendedInPlace:
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(ownersOf(ini), ownersOf(inst.st_uid, inst.st_gid, 0660, others.size() + 1));
            expectOtherNames(ownersOf(ini));
            break;
        case Then::GivenAFileOfItsOwn:
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(ownersOf(ini), theInstallations);
            // The file the other names keep is as it was, with one name fewer.
            expectOtherNames(ownersOf(put.st_uid, put.st_gid, put.st_mode, others.size()));
            for (const fs::path& name : others)
                EXPECT_EQ(readFile(name), contents) << name;
            break;
        case Then::Left: {
            EXPECT_NE(status, 0) << said;
            EXPECT_NE(said.find("Nothing was changed"), std::string::npos) << said;
            EXPECT_EQ(everythingIn(dir), before);
            expectOtherNames("");
            // The administrator moves it out of the way and puts the
            // installation's file back from its backup.
            const std::vector<std::string> commands = commandsIn(said);
            ASSERT_EQ(commands.size(), 1u) << said;
            EXPECT_EQ(commands[0].rfind("mv ", 0), 0u) << commands[0];
            EXPECT_EQ(quarnel::test::runAdministrators(commands[0]).first, 0) << commands[0];
            writeFile(ini, text);
            const auto [mended, mendedSaid] = upgrade();
            EXPECT_EQ(mended, 0) << mendedSaid;
            EXPECT_EQ(ownersOf(ini), theInstallations);
            expectOtherNames("");
            continue;
        }
        }
        EXPECT_EQ(readFile(ini), contents);
        const auto [again, nothing] = upgrade();
        EXPECT_EQ(again, 0) << nothing;
        EXPECT_NE(nothing.find("Nothing was needed"), std::string::npos) << nothing;
    }
}

// A link in place of Quarnel.ini: the upgrade names it and where it leads,
// changes nothing, and gives a command that copies what it leads to only
// where that is the installation's own file (a plain file of one name in
// the installation that the installation's group reads); otherwise the
// command moves the link out of the way, and what it leads to is neither
// copied nor changed. Each command, run word for word (the installation's
// file put back from its backup after a move), lets the next run go.
TEST(QuarnelSetupTool, TheUpgradeCopiesWhatALinkLeadsToOnlyWhereThatIsTheInstallationsOwnFile)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", ini = dir / "Quarnel.ini";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    struct stat inst {};
    ASSERT_EQ(::stat(dir.c_str(), &inst), 0);
    const std::string text = readFile(ini);
    const fs::path kept = dir / "Quarnel.ini.kept", outside = tmp / "kept.ini", secret = tmp / "secret",
                   passwords = dir / "demo-passwords.txt";
    // `target` holding `contents`, given `owner`, `group`, `mode`.
    const auto file = [&](const fs::path& target, const std::string& contents, uid_t owner, gid_t group,
                          mode_t mode) {
        return [=] {
            writeFile(target, contents);
            EXPECT_EQ(::lchown(target.c_str(), owner, group), 0);
            EXPECT_EQ(::chmod(target.c_str(), mode), 0);
        };
    };
    const struct {
        const char* label;
        fs::path target;
        std::function<void()> put;
        std::string is;   // what the step says the link leads to
        bool copied;
    } cases[] = {
        {"the installation's own file", kept, file(kept, text, inst.st_uid, inst.st_gid, 0660),
         "a plain file of one name in the installation that its group reads", true},
        {"a file outside the installation", outside, file(outside, text, inst.st_uid, inst.st_gid, 0660),
         "outside the installation", false},
        {"a root-only file outside the installation", secret, file(secret, "root's alone\n", 0, 0, 0600),
         "a plain file of the account root and the group root, mode 0600, outside the installation", false},
        {"the installation's passwords file, its owner's alone", passwords, [] {},
         "in the installation, which the installation's group " + quarnel::groupName(inst.st_gid) + " may not read",
         false},
        {"a file of the installation with a second name outside", kept,
         [&] {
             file(kept, text, inst.st_uid, inst.st_gid, 0660)();
             fs::create_hard_link(kept, outside);
         },
         "with 2 names in all (hard links)", false},
        {"nothing", tmp / "gone.ini", [] {}, "where nothing stands", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        removeQuarnelIniNames(dir);
        for (const fs::path& p : {outside, secret})
            fs::remove(p);
        c.put();
        fs::create_symlink(c.target, ini);
        const std::string target = ownersOf(c.target), contents = fs::exists(c.target) ? readFile(c.target) : "";
        const auto before = everythingIn(dir);
        const auto [status, said] = runTool("--upgrade-installation '" + dir.string() + "'");
        EXPECT_NE(status, 0) << said;
        for (const std::string& w : {ini.string() + " is a symbolic link (to " + c.target.string() + ")",
                                     "It leads to " + c.target.string() + ", ", c.is,
                                     std::string("Nothing was changed")})
            EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
        EXPECT_EQ(everythingIn(dir), before);
        const std::vector<std::string> commands = commandsIn(said);
        ASSERT_EQ(commands.size(), 1u) << said;
        EXPECT_EQ(commands[0].rfind(c.copied ? "cp " : "mv ", 0), 0u) << commands[0];
        EXPECT_EQ(quarnel::test::runAdministrators(commands[0]).first, 0) << commands[0];
        if (!c.copied)
            writeFile(ini, text);
        const auto [mended, mendedSaid] = runTool("--upgrade-installation '" + dir.string() + "'");
        EXPECT_EQ(mended, 0) << mendedSaid;
        EXPECT_EQ(ownersOf(ini), ownersOf(inst.st_uid, inst.st_gid, 0660, 1));
        EXPECT_EQ(readFile(ini), text);
        EXPECT_EQ(ownersOf(c.target), target) << "what the link led to is as it was";
        if (!contents.empty()) {
            EXPECT_EQ(readFile(c.target), contents);
        }
    }
}

// The upgrade step of `dir`, searching below `top`: whether it went, and
// what it said.
bool upgradeSearchingBelow(const fs::path& dir, const fs::path& top, std::string& said)
{
    try {
        said = quarnel::setup::upgradeInstallation(dir, top);
        return true;
    } catch (const InstallError& e) {
        said = e.what();
        return false;
    }
}

// The names of the folders of a chain below `top` whose path is longer than
// a path given to the system may be (4,096 bytes).
constexpr int kDeepLevels = 20;
const std::string kDeepName(250, 'd');

fs::path deepPathIn(const fs::path& top)
{
    fs::path path = top;
    for (int i = 0; i < kDeepLevels; ++i)
        path /= kDeepName;
    return path;
}

// The chain made (each folder through its parent), its last folder open:
// a descriptor the test leaves to the process.
int deepFolderIn(const fs::path& top)
{
    fs::create_directory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDeepLevels && fd >= 0; ++i) {
        ::mkdirat(fd, kDeepName.c_str(), 0700);
        const int next = ::openat(fd, kDeepName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// A stored edit failure of the user DEM's abstract 7 in the edits database
// of the installation `dir`: work of DEM's that the databases know of.
void storeFailureOfDem(const fs::path& dir)
{
    auto edits = quarnel::Connection::create();
    edits->open(quarnel::connectionStringFor(dir / "Mdbs" / "QuarnEdits.mdb"), "", "");
    edits->execute("INSERT INTO ImportEditResult (AbsRefID, UserID) VALUES (7, 'DEM')");
    edits->close();
}

// While the databases know of a registrar's work whose store is not in its
// folder, the upgrade step searches the disk (here from a folder of the
// test's, the top the tool itself takes being the top of the
// installation's disk) and prints where it went with its own command that
// puts it back, quoted where the shell would read the names otherwise; run
// word for word, the store stands in its place. Found nowhere, it says so,
// with the search it made. Nothing is changed until then.
TEST(Installation, AStoreMovedAwayIsFoundOnTheDiskAndTheUpgradePrintsTheWayBack)
{
    TempDir tmp;
    const fs::path dir = tmp / "site one", inProcess = dir / "InProcess", folder = inProcess / "DEM";
    createInstallation(dir);
    fs::create_directory(folder);
    writeFile(folder / "Inproces.mdb", "the registrar's");
    storeFailureOfDem(dir);
    const auto upgrade = [&](std::string& said) { return upgradeSearchingBelow(dir, tmp.path(), said); };
    const struct {
        const char* moved;
        std::function<void()> move;
        fs::path found;   // where the upgrade finds it; none: nowhere
    } cases[] = {
        {"the folder of the users' folders, into a folder whose name holds a blank and a quote",
         [&] {
             fs::create_directory(tmp / "it's kept");
             fs::rename(inProcess, tmp / "it's kept" / "InProcess");
         },
         tmp / "it's kept" / "InProcess"},
        {"the user's folder alone, into a folder of other files, and the folder of the users' folders removed",
         [&] {
             fs::create_directory(tmp / "home");
             writeFile(tmp / "home" / "notes.txt", "");
             fs::rename(folder, tmp / "home" / "DEM");
             fs::remove(inProcess);
         },
         tmp / "home" / "DEM"},
        {"the folder of the users' folders, deeper than a path can name (as find finds it)",
         [&] { ASSERT_EQ(::renameat(AT_FDCWD, inProcess.c_str(), deepFolderIn(tmp / "deep"), "InProcess"), 0); },
         deepPathIn(tmp / "deep") / "InProcess"},
        {"the store removed", [&] { fs::rename(folder / "Inproces.mdb", tmp / "removed.mdb"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        c.move();
        const auto standing = everythingIn(dir);
        std::string said;
        EXPECT_FALSE(upgrade(said)) << said;
        EXPECT_EQ(everythingIn(dir), standing) << "nothing is changed";
        EXPECT_NE(said.find((inProcess / "DEM" / "Inproces.mdb").string() +
                            " (stored edit failures of the user's abstracts in the edits database)"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("\n    " + quarnel::findStoresCommand(tmp.path(), "DEM") + "\n"), std::string::npos)
            << said;
        if (c.found.empty()) {
            EXPECT_NE(said.find("None was found there."), std::string::npos) << said;
            EXPECT_EQ(said.find("--put-back"), std::string::npos) << said;
            fs::rename(tmp / "removed.mdb", folder / "Inproces.mdb");
        } else {
            const std::string back = quarnel::putBackCommand(dir, c.found);
            EXPECT_EQ(quarnel::test::commandsUnder(said, c.found), std::vector<std::string>{back}) << said;
            const auto [status, out] = quarnel::test::runAdministrators(back);
            EXPECT_EQ(status, 0) << back << ": " << out;
            EXPECT_NE(out.find("Put " + c.found.string() + " back in its place"), std::string::npos) << out;
        }
        EXPECT_TRUE(upgrade(said)) << said;
        EXPECT_EQ(readFile(folder / "Inproces.mdb"), "the registrar's");
    }
    // The step as a box gives it runs as it stands, the installation's name
    // with its blank and all.
    const auto [status, out] = quarnel::test::runAdministrators(quarnel::upgradeInstallationCommand(dir));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Nothing was needed"), std::string::npos) << out;
}

// A registrar's store found only in a snapshot or a copy of this
// installation (its Quarnel.ini this one's by a second name, or naming this
// one's tracking database): the upgrade step names it as such, never as
// another installation's, says "not lost" of nothing it cannot put back, and
// gives the administrator's word for a new store. The word, run word for
// word, is recorded in the user's section; a store standing in its place
// refuses it.
TEST(Installation, AStoreFoundOnlyInASnapshotOfThisInstallationIsNamedAsTheSnapshotsAndTheWordForANewOneIsGiven)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", folder = dir / "InProcess" / "DEM";
    createInstallation(dir);
    fs::create_directory(folder);
    writeFile(folder / "Inproces.mdb", "the registrar's");
    storeFailureOfDem(dir);
    const struct {
        const char* taken;
        const char* cp;
        std::string shows;
    } cases[] = {
        {"a hard-link snapshot", "-al", "its Quarnel.ini is this installation's, by a second name"},
        {"a copy", "-a", "its Quarnel.ini names this installation's tracking database"},
    };
    const std::string word = quarnel::newStoreCommand(dir, "DEM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        const fs::path snapshot = tmp / (std::string("snapshot") + c.cp) / "site";
        fs::create_directories(snapshot.parent_path());
        ASSERT_EQ(std::system(("cp " + std::string(c.cp) + " '" + dir.string() + "' '" + snapshot.string() + "'").c_str()),
                  0);
        fs::rename(folder / "Inproces.mdb", tmp / "lost.mdb");
        std::string said;
        EXPECT_FALSE(upgradeSearchingBelow(dir, tmp.path(), said)) << said;
        EXPECT_NE(said.find((snapshot / "InProcess" / "DEM").string() + " (the account " + quarnel::accountName(::geteuid()) +
                            "'s, in " + snapshot.string() + ", a snapshot or a copy of this installation: " + c.shows +
                            "), holding Inproces.mdb"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(": the snapshot's copy as it was then, not moved away from here"), std::string::npos) << said;
        EXPECT_EQ(said.find("keeps its own"), std::string::npos) << said;
        EXPECT_EQ(said.find("not lost"), std::string::npos) << said;
        EXPECT_EQ(said.find("--put-back"), std::string::npos) << said;
        EXPECT_NE(said.find("Each was moved away with its folder, or lost"), std::string::npos) << said;
        EXPECT_NE(said.find("\n    " + word), std::string::npos) << said;
        fs::rename(tmp / "lost.mdb", folder / "Inproces.mdb");
        fs::remove_all(snapshot.parent_path());
    }

    // The word: refused while a store stands, recorded once none does.
    auto [status, out] = quarnel::test::runAdministrators(word);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find((folder / "Inproces.mdb").string() + " is a plain file"), std::string::npos) << out;
    EXPECT_FALSE(IniFile::load(dir / "Quarnel.ini").find("DEM", quarnel::kUserNewStore).has_value());
    fs::remove(folder / "Inproces.mdb");
    std::tie(status, out) = quarnel::test::runAdministrators(word);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("the next login of user DEM makes a new, empty in-process database, " +
                       (folder / "Inproces.mdb").string() +
                       ", and names what of the user's work it does not hold: the installation's databases know of "
                       "stored edit failures of the user's abstracts in the edits database."),
              std::string::npos)
        << out;
    EXPECT_TRUE(IniFile::load(dir / "Quarnel.ini").find("DEM", quarnel::kUserNewStore).has_value());
}

// The way back the upgrade step prints is its own command, which puts the
// folder back through folders it opens without following a link: a link
// put on the printed path since (to another installation's folder of the
// users' folders) stops it, and nothing of either installation changes.
// A missing InProcess of an installation registrars have logged in to is
// never made anew without a word, whatever the databases know (on a server
// they may know of nothing): the step searches for it and gives its way
// back, or, found nowhere, the command that makes it anew knowingly.
TEST(Installation, TheWayBackIsTakenThroughNoLinkAndAMissingInProcessOfAnInstallationInUseIsNotMadeAnew)
{
    TempDir tmp;
    const fs::path dir = tmp / "site", other = tmp / "other", inProcess = dir / "InProcess";
    createInstallation(dir);
    createInstallation(other);
    for (const fs::path& site : {dir, other}) {
        fs::create_directory(site / "InProcess" / "DEM");
        writeFile(site / "InProcess" / "DEM" / "Inproces.mdb", site == dir ? "the registrar's" : "the other's");
        IniFile ini = IniFile::load(site / "Quarnel.ini");
        ini.setValue("DEM", "InProcess", "InProcess/DEM");
        ini.save(site / "Quarnel.ini");
    }
    const auto upgrade = [&](std::string& said) { return upgradeSearchingBelow(dir, tmp.path(), said); };
    const fs::path stash = tmp / "stash", found = stash / "InProcess";
    fs::create_directory(stash);
    fs::rename(inProcess, found);
    std::string said;
    EXPECT_FALSE(upgrade(said));
    for (const std::string& w : {inProcess.string() + ", is missing. Yet registrars have logged in to this "
                                                      "installation (DEM, as the sections of " +
                                     (dir / "Quarnel.ini").string() + " show)",
                                 std::string("no folder was made, and nothing was changed")})
        EXPECT_NE(said.find(w), std::string::npos) << "does not say \"" << w << "\": " << said;
    const std::vector<std::string> back = quarnel::test::commandsUnder(said, found);
    ASSERT_EQ(back, std::vector<std::string>{quarnel::putBackCommand(dir, found)}) << said;
    EXPECT_TRUE(quarnel::test::commandsUnder(said, other / "InProcess").empty()) << said;

    // A link where the printed path passes, to the other installation.
    fs::rename(stash, tmp / "stash.real");
    fs::create_directory_symlink(other, stash);
    const auto before = everythingIn(tmp.path());
    const auto [turned, refused] = quarnel::test::runAdministrators(back[0]);
    EXPECT_NE(turned, 0) << refused;
    EXPECT_NE(refused.find("cannot be reached without following a link"), std::string::npos) << refused;
    EXPECT_EQ(everythingIn(tmp.path()), before) << refused;
    fs::remove(stash);
    fs::rename(tmp / "stash.real", stash);
    const auto [put, out] = quarnel::test::runAdministrators(back[0]);
    EXPECT_EQ(put, 0) << out;
    EXPECT_EQ(readFile(inProcess / "DEM" / "Inproces.mdb"), "the registrar's");
    EXPECT_EQ(readFile(other / "InProcess" / "DEM" / "Inproces.mdb"), "the other's");

    // Removed: found nowhere, made anew only by the command it gives.
    fs::remove_all(inProcess);
    EXPECT_FALSE(upgrade(said));
    EXPECT_NE(said.find("None was found there"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(inProcess));
    const std::string anew = said.substr(said.rfind("\n    ") + 5);
    EXPECT_EQ(anew.rfind("install -d ", 0), 0u) << said;
    const auto [made, madeOut] = quarnel::test::runAdministrators(anew);
    EXPECT_EQ(made, 0) << anew << ": " << madeOut;
    EXPECT_TRUE(upgrade(said)) << said;
    EXPECT_NE(said.find("Nothing was needed"), std::string::npos) << said;
}

// Without --group the installation is the owner's main group's; when other
// accounts are in that group the tool says so.
TEST(Installation, AGroupSharedWithOtherAccountsIsNamedWithThem)
{
    // An account other than this one, and its main group.
    const passwd* other = nullptr;
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_uid != ::geteuid()) {
            other = p;
            break;
        }
    ASSERT_NE(other, nullptr);
    const std::string otherName = other->pw_name;
    const gid_t otherGid = other->pw_gid;
    ::endpwent();
    EXPECT_THAT(otherMembersOfGroup(otherGid, ::geteuid()), ::testing::Contains(otherName));

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another group needs root";
    TempDir tmp;
    const fs::path site = tmp / "site";
    fs::create_directory(site);
    ASSERT_EQ(::chown(site.c_str(), static_cast<uid_t>(-1), otherGid), 0);
    const std::string note = sharedGroupNote(site);
    EXPECT_NE(note.find(otherName), std::string::npos) << note;
    EXPECT_NE(note.find("--group GROUP"), std::string::npos) << note;
    // A group nobody else is in: nothing to say.
    gid_t lonely = 54321;
    while (::getgrgid(lonely) || !otherMembersOfGroup(lonely, ::geteuid()).empty())
        ++lonely;
    ASSERT_EQ(::chown(site.c_str(), static_cast<uid_t>(-1), lonely), 0);
    EXPECT_EQ(sharedGroupNote(site), "");
}

TEST(QuarnelSetupTool, GeneratedPasswordsArePrintedOnceAndKeptForTheOwnerOnly)
{
    TempDir tmp;
    const fs::path dir = tmp / "demo";
    const auto [made, out] = runTool("'" + dir.string() + "' --generate-passwords");
    ASSERT_EQ(made, 0) << out;
    const fs::path file = dir / "demo-passwords.txt";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string kept = readFile(file);
    const size_t at = out.find("administrator: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string admin = out.substr(at + 15, 7);
    EXPECT_NE(kept.find("Administrator password: " + admin), std::string::npos);

    auto track = quarnel::Connection::create();
    track->open(quarnel::connectionStringFor(dir / "Mdbs" / "Tracking.mdb"), "", "");
    EXPECT_TRUE(quarnel::verifyPassword(track->scalar("SELECT AdminPass FROM AdminPass").concatText(), admin));
}

TEST(QuarnelSetupTool, RefusesMissingOrBadPasswordsBeforeWriting)
{
    TempDir tmp;
    const std::string dir = "'" + (tmp / "x").string() + "'";
    for (const std::string& args : {dir, dir + " --admin-password", dir + " --admin-password abc",
                                   dir + " --admin-password " + std::string(65, '7'),
                                   dir + " --admin-password-file '" + (tmp / "none").string() + "'",
                                   dir + " --admin-password abcd --user-password xy",
                                   dir + " --admin-password abcd --user-password-file '" + (tmp / "none").string() + "'",
                                   dir + " --admin-password abcd --user-password abcd --user-password-file -",
                                   dir + " --admin-password abcd --generate-passwords"}) {
        const auto [status, out] = runTool(args);
        EXPECT_NE(status, 0) << args;
        EXPECT_FALSE(fs::exists(tmp / "x")) << args;
    }
}

TEST(Installation, DemoBundlesOfEveryVersionConvertToVersion10)
{
    TempDir tmp;
    createInstallation(tmp / "q");
    const fs::path raw = tmp / "q" / "Raw";
    for (const auto& b : quarnel::setup::demoBundles()) {
        SCOPED_TRACE(b.fileName);
        fs::path file = raw / b.fileName;
        if (!b.memberName.empty()) {
            int err = 0;
            zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
            ASSERT_NE(z, nullptr);
            zip_stat_t st;
            ASSERT_EQ(zip_stat(z, b.memberName.c_str(), 0, &st), 0);
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen(z, b.memberName.c_str(), 0);
            ASSERT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
            zip_fclose(f);
            zip_close(z);
            file = tmp / b.memberName;
            writeFile(file, bytes);
        }
        EXPECT_EQ(get_file_version(file.c_str()), b.version);
        EXPECT_EQ(get_record_type(file.c_str()), 'A');
        const fs::path out = tmp / (b.fileName + ".v10");
        const int32_t written = convert_file_to_10(file.c_str(), out.c_str());
        EXPECT_EQ(written, static_cast<int32_t>(quarnel::setup::demoBundleFileRecords(b.version).size()));
    }
}

} // namespace
