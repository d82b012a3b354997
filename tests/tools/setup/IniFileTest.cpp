#include "IniFile.h"

#include "ComError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

using quarnel::ComError;
using quarnel::GetPrivateProfileString;
using quarnel::IniFile;
using quarnel::WritePrivateProfileString;
using quarnel::test::readFile;
using quarnel::test::TempDir;
using quarnel::test::writeFile;

namespace {

const char* const kInstalled = "; written by the installation\n"
                               "[Mdbs]\n"
                               "ControlDb = /opt/q/Mdbs/Control.mdb \n"
                               "QuarnDbPath=\"/Mdbs/QuarnEdits.mdb\"\n"
                               "NoEquals\n"
                               ";CatvalsDb=/commented/out\n"
                               "\n"
                               "[ SystemDefaultDirs ]\n"
                               "InProcessAbstracts=/InProcess\n"
                               "RawAbstracts =\n"
                               "\n"
                               "[mdbs]\n"
                               "CatvalsDb=/second/section/ignored\n";

TEST(IniFileRead, FollowsTheProfileFunctionRules)
{
    const IniFile ini = IniFile::fromText(kInstalled);
    struct Case {
        const char* label;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"exact", "Mdbs", "ControlDb", "/opt/q/Mdbs/Control.mdb"},
        {"letter case of section and key", "MDBS", "controldb", "/opt/q/Mdbs/Control.mdb"},
        {"blanks around the asked names", " Mdbs ", "ControlDb ", "/opt/q/Mdbs/Control.mdb"},
        {"blanks inside the brackets", "SystemDefaultDirs", "InProcessAbstracts ", "/InProcess"},
        {"enclosing quotes dropped", "Mdbs", "QuarnDbPath", "/Mdbs/QuarnEdits.mdb"},
        {"empty value is a value", "SystemDefaultDirs", "RawAbstracts", ""},
        {"first section of a name wins", "Mdbs", "CatvalsDb", "Not Available"},
        {"line without equals sign", "Mdbs", "NoEquals", "Not Available"},
        {"missing section", "Docs", "Help", "Not Available"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.value(c.section, c.key, "Not Available"), c.expected) << c.label;
}

TEST(IniFileRead, MissingFileGivesTheDefaultAndBufferCutsLongValues)
{
    TempDir dir;
    EXPECT_EQ(GetPrivateProfileString("Mdbs", "ControlDb", "Not Available", dir / "none.ini"), "Not Available");

    // The program reads into 255-character buffers: 254 characters arrive.
    writeFile(dir / "long.ini", "[Mdbs]\nControlDb=" + std::string(300, 'p') + "\n");
    EXPECT_EQ(GetPrivateProfileString("Mdbs", "ControlDb", "", dir / "long.ini", 255).size(), 254u);
    EXPECT_EQ(GetPrivateProfileString("Mdbs", "ControlDb", "", dir / "long.ini").size(), 300u);
}

TEST(IniFileWrite, KeepsEveryOtherLine)
{
    TempDir dir;
    const auto file = dir / "Quarnel.ini";
    writeFile(file, "; comment\r\n[Mdbs]\r\nControlDb=/a\r\n\r\n[ABC]\r\nInProcess=/old\r\n");

    ASSERT_TRUE(WritePrivateProfileString("abc", "inprocess", "/new", file));   // replaced in place
    ASSERT_TRUE(WritePrivateProfileString("Mdbs", "CatvalsDb", "/c", file));    // added to its section
    ASSERT_TRUE(WritePrivateProfileString("XYZ", "Raw", "/raw", file));         // new section at the end
    EXPECT_EQ(readFile(file), "; comment\r\n[Mdbs]\r\nControlDb=/a\r\nCatvalsDb=/c\r\n\r\n[ABC]\r\n"
                              "inprocess=/new\r\n\r\n[XYZ]\r\nRaw=/raw\r\n");

    ASSERT_TRUE(WritePrivateProfileString("Mdbs", "ControlDb", std::nullopt, file));   // no value: key goes
    ASSERT_TRUE(WritePrivateProfileString("abc", std::nullopt, std::nullopt, file));   // no key: section goes
    EXPECT_EQ(readFile(file), "; comment\r\n[Mdbs]\r\nCatvalsDb=/c\r\n\r\n[XYZ]\r\nRaw=/raw\r\n");
}

// A line ending CR CR LF: every CR before the LF is line end, so a value
// reads the same before and after the file is written (the login writes the
// user's section). The second text is a damaged file met by fuzzing.
TEST(IniFileRead, StrayCarriageReturnsAreLineEnd)
{
    const std::string damaged(
    "[Mdbs]\n"
    "ControlDb=Celp/Quarn\000\000\000\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005[MDbs]\r\n"
    "ControlDb=C:\\Qua\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005\005[Mdbs]\r\n"
    "ControlDb[Mdbs]\r\n"
    "ControlDb=C:\\Quarb\r\n"
    "[Docs\246\r\n"
    "Bitmaps=Bitmaps\r\n"
    "Help=Help/Quarnel.html\r\n"
    "[SystemDefaultDirs]\r\n"
    "InProcessAbstra]ts =InProcess\r\n"
    "QuarnedAbstracts =Released\r\r\n"
    "ArchiveBundleFolder=Archive\r\n"
    "[DEM]\r\n"
    "InProcess=InProcess/DEM\r\n"
    "Raw=Raw\r\n"
    "AccBun=C:\\Quarb\r\n"
    "[Docs\246\r\n"
    "B=Nitmaps=Bitm\000\000el.html\n"
    "[SyststemDefemDefa\000\000\000\000\000ot\000 Available\r\n"
    "\000el.html\n"
    "[Syst",
        470);
    const std::pair<std::string, std::vector<std::pair<const char*, const char*>>> texts[] = {
        {"[SystemDefaultDirs]\r\nQuarnedAbstracts =Released\r\r\n[DEM]\r\nRaw=Raw\r\n",
         {{"SystemDefaultDirs", "QuarnedAbstracts"}, {"DEM", "Raw"}}},
        {damaged,
         {{"SystemDefaultDirs", "QuarnedAbstracts"}, {"Mdbs", "ControlDb"}, {"SystemDefaultDirs", "ArchiveBundleFolder"},
          {"DEM", "InProcess"}, {"DEM", "AccBun"}, {"Docs", "Help"}}},
    };
    for (const auto& [text, keys] : texts) {
        TempDir dir;
        const auto file = dir / "Quarnel.ini";
        writeFile(file, text);
        std::vector<std::string> before;
        for (const auto& [section, key] : keys)
            before.push_back(GetPrivateProfileString(section, key, "Not Available", file));
        EXPECT_EQ(before[0], "Released");
        ASSERT_TRUE(WritePrivateProfileString("DEM", "Raw", "Raw", file));
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(GetPrivateProfileString(keys[i].first, keys[i].second, "Not Available", file), before[i])
                << keys[i].first << "/" << keys[i].second;
    }
}

TEST(IniFileWrite, FailedSaveLeavesNoFileBehind)
{
    TempDir dir;
    IniFile ini;
    ini.setValue("Mdbs", "ControlDb", "/a");

    // A folder where the file should be: the rename fails after the temporary
    // file was written, and the temporary file is removed again.
    std::filesystem::create_directories(dir / "Quarnel.ini" / "inside");
    try {
        ini.save(dir / "Quarnel.ini");
        ADD_FAILURE() << "saved over a folder";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_NE(e.description().find("Quarnel.ini"), std::string::npos);
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);   // only the folder itself

    // A missing folder: nothing can be written, the profile call says so.
    EXPECT_FALSE(WritePrivateProfileString("Mdbs", "ControlDb", "/a", dir / "missing" / "Quarnel.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(IniFileWrite, ReplacementKeepsTheFilesPermissions)
{
    TempDir dir;
    const auto file = dir / "Quarnel.ini";
    writeFile(file, "[Mdbs]\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WritePrivateProfileString("Mdbs", "ControlDb", "/a", file));
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readFile(file), "[Mdbs]\nControlDb=/a\n");
}

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    void set(const char* name, const char* value)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LocateQuarnelIni, CommandLineThenEnvironmentThenConfigFolder)
{
    struct Case {
        const char* label;
        std::vector<const char*> args;
        const char* quarnelIni;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"--ini wins", {"quarnel", "--ini", "/x/Q.ini"}, "/env/Q.ini", "/xdg", "/home/u", "/x/Q.ini"},
        {"--ini=PATH", {"quarnel", "--ini=/y/Q.ini"}, "/env/Q.ini", "/xdg", "/home/u", "/y/Q.ini"},
        {"QUARNEL_INI", {"quarnel"}, "/env/Q.ini", "/xdg", "/home/u", "/env/Q.ini"},
        {"XDG_CONFIG_HOME", {"quarnel"}, "", "/xdg", "/home/u", "/xdg/quarnel/Quarnel.ini"},
        {"HOME/.config", {"quarnel"}, nullptr, "", "/home/u", "/home/u/.config/quarnel/Quarnel.ini"},
    };
    for (const Case& c : cases) {
        EnvGuard env;
        env.set("QUARNEL_INI", c.quarnelIni);
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(quarnel::locateQuarnelIni(static_cast<int>(c.args.size()), c.args.data()),
                  std::filesystem::path(c.expected))
            << c.label;
    }

    EnvGuard env;
    env.set("QUARNEL_INI", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", nullptr);
    const char* bare[] = {"quarnel"};
    const char* dangling[] = {"quarnel", "--ini"};
    for (auto args : {std::vector<const char*>(bare, bare + 1), std::vector<const char*>(dangling, dangling + 2)}) {
        try {
            quarnel::locateQuarnelIni(static_cast<int>(args.size()), args.data());
            ADD_FAILURE() << "no path, yet one was found";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 53);
        }
    }
}

} // namespace
