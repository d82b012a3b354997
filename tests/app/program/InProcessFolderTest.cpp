// A registrar's in-process store and what a colleague of the installation's
// group may change on the way to it: the key that names the folder of the
// users' in-process folders, that folder itself (the installation folder is
// the group's to write), the registrar's folder in the moment between its
// check and its use, and what the folder holds (a second name of the store
// or its log, a lock file or a note of the colleague's). The login refuses
// each by name with the administrator's commands, the upgrade step names it,
// and nothing of the registrar's is made, read or changed anywhere else;
// the commands, run word for word, let the registrar in again to the
// registrar's own store, where a take-in then lands. Played as root with
// account and group numbers the test picks, on folders with and without the
// set-group-id bit; the folder swapped after the check, on both tracking
// databases. And the advice of the login about the folders of users and
// accounts that are gone.
#include "StartedProgram.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "CrashPoints.h"
#include "GroupOfRegistrars.h"
#include "IniFile.h"
#include "QuarnelIni.h"
#include "InProcessSchema.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "Login.h"
#include "InProcessRoot.h"
#include "PlantedName.h"
#include "SetupCommand.h"
#include "SetupTool.h"
#include "StoreRows.h"
#include "UserStore.h"
#include "clsUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;
namespace qt = quarnel::test;

// Runs `command` as root, word for word, as the administrator's shell does:
// "" when it succeeded, else what went wrong.
std::string runAsRoot(const std::string& command)
{
    const auto [status, out] = qt::runAdministrators(command);
    return status == 0 ? "" : command + ": " + out;
}

// What stands at `path`, a folder (snapshot) or a file: owner, mode and
// contents.
std::map<std::string, std::string> standing(const fs::path& path)
{
    if (fs::is_directory(fs::symlink_status(path)))
        return snapshot(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {{path.string(), std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
                                std::to_string(st.st_ino) + " " + qt::readFile(path)}};
}

// A registrar's start in a process of the registrar's account, as the
// program makes it (the lock of the store, then the login), under a umask
// that keeps the registrar's own files to the registrar, and then `work`:
// "" when all of it went, else what went wrong; the boxes shown are written
// to `boxes` (one text a box, each ended by a line of its own "--").
int registrarStarts(const shell::test::ShellInstallation& inst, const fs::path& boxes,
                    const std::function<std::string(HeadlessProgram&)>& work)
{
    ::umask(077);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox shown;
    std::string failure;
    try {
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst);
        failure = work(*h);
    } catch (const FatalReport&) {
        failure = "refused";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::ofstream out(boxes, std::ios::binary);
    for (const MessageBoxRequest& box : shown.shown())
        out << box.text << "\n--\n";
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return failure == "refused" ? 2 : 1;
}

// The boxes a start wrote (registrarStarts).
std::vector<std::string> boxesIn(const fs::path& file)
{
    std::vector<std::string> boxes;
    const std::string text = qt::readFile(file);
    for (size_t from = 0, end; (end = text.find("\n--\n", from)) != std::string::npos; from = end + 4)
        boxes.push_back(text.substr(from, end - from));
    return boxes;
}

// An installation shared by a registrar (TST) and a colleague of its
// group; the registrar's first login has made the registrar's folder and
// store, and taken in a bundle of two abstracts (`ids`).
struct Site {
    Site(const TwoRegistrars& accounts, bool setGroupId) : accounts(accounts)
    {
        shareWithGroup(inst.root(), accounts.group, setGroupId);
        give(exchange.path(), 0, 0, 0777);
        EXPECT_EQ(asRegistrar([](HeadlessProgram& h) {
                      std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary)
                          << demoBundle('9', 2);
                      takeIn(*h.s, "ONE.DAT");
                      return std::string();
                  }),
                  0);
        ids = inProcessIds(store());
        EXPECT_EQ(ids.size(), 2u);
    }
    int asRegistrar(const std::function<std::string(HeadlessProgram&)>& work) const
    {
        return qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group,
                         [&] { return registrarStarts(inst, boxes(), work); });
    }
    int asColleague(const std::function<int()>& work) const
    {
        return qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group, work);
    }
    fs::path boxes() const { return exchange / "boxes"; }
    // The registrar's start that must be refused: "" when it was, in one box
    // holding each of `words` (kept in `box`).
    std::string refused(const std::vector<std::string>& words, std::string& box) const
    {
        const int status = asRegistrar([](HeadlessProgram&) { return std::string("the login was not refused"); });
        const std::vector<std::string> shown = boxesIn(boxes());
        if (status != 2 || shown.size() != 1)
            return "status " + std::to_string(status) + ", " + std::to_string(shown.size()) + " boxes";
        box = shown[0];
        for (const std::string& w : words)
            if (box.find(w) == std::string::npos)
                return "the box does not say \"" + w + "\": " + box;
        return "";
    }
    // The registrar's start with no box, the bundle in process (`ids`)
    // released and a bundle of two taken in: "" when all of it went, in the
    // registrar's own store, which then holds the two.
    std::string worksInOwnStore() const
    {
        const std::vector<int32_t> before = ids;
        const int status = asRegistrar([&](HeadlessProgram& h) -> std::string {
            if (inProcessIds(*h.s->gInProcessDB) != before)
                return "the login opened another store";
            HeadlessEnd end(*h.s);
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
            std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 2, 2);
            takeIn(*h.s, "B.DAT");
            const std::vector<int32_t> now = inProcessIds(*h.s->gInProcessDB);
            return now.size() == 2 && now != before ? "" : std::to_string(now.size()) + " abstracts in process";
        });
        if (status != 0)
            return "the registrar's start, release and take-in failed (status " + std::to_string(status) + ")" +
                   (boxesIn(boxes()).empty() ? "" : ": " + boxesIn(boxes())[0]);
        for (const std::string& box : boxesIn(boxes()))
            if (box.find("/proc/self/fd") != std::string::npos)
                return "a box names a folder by the path through its descriptor: " + box;
        const std::vector<int32_t> now = inProcessIds(store());
        if (now.size() != 2 || now == before)
            return "the take-in did not land in " + store().string();
        return "";
    }
    fs::path inProcess() const { return inst.root() / "InProcess"; }
    fs::path folder() const { return inProcess() / "TST"; }
    fs::path store() const { return folder() / "Inproces.mdb"; }
    fs::path old() const { return inst.root() / "InProcess.old"; }
    std::string account(const qt::Account& a) const { return std::to_string(a.uid); }

    const TwoRegistrars& accounts;
    shell::test::ShellInstallation inst;
    qt::TempDir exchange, home;
    std::vector<int32_t> ids;
};

struct Row {
    const char* change;
    // What the colleague (or root, for an earlier version) puts in place.
    std::function<void(Site&)> plant;
    // What the login's one box says; none: the login goes on.
    std::function<std::vector<std::string>(const Site&)> refusal;
    // The upgrade step: whether it refuses, what it says; run before the
    // login where the login changes what it names (it closes the
    // registrar's folder to the group).
    bool upgradeRefuses;
    std::function<std::vector<std::string>(const Site&)> upgradeSays;
    bool upgradeFirst;
    // Which of the box's commands the administrator runs ("" every one), and
    // what else mends it where the box gives no command.
    const char* commandsStarting;
    std::function<void(Site&)> mend;
    // The colleague's own, which nothing may touch.
    std::function<fs::path(const Site&)> theirs;
};

// The registrar's folder as an earlier version could leave it, open to the
// group, with the store the group's.
void openToTheGroup(const Site& s)
{
    give(s.folder(), s.accounts.registrar.uid, s.accounts.group, 0770);
    for (const fs::directory_entry& e : fs::directory_iterator(s.folder()))
        give(e.path(), s.accounts.registrar.uid, s.accounts.group, 0660);
}

// The key InProcessAbstracts set to `value`, the file kept the group's.
void setInProcessKey(const Site& s, const std::string& value)
{
    IniFile ini = IniFile::load(s.inst.ini());
    ini.setValue("SystemDefaultDirs", "InProcessAbstracts ", value);
    ini.save(s.inst.ini());
    give(s.inst.ini(), 0, s.accounts.group, 0660);
}

void plantAsColleague(const Site& s, const std::function<bool()>& plant)
{
    ASSERT_EQ(s.asColleague([&] { return plant() ? 0 : 1; }), 0);
}

// The folder of the users' folders, an earlier version's installation
// folder letting the colleague, moved out of the installation into the
// colleague's home, and a folder of the colleague's put in its place holding
// a store of the colleague's own for the registrar.
void replacedWithAStoreOfItsOwn(Site& s)
{
    asAnEarlierVersionLeftIt(s.inst.root());
    give(s.home.path(), s.accounts.colleague.uid, s.accounts.colleagueOwn, 0755);
    plantAsColleague(s, [&] {
        const fs::path stash = s.home / "stash";
        if (::mkdir(stash.c_str(), 0700) != 0 || ::rename(s.inProcess().c_str(), (stash / "InProcess").c_str()) != 0 ||
            ::mkdir(s.inProcess().c_str(), 0777) != 0 || ::chmod(s.inProcess().c_str(), 01777) != 0 ||
            ::mkdir(s.folder().c_str(), 0700) != 0)
            return false;
        writeFileAtomically(s.store(), inprocess::newInProcessStoreImage());
        return true;
    });
}

// The row of that move, over the installation's InProcess or over one an
// earlier version's first login made (the registrar's): refused by the
// login and the upgrade step, and mended by the step's own put-back.
Row replacedWithAStoreOfItsOwnRow(bool earlierVersions)
{
    const auto stash = [](const Site& s) { return s.home / "stash" / "InProcess"; };
    return {earlierVersions ? "InProcess a registrar's, as an earlier version's first login made it, moved out of the "
                              "installation, and a folder of the colleague's with a store of its own for the "
                              "registrar put in its place"
                            : "InProcess moved out of the installation, and a folder of the colleague's with a store "
                              "of its own for the registrar put in its place",
            [earlierVersions](Site& s) {
                if (earlierVersions)
                    give(s.inProcess(), s.accounts.registrar.uid, s.accounts.group, 02770);
                replacedWithAStoreOfItsOwn(s);
            },
            [](const Site& s) {
                return std::vector<std::string>{
                    s.inProcess().string() + ", is not the installation's: it belongs to the account " +
                        s.account(s.accounts.colleague),
                    "\r\n    " + upgradeInstallationCommand(s.inst.root()) + "\r\n"};
            },
            true,
            [=](const Site& s) {
                return std::vector<std::string>{
                    "Yet it holds in-process databases of users that are not theirs as the installation's would "
                    "be:\n" + s.store().string() + " holds none of the work the databases know of",
                    "it is not taken as the installation's, and nothing was changed",
                    "\n" + stash(s).string() + " (the account " +
                        (earlierVersions ? s.account(s.accounts.registrar) : std::string("root")) +
                        "'s), holding TST/Inproces.mdb of the account " + s.account(s.accounts.registrar),
                    "\n    " + putBackCommand(s.inst.root(), stash(s)) + "\n"};
            },
            false, "none",
            [=](Site& s) { EXPECT_EQ(runAsRoot(putBackCommand(s.inst.root(), stash(s))), ""); },
            nullptr};
}

const Row kRows[] = {
    {"InProcessAbstracts naming a folder of the colleague's outside the installation",
     [](Site& s) {
         const fs::path theirs = s.home / "inprocess";
         fs::create_directory(theirs);
         give(s.home.path(), s.accounts.colleague.uid, s.accounts.colleagueOwn, 0755);
         give(theirs, s.accounts.colleague.uid, s.accounts.colleagueOwn, 0777);
         setInProcessKey(s, theirs.string());
     },
     [](const Site& s) {
         const fs::path theirs = s.home / "inprocess";
         return std::vector<std::string>{
             "The folder of the users' in-process folders, " + theirs.string() + ", lies outside the installation "
             "folder " + s.inst.root().string(),
             "the key InProcessAbstracts in [SystemDefaultDirs] of " + s.inst.ini().string() + " (\"" +
                 theirs.string() + "\")",
             "a folder of the account " + s.account(s.accounts.colleague)};
     },
     true, [](const Site&) { return std::vector<std::string>{"lies outside the installation folder", "Nothing was changed"}; },
     false, nullptr,
     [](Site& s) {
         setInProcessKey(s, "InProcess");
     },
     [](const Site& s) { return s.home.path(); }},
    {"InProcessAbstracts naming the installation folder itself",
     [](Site& s) { setInProcessKey(s, "."); },
     [](const Site& s) {
         return std::vector<std::string>{"The folder of the users' in-process folders, " + s.inst.root().string(),
                                         "set the key back to the installation's own folder "
                                         "(InProcessAbstracts=InProcess)"};
     },
     true,
     [](const Site& s) {
         return std::vector<std::string>{"the key InProcessAbstracts in [SystemDefaultDirs] of " +
                                             s.inst.ini().string() + " (\".\")",
                                         "which is the installation folder itself", "Nothing was changed"};
     },
     false, "", [](Site& s) { setInProcessKey(s, "InProcess"); }, nullptr},
    {"InProcess renamed, and a folder of the colleague's put in its place",
     [](Site& s) {
         asAnEarlierVersionLeftIt(s.inst.root());
         plantAsColleague(s, [&] {
             return ::rename(s.inProcess().c_str(), s.old().c_str()) == 0 && ::mkdir(s.inProcess().c_str(), 0777) == 0 &&
                    ::chmod(s.inProcess().c_str(), 01777) == 0;
         });
     },
     [](const Site& s) {
         return std::vector<std::string>{
             s.inProcess().string() + ", is not the installation's: it belongs to the account " +
                 s.account(s.accounts.colleague),
             "An in-process database of your account stands elsewhere in the installation:\r\n" +
                 (s.old() / "TST" / "Inproces.mdb").string(),
             "mv " + s.inProcess().string() + " " + s.inProcess().string() + ".refused",
             "mv " + s.old().string() + " " + s.inProcess().string()};
     },
     true,
     [](const Site& s) {
         return std::vector<std::string>{"is not the installation's",
                                         "The folder was moved away with them, and this one put in its place",
                                         "\n" + s.old().string() + " (",
                                         "\n    " + putBackCommand(s.inst.root(), s.old()) + "\n",
                                         "nothing was changed"};
     },
     false, "", nullptr, [](const Site& s) { return s.inProcess(); }},
    replacedWithAStoreOfItsOwnRow(false),
    replacedWithAStoreOfItsOwnRow(true),
    {"InProcess renamed away, nothing in its place",
     [](Site& s) {
         asAnEarlierVersionLeftIt(s.inst.root());
         plantAsColleague(s, [&] { return ::rename(s.inProcess().c_str(), s.old().c_str()) == 0; });
     },
     [](const Site& s) {
         return std::vector<std::string>{s.inProcess().string() + ", is missing.",
                                         (s.old() / "TST" / "Inproces.mdb").string(),
                                         "mv " + s.old().string() + " " + s.inProcess().string()};
     },
     true,
     [](const Site& s) {
         return std::vector<std::string>{"is missing",
                                         "\n    " + putBackCommand(s.inst.root(), s.old()) + "\n",
                                         "nothing was changed"};
     },
     false, "", nullptr, nullptr},
    {"InProcess without the sticky bit, as an earlier version made it",
     [](Site& s) { ASSERT_EQ(::chmod(s.inProcess().c_str(), 0770), 0); },
     [](const Site& s) {
         return std::vector<std::string>{s.inProcess().string() + ", lacks the sticky bit",
                                         "\r\n    " + upgradeInstallationCommand(s.inst.root()) + "\r\n"};
     },
     false, [](const Site& s) { return std::vector<std::string>{"Gave " + s.inProcess().string() + " the sticky bit"}; },
     false, "", nullptr, nullptr},
    {"InProcess a registrar's, as an earlier version's first login made it",
     [](Site& s) { give(s.inProcess(), s.accounts.registrar.uid, s.accounts.group, 0770); },
     [](const Site& s) {
         return std::vector<std::string>{s.inProcess().string() + ", is not the installation's: it belongs to the "
                                                                  "account " + s.account(s.accounts.registrar),
                                         "\r\n    " + upgradeInstallationCommand(s.inst.root()) + "\r\n"};
     },
     false,
     [](const Site& s) {
         return std::vector<std::string>{"Gave " + s.inProcess().string() + " to the installation's owner",
                                         "it was the account " + s.account(s.accounts.registrar)};
     },
     false, "", nullptr, nullptr},
    // A second name of a file of the registrar's: the login gives the
    // file a name of its own, the colleague's name keeping the file as it
    // was, which the registrar's work no longer reaches.
    {"a second name of the store",
     [](Site& s) {
         openToTheGroup(s);
         plantAsColleague(s, [&] { return ::link(s.store().c_str(), (s.inst.root() / "Raw" / ".kept").c_str()) == 0; });
     },
     nullptr, false,
     [](const Site& s) {
         return std::vector<std::string>{s.folder().string() + " (the account " + s.account(s.accounts.registrar) +
                                             "'s, mode 0770)",
                                         "Inproces.mdb has a second name (2 names in all)"};
     },
     true, "", nullptr, [](const Site& s) { return s.inst.root() / "Raw" / ".kept"; }},
    {"a second name of the store's log",
     [](Site& s) {
         // The registrar's program ended without closing the store: its
         // last change is in the log alone.
         EXPECT_EQ(s.asRegistrar([](HeadlessProgram& h) -> std::string {
                       h.s->gInProcessDB->execute("UPDATE tblProcessHeld SET PrevEditsError = 43");
                       std::_Exit(0);
                   }),
                   0);
         ASSERT_TRUE(fs::exists(s.folder() / "Inproces.mdb-wal"));
         openToTheGroup(s);
         plantAsColleague(s, [&] {
             return ::link((s.folder() / "Inproces.mdb-wal").c_str(), (s.inst.root() / "Raw" / ".log").c_str()) == 0;
         });
     },
     nullptr, false, [](const Site&) { return std::vector<std::string>{"Inproces.mdb-wal has a second name"}; },
     true, "", nullptr, [](const Site& s) { return s.inst.root() / "Raw" / ".log"; }},
    {"a link of the colleague's in place of the store's log",
     [](Site& s) {
         openToTheGroup(s);
         const fs::path theirs = s.home / "theirs.log";
         qt::writeFile(theirs, "the colleague's");
         give(s.home.path(), s.accounts.colleague.uid, s.accounts.colleagueOwn, 0755);
         give(theirs, s.accounts.colleague.uid, s.accounts.colleagueOwn, 0666);
         plantAsColleague(s, [&] {
             const fs::path wal = s.folder() / "Inproces.mdb-wal";
             ::unlink(wal.c_str());
             return ::symlink(theirs.c_str(), wal.c_str()) == 0;
         });
     },
     [](const Site& s) {
         const std::string wal = (s.folder() / "Inproces.mdb-wal").string();
         return std::vector<std::string>{wal + " is a symbolic link (to " + (s.home / "theirs.log").string() +
                                             ") of the account " + s.account(s.accounts.colleague),
                                         "rm " + wal};
     },
     false,
     [](const Site& s) {
         return std::vector<std::string>{s.folder().string() + " (the account " + s.account(s.accounts.registrar) +
                                         "'s, mode 0770)"};
     },
     true, "", nullptr, [](const Site& s) { return s.home / "theirs.log"; }},
    {"a lock file of the colleague's",
     [](Site& s) {
         openToTheGroup(s);
         plantAsColleague(s, [&] {
             const fs::path lock = s.folder() / "quarnel.lock";
             ::unlink(lock.c_str());
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ::close(fd) == 0;
         });
     },
     nullptr, false,
     [](const Site& s) {
         return std::vector<std::string>{"quarnel.lock belongs to the account " + s.account(s.accounts.colleague)};
     },
     true, "", nullptr, nullptr},
    {"a note of the colleague's",
     [](Site& s) {
         openToTheGroup(s);
         plantAsColleague(s, [&] {
             std::ofstream((s.folder() / "Abort.pending").string()) << "999\n/etc/passwd\n/tmp/x\n";
             return true;
         });
     },
     [](const Site& s) {
         const std::string note = (s.folder() / "Abort.pending").string();
         return std::vector<std::string>{note + " belongs to the account " + s.account(s.accounts.colleague),
                                         "rm " + note};
     },
     false,
     [](const Site& s) {
         return std::vector<std::string>{"Abort.pending belongs to the account " + s.account(s.accounts.colleague)};
     },
     true, "rm ", nullptr, nullptr},
    {"the store another account's, its folder given over without its files",
     [](Site& s) { give(s.store(), s.accounts.colleague.uid, s.accounts.group, 0600); },
     [](const Site& s) {
         return std::vector<std::string>{s.store().string() + " belongs to the account " +
                                             s.account(s.accounts.colleague),
                                         "chown " + s.account(s.accounts.registrar) + " " + s.store().string()};
     },
     false, [](const Site&) { return std::vector<std::string>{"Nothing was needed"}; }, true, "chown ", nullptr,
     nullptr},
};

TEST(InProcessFolder, WhatAColleagueChangesOnTheWayToTheStoreIsRefusedByNameAndTheCommandsLetTheRegistrarIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    for (const bool setGroupId : {false, true})
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.change) + (setGroupId ? ", set-group-id folders" : ", folders without set-group-id"));
            Site site(accounts, setGroupId);
            row.plant(site);
            const fs::path theirs = row.theirs ? row.theirs(site) : fs::path();
            const auto theirsNow = [&] { return theirs.empty() ? std::map<std::string, std::string>{} : standing(theirs); };
            auto planted = theirsNow();
            // A file of the registrar's under the colleague's name (a hard
            // link) is closed to every account but the registrar's when the
            // registrar's login leaves it; its bytes stay as they were.
            const std::string registrars = std::to_string(accounts.registrar.uid) + " ";
            for (auto& [path, what] : planted) {
                struct stat st {};
                if (what.rfind(registrars, 0) == 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    what = registrars + std::to_string(st.st_mode & ~mode_t(0077)) +
                           what.substr(what.find(' ', registrars.size()));
            }
            const auto upgrade = [&] {
                const auto [status, said] = qt::runSetupTool("--upgrade-installation '" + site.inst.root().string() + "'");
                EXPECT_EQ(status != 0, row.upgradeRefuses) << said;
                for (const std::string& w : row.upgradeSays(site))
                    EXPECT_NE(said.find(w), std::string::npos) << "the upgrade does not say \"" << w << "\": " << said;
            };
            if (row.upgradeFirst)
                upgrade();
            std::string box;
            if (row.refusal) {
                EXPECT_EQ(site.refused(row.refusal(site), box), "");
                EXPECT_EQ(box.find("backup"), std::string::npos) << box;
            } else {
                EXPECT_EQ(site.worksInOwnStore(), "");
                struct stat lock {};
                ASSERT_EQ(::lstat((site.folder() / "quarnel.lock").c_str(), &lock), 0);
                EXPECT_EQ(lock.st_uid, accounts.registrar.uid);
            }
            if (!row.upgradeFirst)
                upgrade();
            EXPECT_EQ(theirsNow(), planted) << "the colleague's own";
            if (!row.refusal)
                continue;
            // The administrator's way out, word for word.
            for (const std::string& command : commandsOf(box)) {
                if (command.rfind(row.commandsStarting, 0) == 0) {
                    EXPECT_EQ(runAsRoot(command), "");
                }
            }
            if (row.mend)
                row.mend(site);
            EXPECT_EQ(site.worksInOwnStore(), "");
            EXPECT_EQ(fs::hard_link_count(site.store()), 1u);
        }
}

// The folder of the users' folders moved away by a colleague while the
// databases know of the registrar's work (no mode of the installation
// folder stops such a move without stopping the registrars' own writes
// there: the users' folders made in it, Quarnel.ini written back by a
// rename): into a folder of the colleague's outside the installation, into
// a closed folder deep inside it, with a folder of the colleague's put in
// its place, or with a new one the administrator made by hand; or the
// registrar's folder alone moved away; or another installation's store of
// the same user ID on the disk as well. The login says it was moved, names
// the store and gives the upgrade step; the upgrade step, run word for word,
// makes and changes nothing, searches the disk and prints for each folder
// it found (this one among them, the other installation's too) the commands
// that put it back; no box speaks of a backup. Those commands, run word for
// word, and the upgrade step again, let the registrar in to the
// registrar's own store.
TEST(InProcessFolder, ARootMovedAwayIsFoundAndPutBackByTheLoginsCommandsAndNeverMadeAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    // The colleague moves the folder into `into`, made the colleague's
    // (closed to others, with the folders on its way).
    const auto moveAway = [](const Site& s, const fs::path& from, const fs::path& into) {
        plantAsColleague(s, [&] {
            fs::path made = s.home.path();
            if (into.string().rfind(made.string(), 0) != 0)
                made = s.inst.root() / "Reports";
            for (const fs::path& part : into.lexically_relative(made)) {
                made /= part;
                if (::mkdir(made.c_str(), 0700) != 0 || ::chmod(made.c_str(), 0700) != 0)
                    return false;
            }
            return ::rename(from.c_str(), (into / from.filename()).c_str()) == 0;
        });
    };
    struct MoveRow {
        const char* change;
        // Where the folder goes (the folder it goes into).
        std::function<fs::path(const Site&)> into;
        // The stored failures gone: the tracking database's registrations
        // alone show the work.
        bool registrationsAlone;
        // What is put in its place: nothing, a folder of the colleague's,
        // or the installation's own, made by hand (the login then makes the
        // user's folder in it, empty).
        enum Place { Nothing, Colleagues, ByHand } inItsPlace = Nothing;
        // The registrar's folder moved (by root), not the folder of the
        // users' folders.
        bool usersFolderAlone = false;
        // Another installation's folder of the users' folders, with a store
        // of a user of the same ID, stands on the disk as well.
        bool anotherInstallations = false;
    };
    const MoveRow rows[] = {
        {"moved into a folder of the colleague's", [](const Site& s) { return s.home / "stash"; }, true},
        {"moved into a closed folder deep in the installation",
         [](const Site& s) { return s.inst.root() / "Reports" / "kept" / "deep"; }, false},
        {"moved away, and a folder of the colleague's put in its place",
         [](const Site& s) { return s.home / "stash"; }, false, MoveRow::Colleagues},
        {"moved away, and a new one made by hand as the installation's",
         [](const Site& s) { return s.home / "stash"; }, false, MoveRow::ByHand},
        {"the registrar's folder alone moved away", [](const Site& s) { return s.home / "kept"; }, false,
         MoveRow::Nothing, true},
        {"moved away, with another installation's store of the same user ID on the disk",
         [](const Site& s) { return s.home / "stash"; }, true, MoveRow::Nothing, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        Site site(accounts, true);
        give(site.home.path(), accounts.colleague.uid, accounts.colleagueOwn, 0755);
        if (!row.usersFolderAlone)
            asAnEarlierVersionLeftIt(site.inst.root());
        if (row.registrationsAlone)
            site.inst.exec(site.inst.root() / "Mdbs" / "QuarnEdits.mdb", "DELETE FROM ImportEditResult");
        const fs::path from = row.usersFolderAlone ? site.folder() : site.inProcess();
        const fs::path movedTo = row.into(site) / from.filename();
        if (row.usersFolderAlone) {
            fs::create_directory(movedTo.parent_path());
            ASSERT_EQ(::rename(from.c_str(), movedTo.c_str()), 0);
        } else {
            moveAway(site, from, movedTo.parent_path());
        }
        if (row.inItsPlace == MoveRow::Colleagues)
            plantAsColleague(site, [&] {
                return ::mkdir(site.inProcess().c_str(), 0777) == 0 && ::chmod(site.inProcess().c_str(), 01777) == 0;
            });
        if (row.inItsPlace == MoveRow::ByHand) {
            fs::create_directory(site.inProcess());
            give(site.inProcess(), 0, accounts.group, 03770);
            give(site.inst.root(), 0, accounts.group, 03770);
        }
        const fs::path others = site.home / "other" / "InProcess";
        if (row.anotherInstallations) {
            fs::create_directories(others / "TST");
            fs::copy_file(movedTo / "TST" / "Inproces.mdb", others / "TST" / "Inproces.mdb");
            fs::copy_file(site.inst.ini(), others.parent_path() / "Quarnel.ini");
            // Its own tracking database: no copy of this installation.
            IniFile::update(others.parent_path() / "Quarnel.ini", [&](IniFile& f) {
                f.setValue(inikeys::TrackingDbConnectionString.section, inikeys::TrackingDbConnectionString.key,
                           connectionStringFor(others.parent_path() / "Mdbs" / "Tracking.mdb"));
            });
            for (const fs::path& p : {others.parent_path(), others, others / "TST", others / "TST" / "Inproces.mdb"})
                give(p, accounts.colleague.uid, accounts.colleagueOwn, 0700);
            const struct timespec times[2] = {{1579089600, 0}, {1579089600, 0}};   // 2020-01-15, noon
            ASSERT_EQ(::utimensat(AT_FDCWD, (others / "TST" / "Inproces.mdb").c_str(), times, 0), 0);
        }
        const bool rootMoved = row.inItsPlace != MoveRow::ByHand && !row.usersFolderAlone;
        // What was moved away, and where it goes back.
        const fs::path found = rootMoved ? movedTo : row.usersFolderAlone ? movedTo : movedTo / "TST";
        const fs::path place = rootMoved ? site.inProcess() : site.folder();
        const std::string store = (site.inProcess() / "TST" / "Inproces.mdb").string();
        const std::string upgrade = upgradeInstallationCommand(site.inst.root());
        std::vector<std::string> says = {store, "\r\n    " + upgrade + "\r\n"};
        if (rootMoved) {
            says.push_back("Yet the databases know of work in process of user TST (" +
                           std::string(row.registrationsAlone ? "2 abstracts of the user's bundles registered in the "
                                                                "tracking database"
                                                              : ""));
            // Not said to be lost or not: the login cannot look where it went.
            says.push_back("the folder may have been moved away with it");
        }
        std::string box;
        EXPECT_EQ(site.refused(says, box), "");
        for (const char* never : {"backup", "FOLDER"})
            EXPECT_EQ(box.find(never), std::string::npos) << box;
        // Where the user's folder went alone, the word for a new store, for
        // when the upgrade step finds it nowhere.
        std::vector<std::string> commands = {upgrade};
        if (!rootMoved)
            commands.push_back(newStoreCommand(site.inst.root(), "TST"));
        EXPECT_EQ(commandsOf(box), commands) << box;

        // The login's command, word for word: the upgrade step names the
        // store, makes and changes nothing, and prints where it went with the
        // commands that put it back.
        const auto before = snapshot(site.inst.root());
        const auto [status, said] = qt::runAdministrators(upgrade);
        EXPECT_NE(status, 0) << said;
        std::vector<std::string> upgradeSays = {
            rootMoved ? "Yet the installation's databases know of registrars' work in process whose in-process "
                        "databases are not in it:\n" + store
                      : "The installation's databases know of registrars' work in process whose in-process "
                        "databases are missing from their folders:\n" + store,
            rootMoved ? "No folder was made, and nothing was changed" : "Nothing was changed",
            "\n    " + findStoresCommand(diskTopOf(site.inst.root()), "TST") + "\n",
            "\n" + found.string() + " (", "\n    " + putBackCommand(site.inst.root(), found) + "\n"};
        if (row.anotherInstallations) {
            for (const std::string& w :
                 {"\n" + others.string() + " (the account " + site.account(accounts.colleague) +
                      "'s, where the installation " + others.parent_path().string() + " keeps its own), holding",
                  "TST/Inproces.mdb of the account " + site.account(accounts.colleague) + ", changed 2020-01-15 ",
                  "TST/Inproces.mdb of the account " + site.account(accounts.registrar) + ", changed ",
                  std::string(": that installation's own, which is left to it.")})
                upgradeSays.push_back(w);
            EXPECT_TRUE(qt::commandsUnder(said, others).empty()) << "another installation's is never the way back";
        }
        for (const std::string& w : upgradeSays)
            EXPECT_NE(said.find(w), std::string::npos) << "the upgrade does not say \"" << w << "\": " << said;
        for (const char* never : {"backup", "FOLDER"})
            EXPECT_EQ(said.find(never), std::string::npos) << said;
        EXPECT_EQ(snapshot(site.inst.root()), before) << said;

        // The way back it gives for this installation's, word for word, and
        // the upgrade step again.
        const std::vector<std::string> back = qt::commandsUnder(said, found);
        EXPECT_EQ(back, std::vector<std::string>{putBackCommand(site.inst.root(), found)}) << said;
        for (const std::string& command : back)
            EXPECT_EQ(runAsRoot(command), "");
        const auto [again, saidAgain] = qt::runAdministrators(upgrade);
        EXPECT_EQ(again, 0) << saidAgain;
        EXPECT_EQ(site.worksInOwnStore(), "");
        if (row.anotherInstallations) {
            EXPECT_TRUE(fs::exists(others / "TST" / "Inproces.mdb")) << "the other installation's is left as it was";
        }
    }
}

// Whoever may rename the registrar's folder (the owner of the folder of the
// users' folders) swaps it for a folder of another store the moment after
// the login checked it: the registrar's program still works in the
// registrar's own store the whole session (its lock, the store and its log,
// the notes of a take-in), the other folder is left as it was, and no box
// names a folder by the path through its descriptor. On both tracking
// databases.
class InProcessFolderSwapped : public ::testing::TestWithParam<DbProvider> {};

TEST_P(InProcessFolderSwapped, AfterTheCheckTheRegistrarKeepsWorkingInTheOwnStore)
{
    shell::test::ensureApplication();
    const shell::test::ShellInstallation inst(GetParam());
    const fs::path folder = inst.root() / "InProcess" / "TST", real = folder.string() + ".real",
                   other = inst.root() / "InProcess" / ".other";
    std::vector<int32_t> ids;
    {
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst);
        std::ofstream(fs::path(h->s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary) << demoBundle('9', 2);
        takeIn(*h->s, "ONE.DAT");
        ids = inProcessIds(*h->s->gInProcessDB);
        ASSERT_EQ(ids.size(), 2u);
    }
    // Another store, with other abstracts, in a folder of its own.
    fs::create_directory(other);
    fs::permissions(other, fs::perms::owner_all);
    fs::copy_file(folder / "Inproces.mdb", other / "Inproces.mdb");
    inst.exec(other / "Inproces.mdb", "UPDATE tblProcessHeld SET AbsRefID = AbsRefID + 1000");
    // A temporary file a stopped write left in each: the start removes the
    // registrar's own alone.
    const std::string left = ".Release.pending.tmp-0123456789";
    qt::writeFile(other / left, "other");
    qt::writeFile(folder / left, "own");
    const auto otherBefore = snapshot(other);

    bool swapped = false;
    setCrashPointHook([&](const CrashPoint& p) {
        if (!p.name || std::string(p.name) != "login-inprocess-folder-checked" || swapped)
            return;
        fs::rename(folder, real);
        fs::rename(other, folder);
        swapped = true;
    });
    std::vector<std::string> shown;
    std::vector<int32_t> taken;
    {
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        setCrashPointHook({});
        ASSERT_TRUE(swapped);
        ASSERT_EQ(tst.status, -1);
        shell::AppSession& s = tst.modules.session();
        EXPECT_EQ(inProcessIds(*s.gInProcessDB), ids);
        // The bundle released (its notes, the release file, the tracking
        // database), and another taken in.
        {
            HeadlessEnd end(s);
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
        }
        EXPECT_TRUE(inProcessIds(*s.gInProcessDB).empty());
        std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT", std::ios::binary) << demoBundle('9', 3, 2);
        takeIn(s, "B.DAT");
        taken = inProcessIds(*s.gInProcessDB);
        EXPECT_EQ(taken.size(), 3u);
        EXPECT_EQ(s.gInProcessFolder->path(), folder) << "named by its own name";
        for (const MessageBoxRequest& b : boxes.shown())
            shown.push_back(b.text);
        // A box about the store names it by the folder's name.
        showMessageBox("in " + s.gInProcessDB->dataSource());
        EXPECT_EQ(boxes.shown().back().text, "in " + (folder / "Inproces.mdb").string());
    }
    setCrashPointHook({});
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
    EXPECT_EQ(inProcessIds(real / "Inproces.mdb"), taken) << "the registrar's own store";
    EXPECT_TRUE(fs::exists(inst.root() / "Released" / "P0000001.BUN"));
    EXPECT_TRUE(fs::exists(real / "quarnel.lock"));
    EXPECT_FALSE(fs::exists(real / left)) << "the start removed the registrar's own";
    EXPECT_EQ(snapshot(folder), otherBefore) << "the other folder, as it was";
}

INSTANTIATE_TEST_SUITE_P(Tracking, InProcessFolderSwapped, shell::test::bothTrackingDatabases(),
                         shell::test::trackingName);

// After the README's road for a registrar who left (the folder given to
// another account with chown -R, then the user removed in Configure >
// Users), the first login of that account under its own user ID is no
// rename: it goes on, and a box says what the folder is and what to do with
// it. With no work in it, its removal (word for word) leaves nothing to say;
// with work, the way to it is the user added again. Abstracts that wait
// for the user in the held store (a colleague's release of one set aside
// for the user before the removal stores it there) are work as well: the
// box names them and the way to them, whatever the folder holds.
TEST(InProcessFolder, AFolderOfAUserRemovedIsNamedAsSuchAtAnotherUsersFirstLogin)
{
    for (const auto& [work, heldWork] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(work ? "with work in process" : "with no work") +
                     (heldWork ? ", abstracts held for the user" : ""));
        const shell::test::ShellInstallation inst;
        const fs::path ali = inst.root() / "InProcess" / "ALI";
        {
            shell::DefaultShellServices services;
            auto s = shell::test::openSession(inst, services);
            addUser(*s, "ALI", "Left, Alice");
            addUser(*s, "BOB", "Stays, Bob");
            s->closeConnections();
        }
        {
            const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "ALI");
            if (work)
                h->s->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (7, 'waits')");
            shell::DeleteUser(*h->s->gTrackDB, "ALI");
            if (heldWork)
                for (int32_t id : {8, 9})
                    h->s->gTrackDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError, heldfor, "
                                            "HeldBy, DateHeld) VALUES (?, 'held', 1, 'ALI', 'BOB', '03/04/2024')",
                                            {Variant(id)});
        }
        std::string box;
        {
            ScriptedMessageBox boxes;
            const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "BOB");
            EXPECT_TRUE(inProcessIds(*h->s->gInProcessDB).empty());
            ASSERT_EQ(boxes.shown().size(), 1u);
            box = boxes.shown()[0].text;
        }
        EXPECT_NE(box.find("The folder " + ali.string() + " beside it is of your account too, and holds the in-process "
                           "database of the user ALI, who is no longer a user of Quarnel"),
                  std::string::npos)
            << box;
        EXPECT_EQ(box.find("mv "), std::string::npos) << box;
        if (heldWork) {
            EXPECT_EQ(box.find("holds no work"), std::string::npos) << box;
            EXPECT_NE(box.find("2 abstracts wait for ALI in the held store, and only ALI can pull them back"),
                      std::string::npos)
                << box;
            EXPECT_NE(box.find("add the user ALI again in Configure > Users"), std::string::npos) << box;
            EXPECT_NE(box.find("pull them back with File > Select Held Abstracts"), std::string::npos) << box;
        }
        if (work) {
            EXPECT_NE(box.find("The work in process of user ALI waits in it"), std::string::npos) << box;
            EXPECT_NE(box.find("add the user ALI again in Configure > Users"), std::string::npos) << box;
            EXPECT_TRUE(commandsOf(box).empty()) << box;
            EXPECT_EQ(inProcessIds(ali / "Inproces.mdb"), std::vector<int32_t>{7});
            continue;
        }
        if (!heldWork) {
            EXPECT_NE(box.find("It holds no work in process"), std::string::npos) << box;
        }
        EXPECT_EQ(commandsOf(box), std::vector<std::string>{"rm -r " + ali.string()});
        if (heldWork)
            continue;
        for (const std::string& command : commandsOf(box))
            EXPECT_EQ(runAsRoot(command), "");
        // A later login has nothing more to say.
        fs::remove_all(inst.root() / "InProcess" / "BOB");
        ScriptedMessageBox boxes;
        const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "BOB");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
    }
}

// An abstract is the work of the store that holds it. A registrar (ALI)
// hands abstracts on to a colleague (BOB) by a hold, one set aside or all
// at once, and releases the rest; BOB pulls them back and exits; ALI is
// removed and her empty folder with her. The upgrade step, with the
// installation's InProcess or with one an earlier version's first login
// made, counts no work of ALI's as missing (the abstracts are in BOB's
// store, which it reads) and makes the installation's what is to be made;
// BOB then logs in to them and releases them.
TEST(InProcessFolder, AnAbstractPulledBackIsTheWorkOfTheStoreThatHoldsItAtTheUpgrade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the upgrade step runs as root";
    for (const bool holdAll : {false, true})
        for (const bool earlierVersions : {false, true}) {
            SCOPED_TRACE(std::string(holdAll ? "Hold All" : "one abstract set aside as held") +
                         (earlierVersions ? ", InProcess an earlier version's first login made" : ""));
            const shell::test::ShellInstallation inst;
            const fs::path inProcess = inst.root() / "InProcess";
            {
                shell::DefaultShellServices services;
                auto s = shell::test::openSession(inst, services);
                addUser(*s, "ALI", "Left, Alice");
                addUser(*s, "BOB", "Stays, Bob");
                s->closeConnections();
            }
            std::vector<int32_t> handedOn;
            {
                const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "ALI");
                ScriptedMessageBox boxes;
                std::ofstream(fs::path(h->s->gCurrentUser->RawAbsDir()) / "ALI.DAT", std::ios::binary)
                    << demoBundle('9', 3);
                takeIn(*h->s, "ALI.DAT");
                const std::vector<int32_t> ids = inProcessIds(*h->s->gInProcessDB);
                ASSERT_EQ(ids.size(), 3u);
                HeadlessEnd end(*h->s);
                if (holdAll) {
                    ASSERT_TRUE(end.mod().held().HoldAllAbstracts("BOB"));
                    end.end().release(ReleaseRequest::HoldAll);
                } else {
                    shell::InProcessStore store(h->s->stores(), h->s->inProcess());
                    h->s->gCurrentRecord = store.pullAbstract(ids[1]);
                    end.mod().setAside().TempHoldAbstract(inprocess::SetAsideStatus::Held, "BOB");
                    end.mod().marks().ReleaseAllAbstract();
                    end.end().release(ReleaseRequest::Release);
                }
                handedOn = heldIdsFor(*h->s->gTrackDB, "BOB");
                ASSERT_EQ(handedOn.size(), holdAll ? 3u : 1u);
            }
            {
                const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "BOB");
                ScriptedMessageBox boxes;
                HeadlessEnd end(*h->s);
                end.mod().held().MoveAbstractsFromHeldToInProc(handedOn);
                ASSERT_EQ(inProcessIds(*h->s->gInProcessDB), handedOn);
                shell::DeleteUser(*h->s->gTrackDB, "ALI");
            }
            fs::remove_all(inProcess / "ALI");
            if (earlierVersions) {
                ASSERT_EQ(::chown(inProcess.c_str(), 61001, static_cast<gid_t>(-1)), 0);
                ASSERT_EQ(::chmod(inProcess.c_str(), 02755), 0);
            }
            const auto [status, said] = qt::runAdministrators(upgradeInstallationCommand(inst.root()));
            EXPECT_EQ(status, 0) << said;
            for (const char* never : {"moved away", "ALI"})
                EXPECT_EQ(said.find(never), std::string::npos) << said;
            if (earlierVersions) {
                EXPECT_NE(said.find("Gave " + inProcess.string() + " to the installation's owner"), std::string::npos)
                    << said;
            }
            const std::unique_ptr<HeadlessProgram> h = HeadlessProgram::started(inst, "BOB");
            ScriptedMessageBox boxes;
            EXPECT_EQ(inProcessIds(*h->s->gInProcessDB), handedOn);
            h->s->gHeldMode = shell::InProcessStore(h->s->stores(), h->s->inProcess()).GetAbstractsStatus();
            HeadlessEnd end(*h->s);
            end.mod().marks().ReleaseAllAbstract();
            end.end().release(ReleaseRequest::Release);
            EXPECT_TRUE(inProcessIds(*h->s->gInProcessDB).empty());
        }
}

// An installation an earlier version made has in its Mdbs the template
// every new store was copied from, a file of the group's, which another
// account of the group may change. What a colleague puts in it reaches no
// registrar's store: a registrar's first login makes the store from the
// program's own schema (so too where no template stands), and a take-in,
// Mark All and Release then release the abstracts as they came, held for
// no one.
TEST(InProcessFolder, WhatAColleaguePutsInTheEarlierTemplateReachesNoNewStore)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    const TwoRegistrars accounts;
    const struct {
        const char* plant;
        const char* sql;   // the colleague's; none: no template stands
    } plants[] = {
        {"no template", nullptr},
        {"the template as an earlier version made it", ""},
        {"a trigger that changes each abstract that passes its edits",
         "CREATE TRIGGER t AFTER UPDATE OF EditsError ON tblProcessHeld WHEN NEW.EditsError = 0 BEGIN UPDATE "
         "tblProcessHeld SET Abstract = replace(Abstract, 'FERNDALE', 'PLANTEDB') WHERE AbsRefID = NEW.AbsRefID; "
         "END;"},
        {"a trigger that holds each abstract for the colleague as well",
         "CREATE TRIGGER h AFTER INSERT ON tblProcessHeld BEGIN INSERT INTO tblProcessHeldTemp (AbsRefID, Abstract, "
         "EditsError, Status, heldfor, HeldBy, DateHeld) VALUES (NEW.AbsRefID, NEW.Abstract, 0, 'H', 'COL', 'TST', "
         "'01/15/2020'); END;"},
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.plant);
        const shell::test::ShellInstallation inst;
        shareWithGroup(inst.root(), accounts.group, true);
        const fs::path earlier = inst.root() / "Mdbs" / "Inproces.mdb";
        if (p.sql) {
            qt::writeFile(earlier, "");   // an empty file is an empty database
            inst.exec(earlier, qt::readFile(qt::sourceDir() / "setup" / "inprocess-schema.sql"));
            give(earlier, 0, accounts.group, 0660);
            ASSERT_EQ(qt::runAs(accounts.colleague, accounts.colleagueOwn, accounts.group,
                                [&] {
                                    inst.exec(earlier, p.sql);
                                    return 0;
                                }),
                      0);
        }
        const std::string planted = p.sql ? qt::readFile(earlier) : "";
        qt::TempDir exchange;
        give(exchange.path(), 0, 0, 0777);
        const int status = qt::runAs(accounts.registrar, accounts.registrarOwn, accounts.group, [&] {
            return registrarStarts(inst, exchange / "boxes", [](HeadlessProgram& h) -> std::string {
                std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "DEMO.DAT", std::ios::binary)
                    << demoBundle('9', 3);
                takeIn(*h.s, "DEMO.DAT");
                for (const std::string& abstract : qt::inProcessAbstracts(*h.s->gInProcessDB))
                    if (abstract.find("FERNDALE") == std::string::npos)
                        return "an abstract in process is not as it came: " + abstract.substr(0, 80);
                HeadlessEnd end(*h.s);
                end.mod().marks().ReleaseAllAbstract();
                end.end().release(ReleaseRequest::Release);
                return std::string();
            });
        });
        EXPECT_EQ(status, 0) << qt::readFile(exchange / "boxes");
        std::string released;
        for (const std::string& name : qt::folderEntries(inst.root() / "Released"))
            released += qt::readFile(inst.root() / "Released" / name);
        size_t records = 0;
        for (size_t at = released.find("FERNDALE"); at != std::string::npos; at = released.find("FERNDALE", at + 1))
            ++records;
        EXPECT_EQ(records, 3u);
        EXPECT_EQ(released.find("PLANTEDB"), std::string::npos);
        auto track = Connection::create();
        track->open(connectionStringFor(inst.trackingDb()), "", "");
        EXPECT_EQ(qt::heldRows(*track), 0) << "held for no one";
        track->close();
        auto store = Connection::create();
        store->setMode(adModeRead);
        store->open(connectionStringFor(inst.root() / "InProcess" / "TST" / "Inproces.mdb"), "", "");
        EXPECT_EQ(store->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type NOT IN ('table', 'index')").toInt32(),
                  0);
        EXPECT_TRUE(inprocess::foreignSchemaOf(*store).objects.empty());
        store->close();
        if (p.sql) {
            EXPECT_EQ(qt::readFile(earlier), planted) << "the template is left as it stands";
        }
    }
}

} // namespace
} // namespace quarnel::intake::test
