// The installation folder with the sticky bit, as the installation tool
// makes it, shared by two accounts of its group: neither may rename,
// replace or remove what the installation holds there (Quarnel.ini,
// InProcess, Raw, Mdbs ...), and the program's own writes there still go:
// each account's first login writes its user's keys into a Quarnel.ini
// that root or the other account wrote last, in place, and logs in; a
// first login killed at any of its file calls leaves a Quarnel.ini the next
// start reads and logs in with. Played as root with account and group
// numbers the test picks.
#include "Accounts.h"
#include "AppSession.h"
#include "AtomicWrite.h"
#include "FileCalls.h"
#include "GroupOfRegistrars.h"
#include "IniFile.h"
#include "IntakeFixture.h"
#include "QuarnelIni.h"
#include "SetupTool.h"
#include "ShellText.h"
#include "clsUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;
namespace qt = quarnel::test;

const char* const kUserKeys[] = {"InProcess", "Raw", "AccBun", "ArchBun"};

// A registrar's start as the program makes it, under a umask that keeps the
// registrar's own files to the registrar: 0 when the user logged in with no
// box, else 1 (what went wrong on standard error; the boxes' texts in
// `boxes` as well, when given).
int logsIn(const shell::test::ShellInstallation& inst, const std::string& user, const fs::path& boxes = {})
{
    ::umask(077);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox shown;
    bool refused = false;
    try {
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, user);
        if (!h->s->gCurrentUser)
            throw std::runtime_error("no user logged in");
    } catch (const FatalReport&) {
        refused = true;
    }
    std::string texts;
    for (const MessageBoxRequest& box : shown.shown()) {
        std::fprintf(stderr, "%s: %s\n", refused ? "refused" : "box", box.text.c_str());
        texts += box.text;
    }
    if (!boxes.empty())
        qt::writeFile(boxes, texts);
    return !refused && shown.shown().empty() ? 0 : 1;
}

// The installation of the two registrars: its folders and files the group's
// (Quarnel.ini root's, as the tool writes it), the installation folder with
// the mode the tool gave it (the sticky bit), InProcess with the sticky bit,
// and a second user TS2 for the colleague.
struct StickySite {
    explicit StickySite(const TwoRegistrars& accounts) : accounts(accounts)
    {
        {
            shell::DefaultShellServices services;
            auto s = shell::test::openSession(inst, services);
            addUser(*s, "TS2", "Second, Registrar");
            s->closeConnections();
        }
        struct stat made {};
        EXPECT_EQ(::stat(inst.root().c_str(), &made), 0);
        EXPECT_NE(made.st_mode & S_ISVTX, 0u) << "the installation tool gave its folder no sticky bit";
        shareWithGroup(inst.root(), accounts.group, true);
        give(inst.root(), 0, accounts.group, (made.st_mode & 07777) | S_ISGID);
    }
    int asRegistrar(const std::function<int()>& work) const
    {
        return qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group, work);
    }
    int asColleague(const std::function<int()>& work) const
    {
        return qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, work);
    }
    const TwoRegistrars& accounts;
    shell::test::ShellInstallation inst;
};

struct Stat {
    uid_t uid;
    ino_t ino;
    mode_t mode;
};

Stat statOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_uid, st.st_ino, st.st_mode};
}

// The keys of `user` the file holds, each with its value.
std::map<std::string, std::string> userKeys(const fs::path& ini, const std::string& user)
{
    std::map<std::string, std::string> keys;
    const IniFile file = IniFile::load(ini);
    for (const char* key : kUserKeys)
        if (const auto v = file.find(user, key))
            keys.emplace(key, *v);
    return keys;
}

// Quarnel.ini owned by root (as the tool writes it) or by the registrar (as
// an earlier version's rename left it at the registrar's first login): the
// registrar's and then the colleague's first login each write their user's
// keys into it in place, whoever wrote it last, and log in; the file stays
// its owner's, of its mode. The colleague can rename, replace or remove
// nothing the installation folder holds, Quarnel.ini included; the
// colleague's next login finds its keys.
TEST(StickyInstallationFolder, EachAccountsFirstLoginWritesItsKeysAndNoAccountMovesWhatTheFolderHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    for (const bool registrarsFile : {false, true}) {
        SCOPED_TRACE(registrarsFile ? "Quarnel.ini the registrar's" : "Quarnel.ini root's");
        const StickySite site(accounts);
        const fs::path ini = site.inst.ini();
        if (registrarsFile)
            give(ini, accounts.registrar.uid, accounts.group, 0660);
        const std::string before = qt::readFile(ini);
        const Stat made = statOf(ini);

        EXPECT_EQ(site.asRegistrar([&] { return logsIn(site.inst, "TST"); }), 0);
        EXPECT_EQ(site.asColleague([&] { return logsIn(site.inst, "TS2"); }), 0);
        const Stat now = statOf(ini);
        EXPECT_EQ(now.uid, made.uid);
        EXPECT_EQ(now.ino, made.ino);
        EXPECT_EQ(now.mode, made.mode);
        const std::string after = qt::readFile(ini);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
        for (const std::string user : {"TST", "TS2"}) {
            const auto keys = userKeys(ini, user);
            EXPECT_EQ(keys.size(), 4u) << user << "\n" << after;
            EXPECT_EQ(keys.count("Raw") ? keys.at("Raw") : "", "Raw") << user;
            EXPECT_TRUE(fs::is_directory(site.inst.root() / "InProcess" / user)) << user;
        }

        // What another account owns in the installation folder stays where
        // it is, under its name, whatever the colleague tries.
        const int moved = site.asColleague([&] {
            const fs::path own = site.inst.root() / "colleagues";
            qt::writeFile(own, "[Mdbs]\nControlDb=/elsewhere/Control.mdb\n");
            int allowed = 0;
            for (const char* name : {"Quarnel.ini", "InProcess", "Raw", "Mdbs", "Reports", "Bundles"}) {
                const fs::path entry = site.inst.root() / name;
                const fs::path away = site.inst.root() / (std::string(name) + ".moved");
                for (const bool refused : {::rename(entry.c_str(), away.c_str()) != 0 && errno == EPERM,
                                           ::unlink(entry.c_str()) != 0 && errno != ENOENT,
                                           ::rename(own.c_str(), entry.c_str()) != 0})
                    if (!refused) {
                        std::fprintf(stderr, "the colleague moved, removed or replaced %s\n", name);
                        ++allowed;
                    }
            }
            return allowed;
        });
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(statOf(ini).ino, made.ino);
        EXPECT_EQ(qt::readFile(ini), after);
        EXPECT_EQ(site.asColleague([&] { return logsIn(site.inst, "TS2"); }), 0);
        EXPECT_EQ(qt::readFile(ini), after);
    }
}

// The colleague's first login killed just before each of its file calls in
// the installation reaches the system: Quarnel.ini holds what it held and
// each of the user's keys whole or not at all, and the next start logs in
// and completes the keys.
TEST(StickyInstallationFolder, AFirstLoginKilledAtAnyFileCallLeavesAQuarnelIniTheNextStartLogsInWith)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    const StickySite site(accounts);
    const fs::path ini = site.inst.ini(), folder = site.inst.root() / "InProcess" / "TS2";
    const std::string before = qt::readFile(ini);
    const std::map<std::string, std::string> complete = [&] {
        EXPECT_EQ(site.asColleague([&] { return logsIn(site.inst, "TS2"); }), 0);
        return userKeys(ini, "TS2");
    }();
    ASSERT_EQ(complete.size(), 4u);

    long killed = 0;
    for (long n = 1; n < 200; ++n) {
        SCOPED_TRACE("killed at file call " + std::to_string(n));
        // As before the first login: the file (in place: root's still) and
        // no folder of the user.
        {
            const int fd = ::open(ini.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
            ::close(fd);
        }
        fs::remove_all(folder);
        const int status = site.asColleague([&] {
            qt::armFileCalls(site.inst.root(), n);
            const int loggedIn = logsIn(site.inst, "TS2");
            qt::disarmFileCalls();
            return loggedIn == 0 ? 100 : 1;
        });
        if (status == 100)
            break;
        ASSERT_EQ(status, -1) << "the login failed without a kill";
        ++killed;
        const std::string now = qt::readFile(ini);
        EXPECT_EQ(now.compare(0, before.size(), before), 0) << now;
        for (const auto& [key, value] : userKeys(ini, "TS2"))
            EXPECT_EQ(value, complete.at(key)) << key << "\n" << now;
        EXPECT_EQ(site.asColleague([&] { return logsIn(site.inst, "TS2"); }), 0);
        EXPECT_EQ(userKeys(ini, "TS2"), complete);
        EXPECT_EQ(statOf(ini).uid, 0u);
    }
    // At least a write and a flush of each of the four keys.
    EXPECT_GE(killed, 8);
}

// The administrator's hard-link snapshot of the installation on its disk
// (cp -al), or Quarnel.ini of a group or mode that refuses the registrar's
// write. Quarnel.ini with a second name is written in place, and the
// snapshot's name shares the change. A refused write ends the first login
// with the box of a failed write: its cause, whose the file is, and the
// administrator's command; the file is as it was. That command, run word
// for word, lets the next login write the user's keys, the file root's
// still.
TEST(StickyInstallationFolder, AFirstLoginWritesAQuarnelIniOfTwoNamesAndGivesTheCommandWhereTheFileRefusesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    const struct {
        const char* label;
        bool snapshot;
        bool installationsGroup;   // else root's group
        mode_t mode;
        const char* command;   // the box's, its first words; nullptr: the login goes
    } rows[] = {
        {"a hard-link snapshot", true, true, 0660, nullptr},
        {"mode 0640", false, true, 0640, "chmod g+rw "},
        {"a hard-link snapshot, mode 0640", true, true, 0640, "chmod g+rw "},
        {"root's group, mode 0664", false, false, 0664, "chown root:"},
        // Never given to the installation where it stands (the snapshot's
        // name shares it): the box sends the administrator to the upgrade
        // step, which looks at whose file it is (here: refused, named).
        {"a hard-link snapshot, root's group, mode 0664", true, false, 0664, "sudo "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const StickySite site(accounts);
        const fs::path ini = site.inst.root() / "Quarnel.ini", snapshot = site.inst.root().string() + ".snapshot";
        const gid_t group = row.installationsGroup ? accounts.group : 0;
        give(ini, 0, group, row.mode);
        if (row.snapshot) {
            const std::string cp = shellCommand({"cp", "-al", site.inst.root().string(), snapshot.string()});
            ASSERT_EQ(qt::runAdministrators(cp).first, 0);
        }
        const std::string before = qt::readFile(ini);
        const Stat made = statOf(ini);
        const qt::TempDir out;
        fs::permissions(out.path(), fs::perms::all);
        const fs::path boxes = out / "boxes";

        const int loggedIn = site.asRegistrar([&] { return logsIn(site.inst, "TST", boxes); });
        if (!row.command) {
            EXPECT_EQ(loggedIn, 0);
            EXPECT_EQ(statOf(ini).ino, made.ino);
            EXPECT_EQ(userKeys(ini, "TST").size(), 4u) << qt::readFile(ini);
            EXPECT_EQ(qt::readFile(snapshot / "Quarnel.ini"), qt::readFile(ini));
            continue;
        }
        EXPECT_EQ(loggedIn, 1);
        const std::string box = qt::readFile(boxes);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(row.mode));
        for (const std::string& says :
             {std::string("Error in putting TSTentries in Quarnel.ini"), "cannot write " + ini.string() + ": Permission denied",
              "It belongs to the account root and the group " + groupName(group) + ", mode " + mode + ".",
              "of the installation's group " + groupName(accounts.group) + " that the group may read and write"})
            EXPECT_NE(box.find(says), std::string::npos) << "the box does not say \"" << says << "\": " << box;
        const std::vector<std::string> commands = commandsOf(box);
        ASSERT_EQ(commands.size(), 1u) << box;
        EXPECT_EQ(commands[0].rfind(row.command, 0), 0u) << commands[0];
        EXPECT_EQ(qt::readFile(ini), before);
        EXPECT_EQ(statOf(ini).mode, made.mode);

        if (std::string(row.command) == "sudo ") {
            EXPECT_NE(commands[0].find("--upgrade-installation"), std::string::npos) << commands[0];
            const auto [status, said] = qt::runAdministrators(commands[0]);
            EXPECT_NE(said.find("not taken as the installation's own file"), std::string::npos) << said;
            EXPECT_EQ(statOf(ini).mode, made.mode);
            EXPECT_EQ(statOf(snapshot / "Quarnel.ini").ino, made.ino) << "nothing changed where it stands";
            continue;
        }
        EXPECT_EQ(qt::runAdministrators(commands[0]).first, 0) << commands[0];
        EXPECT_EQ(site.asRegistrar([&] { return logsIn(site.inst, "TST"); }), 0);
        const std::string after = qt::readFile(ini);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
        EXPECT_EQ(userKeys(ini, "TST").size(), 4u) << after;
        EXPECT_EQ(statOf(ini).uid, 0u);
        EXPECT_EQ(statOf(ini).ino, made.ino);
    }
}

// The installation folder has the installation's owner and group and the
// sticky bit, as the folder of the users' in-process folders must, yet it
// is not that folder: a key naming it is refused at the login, which makes
// no registrar's folder there.
TEST(StickyInstallationFolder, AKeyNamingTheInstallationFolderItselfIsRefusedAtTheLogin)
{
    const shell::test::ShellInstallation inst;
    ASSERT_TRUE(WriteQuarnelIni(inst.ini(), "SystemDefaultDirs", "InProcessAbstracts ", "."));
    ScriptedMessageBox shown;
    EXPECT_THROW(HeadlessProgram::started(inst, "TST"), FatalReport);
    ASSERT_EQ(shown.shown().size(), 1u);
    const std::string& box = shown.shown()[0].text;
    EXPECT_NE(box.find("The folder of the users' in-process folders, " + (inst.root() / ".").string() +
                       ", is the installation folder itself"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("set the key back to the installation's own folder (InProcessAbstracts=InProcess)"),
              std::string::npos)
        << box;
    EXPECT_FALSE(fs::exists(inst.root() / "TST"));
}

} // namespace
} // namespace quarnel::intake::test
