/*
 * Checks how INI text is read and changed, how the file is replaced on disk and how its path is
 * chosen. The first tests compare values and whole file texts after calls to the profile functions
 * or IniFile. Later ones look at the file itself: its permissions, its inode, and what stands
 * there after a writer is killed or while several processes use it. Those tests fork, let the
 * children end through _exit and judge them by their wait status. The last test sets environment
 * variables through a guard that restores them.
 */
#include "IniFile.h"

#include "ComError.h"
#include "FileCalls.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Each odd line serves a case below: a blank after a value, quotes, a line without an equals sign,
// blanks within brackets and before an equals sign. CatvalsDb stands once in a comment and once in
// a second section whose name differs in letter case, and neither may be found.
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
    // The size counts the terminating null of a C buffer, so 255 leaves room for 254 of the 300
    // characters. Without a size, as in the next call, the value arrives whole.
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
    // The replaced key takes the spelling of the call while the heading keeps its own. The added
    // key goes before the blank line that ends its section, a new section is set off by a blank
    // line, and new lines take the file's CR LF.
    EXPECT_EQ(readFile(file), "; comment\r\n[Mdbs]\r\nControlDb=/a\r\nCatvalsDb=/c\r\n\r\n[ABC]\r\n"
                              "inprocess=/new\r\n\r\n[XYZ]\r\nRaw=/raw\r\n");

    ASSERT_TRUE(WritePrivateProfileString("Mdbs", "ControlDb", std::nullopt, file));   // no value: key goes
    ASSERT_TRUE(WritePrivateProfileString("abc", std::nullopt, std::nullopt, file));   // no key: section goes
    // The removed section took one blank line with it, so a single one still parts the two
    // sections left.
    EXPECT_EQ(readFile(file), "; comment\r\n[Mdbs]\r\nCatvalsDb=/c\r\n\r\n[XYZ]\r\nRaw=/raw\r\n");
}

// A line ending CR CR LF: every CR before the LF is line end, so a value
// reads the same before and after the file is written (the login writes the
// user's section). The second text is a damaged file met by fuzzing.
TEST(IniFileRead, StrayCarriageReturnsAreLineEnd)
{
    // The length is passed because the text holds null bytes: built from the pointer alone, the
    // string would end at the first of them. It has to be changed together with the text.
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
    // Each text comes with the keys to compare. QuarnedAbstracts, whose line ends CR CR LF, has to
    // come first in both lists because before[0] is checked against its value.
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
        // Checked against a fixed value as well: a stray CR kept in both readings would pass the
        // comparison of before and after.
        EXPECT_EQ(before[0], "Released");
        // Raw already holds this value in both texts, so a difference found afterwards comes from
        // rewriting the file and not from the change asked for.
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
    // A temporary file left beside the folder would raise the count to 2.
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
    // Owner-only permissions differ from what a new file usually gets (0644 under a umask of 022),
    // so a replacement that lost the old mode would show.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WritePrivateProfileString("Mdbs", "ControlDb", "/a", file));
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readFile(file), "[Mdbs]\nControlDb=/a\n");
}

// Identifies a file whatever its name. The device is needed too, since inode numbers are unique
// only within one file system.
struct Inode {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Inode&) const = default;
};

Inode inodeOf(const std::filesystem::path& p)
{
    struct stat st {};
    // lstat looks at a link itself, not at its target. EXPECT is used because ASSERT returns
    // without a value and so cannot stand in a function that returns one; after a failure the
    // zeros of st are returned.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino};
}

// A Quarnel.ini stands in a folder whose sticky bit keeps any account but
// its owner from renaming anything over it: a plain file is written in
// place, the same file before and after, whatever its number of names (a
// snapshot's second name shares the change). Anything else in its place is
// written as before: a link is refused and what it leads to is left as it
// was, a missing file is made.
TEST(IniFileWrite, APlainFileIsWrittenInPlaceAndAnythingElseAsBefore)
{
    TempDir dir;
    const auto file = dir / "Quarnel.ini";
    const std::string old = "[Mdbs]\nControlDb=/a\n";

    // The order matters: the pass with a second name comes last and leaves "second" behind, which
    // the checks after the loop read and link to.
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "with a second name" : "of one name");
        std::filesystem::remove(file);
        std::filesystem::remove(dir / "second");
        writeFile(file, old);
        if (secondName)
            std::filesystem::create_hard_link(file, dir / "second");
        const Inode plain = inodeOf(file);
        ASSERT_TRUE(WritePrivateProfileString("DEM", "Raw", "Raw", file));
        // Saving through a temporary file and a rename would put another inode here, and the
        // second name would then keep the old text.
        EXPECT_EQ(inodeOf(file), plain);
        EXPECT_EQ(readFile(file), old + "\n[DEM]\nRaw=Raw\n");
    }
    const std::string shared = readFile(dir / "second");
    EXPECT_EQ(shared, old + "\n[DEM]\nRaw=Raw\n");

    std::filesystem::remove(file);
    std::filesystem::create_symlink(dir / "second", file);
    // The link leads to an existing plain file, so it is the link that causes the refusal, not a
    // missing target.
    EXPECT_FALSE(WritePrivateProfileString("DEM", "Raw", "Linked", file));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readFile(dir / "second"), shared);

    std::filesystem::remove(file);
    ASSERT_TRUE(WritePrivateProfileString("DEM", "Raw", "Raw", file));
    // The first section of a new file has no blank line before it, unlike the one appended to the
    // old text above.
    EXPECT_EQ(readFile(file), "[DEM]\nRaw=Raw\n");
}

// The values of every key of an INI text, by "section/key".
std::map<std::string, std::string> valuesOf(const std::string& text)
{
    // A sorted map makes two texts compare equal when their keys and values agree, whatever their
    // blank lines, comments or order. emplace keeps the first value if a name comes twice.
    std::map<std::string, std::string> values;
    const IniFile ini = IniFile::fromText(text);
    for (const std::string& section : ini.sectionNames())
        for (const std::string& key : ini.keyNames(section))
            values.emplace(section + "/" + key, ini.value(section, key));
    return values;
}

// A writer killed just before any one of its file calls reaches the system
// (a write, a flush, a cut) leaves the old file or the whole new one, which
// a reader reads as such, and the next write leaves no trace of the stop.
// Each change is written in place in the calls counted: a longer text in a
// write and a flush, a shorter one padded to the old length, flushed, cut
// and flushed again.
TEST(IniFileWrite, AWriterKilledAtAnyCallLeavesTheOldFileOrTheNewWhole)
{
    struct Change {
        const char* label;
        const char* section;
        // No value removes the key; no key removes the whole section.
        std::optional<const char*> key, value;
        // How many runs are killed before one finishes. With 2 calls, the runs for n = 1 and n = 2
        // are killed and the run for n = 3 writes the file to its end.
        long calls;
    };
    const Change changes[] = {
        {"a key added", "DEM", "ArchBun", "Bundles/Archive", 2},
        {"a value made longer", "DEM", "Raw", "Raw/a/folder/of/the/registrar/of/a/longer/name", 2},
        {"a value made shorter", "DEM", "AccBun", "A", 4},
        {"a key removed", "DEM", "Raw", std::nullopt, 4},
        {"a section removed", "DEM", std::nullopt, std::nullopt, 4},
    };
    const std::string old = "; written by the installation\n[Mdbs]\nControlDb=Mdbs/Control.mdb\n\n"
                            "[DEM]\nInProcess=InProcess/DEM\nRaw=Raw\nAccBun=Bundles/Accepted\n";
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto file = dir / "Quarnel.ini";
        const auto write = [&] {
            return WritePrivateProfileString(c.section, c.key ? std::optional<std::string_view>(*c.key) : std::nullopt,
                                             c.value ? std::optional<std::string_view>(*c.value) : std::nullopt, file);
        };
        // The same change made without a stop on a second file gives the text to compare with, so
        // the test does not depend on how the change is laid out.
        writeFile(dir / "expected", old);
        ASSERT_TRUE(WritePrivateProfileString(c.section,
                                              c.key ? std::optional<std::string_view>(*c.key) : std::nullopt,
                                              c.value ? std::optional<std::string_view>(*c.value) : std::nullopt,
                                              dir / "expected"));
        const std::string changed = readFile(dir / "expected");
        long killed = 0;
        for (long n = 1;; ++n) {
            // Every run starts from the old text again, because the run before may have changed
            // the file.
            writeFile(file, old);
            const Inode before = inodeOf(file);
            // Empties the output buffers before the fork, so that the child holds no copy of
            // pending output that could be written twice.
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Armed in the child, after the fork, so the parent's own reads and writes of the
                // folder are not counted. _exit then ends the child without running destructors:
                // the TempDir stays the parent's to clean up.
                quarnel::test::armFileCalls(dir.path(), n);
                const bool written = write();
                _exit(written ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_EQ(inodeOf(file), before);
            const std::string now = readFile(file);
            // A normal exit means n is past the last counted call, so the file must be the new
            // text exactly, with no padding, and the search ends.
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(now, changed);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            ++killed;
            SCOPED_TRACE("killed at call " + std::to_string(n));
            // The new text may be followed by blanks and line ends alone. Shortening
            // "Bundles/Accepted" to "A" makes the text 15 bytes shorter, so a stop before the cut
            // leaves 15 bytes of padding.
            const bool whole = now == old || (now.compare(0, changed.size(), changed) == 0 &&
                                              now.find_first_not_of(" \n", changed.size()) == std::string::npos);
            EXPECT_TRUE(whole) << now;
            // The bytes being right is not enough: padding must not be read as part of the last
            // value or as a key.
            EXPECT_TRUE(valuesOf(now) == valuesOf(old) || valuesOf(now) == valuesOf(changed)) << now;
            EXPECT_EQ(GetPrivateProfileString("Mdbs", "ControlDb", "", file), "Mdbs/Control.mdb");
            // The next write keeps what the file says and leaves no padding.
            ASSERT_TRUE(WritePrivateProfileString("Mdbs", "CatvalsDb", "Mdbs/Catvals.mdb", file));
            const std::string next = readFile(file);
            // Neither the old text, the changed ones nor the added key holds two blanks in a row,
            // so a pair found here is padding left over.
            EXPECT_EQ(next.find("  "), std::string::npos) << next;
            // Built from what the stopped run left, since either the old or the new values are
            // allowed at this point.
            std::map<std::string, std::string> expected = valuesOf(now);
            expected.emplace("Mdbs/CatvalsDb", "Mdbs/Catvals.mdb");
            EXPECT_EQ(valuesOf(next), expected);
            // Keeps the loop finite if no run ever finishes. killed is then 11, which matches no
            // expected count, so the test fails.
            if (n > 10)
                break;
        }
        // The exact count also shows a write, flush or cut that was added or dropped, and then the
        // table has to follow.
        EXPECT_EQ(killed, c.calls);
    }
}

// Two processes writing keys of their own into one file at once keep every
// key of both (each reads, changes and writes the file under its lock),
// and a process reading meanwhile reads every key whole, the file growing
// and shrinking across more than a page.
TEST(IniFileWrite, WritersAtOnceKeepEveryKeyAndAReaderReadsWholeKeys)
{
    TempDir dir;
    const auto file = dir / "Quarnel.ini";
    std::string text = "[Fixed]\n";
    // The 150 lines and the heading come to 7,098 bytes, more than a page of 4,096. The letter
    // changes with the key, so a value read from the wrong place would differ.
    for (int i = 0; i < 150; ++i)
        text += "Key" + std::to_string(i) + "=" + std::string(40, static_cast<char>('a' + i % 26)) + "\n";
    writeFile(file, text);
    const std::string shortValue = "s", longValue(3000, 'L');
    constexpr int kWrites = 40;

    std::fflush(nullptr);
    std::vector<pid_t> writers;
    for (const char* who : {"W1", "W2"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                ok = WritePrivateProfileString(who, "Key" + std::to_string(i), who, file) && ok;
                // Both writers set this same key, so they contend for one line as well as for the
                // file. Each switch between the values changes the length by 2,999 bytes. The call
                // stands before "&& ok" so that it still runs after an earlier failure.
                ok = WritePrivateProfileString("Shared", "Toggled", i % 2 ? shortValue : longValue, file) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    const pid_t reader = ::fork();
    if (reader == 0) {
        // The exit code tells which check failed: 2 for a fixed key, 3 for the toggled value, 4
        // for a writer's key. The parent prints the raw wait status, in which Linux shows code 3
        // as 768.
        for (int round = 0; round < 400; ++round) {
            const IniFile ini = IniFile::load(file);
            for (int i = 0; i < 150; ++i)
                if (ini.value("Fixed", "Key" + std::to_string(i)) !=
                    std::string(40, static_cast<char>('a' + i % 26)))
                    _exit(2);
            // The reader may run before the first write, when the key does not exist yet, so the
            // default is one of the two accepted values.
            const std::string toggled = ini.value("Shared", "Toggled", shortValue);
            if (toggled != shortValue && toggled != longValue)
                _exit(3);
            for (const char* who : {"W1", "W2"})
                for (const std::string& key : ini.keyNames(who))
                    if (ini.value(who, key) != who)
                        _exit(4);
        }
        _exit(0);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), pid_t(reader));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader read a key cut or lost: " << status;

    const IniFile ini = IniFile::load(file);
    // Each writer used 40 key names of its own. Fewer here would mean that one process wrote back
    // a text read before the other's key was added.
    for (const char* who : {"W1", "W2"})
        EXPECT_EQ(ini.keyNames(who).size(), static_cast<size_t>(kWrites)) << who;
    // 149 % 26 is 19, and 'a' + 19 is 't'.
    EXPECT_EQ(ini.value("Fixed", "Key149"), std::string(40, 't'));
}

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    void set(const char* name, const char* value)
    {
        // Only the first call for a name saves its value; a later one would save what the test
        // itself had set. The value is copied into a string because setenv may make the pointer
        // from getenv invalid.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs also when a failed ASSERT or an exception leaves the test early. A variable that was
    // not set before is removed again, not left empty.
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
    // The values from before the test by name; nullopt stands for a variable that was not set,
    // which differs from an empty one.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LocateQuarnelIni, CommandLineThenEnvironmentThenConfigFolder)
{
    // In the three environment fields a null pointer clears the variable and "" sets it to an
    // empty value. The last two rows use both and expect an empty variable to be passed over like
    // a missing one.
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
        // Made anew for each case, so the variables are restored before the next case sets its
        // own.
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
    // --ini without a path after it. The vectors below have no null pointer at their end, unlike
    // the arguments of main, so the search has to stay within the count it is given.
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
