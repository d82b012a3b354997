// The folders of an installation shared by its registrars, each under an
// account of their own in the installation's group, where the folders do not
// pass their group on (no set-group-id bit: an administrator who skipped
// that step, or a copy that lost it). Every file the program makes or
// replaces there stays the group's, so that one registrar's work never
// locks another out. And a registrar who leaves the group between two
// releases, on folders with and without the set-group-id bit: the shared
// files that registrar made stay the installation's, for the others. A
// registrar's own in-process folder is the registrar's alone: what a
// colleague puts in its place is refused by name, and the work a registrar
// who left had in process goes on under the account the folder is given to.
#include "AppSession.h"
#include "AtomicWrite.h"
#include "GroupOfRegistrars.h"
#include "IntakeFixture.h"
#include "NoteFile.h"
#include "PlantedName.h"
#include "Startup.h"
#include "TempDir.h"
#include "clsUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {
namespace {

// The installation with a second user, OTH, shared with `group` as
// shareInstallationWithGroup does it.
bool shareWithOthOf(const shell::test::ShellInstallation& inst, gid_t group, bool setGroupId)
{
    {
        shell::DefaultShellServices services;
        auto s = shell::test::openSession(inst, services);
        addUser(*s, "OTH", "Other, Otto");
        s->closeConnections();
    }
    return shell::test::shareInstallationWithGroup(inst.root(), group, setGroupId);
}

// A registrar's work in a process of its account, as the program starts
// it, under a umask that keeps the registrar's own files to the registrar:
// `work` says what went wrong ("" when nothing did). 0 when all of it went,
// else what stopped it on standard error, with the boxes shown.
int registrarsWork(const shell::test::ShellInstallation& inst, const std::string& user,
                   const std::function<std::string(ScriptedMessageBox&)>& work)
{
    ::umask(077);
    keepInstallationGroupOfWrittenFiles(inst.root());
    ScriptedMessageBox boxes;
    std::string failure;
    try {
        failure = work(boxes);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "%s: %s\n", user.c_str(), failure.c_str());
    for (const MessageBoxRequest& box : boxes.shown())
        std::fprintf(stderr, "  box: %s\n", box.text.c_str());
    return 1;
}

// One registrar's work on a bundle, in a process of its account: the login
// (the first one writes the user's keys into Quarnel.ini), a take-in of
// three abstracts, one held for OTH, one rejected (RejAbs.BUN), the third
// released (the release file), and the reports; `setGroupId`: the folders
// pass their group on.
int workOnABundle(const shell::test::ShellInstallation& inst, const std::string& user, const std::string& bundle,
                  bool setGroupId = false)
{
    return registrarsWork(inst, user, [&](ScriptedMessageBox& boxes) -> std::string {
        HeadlessProgram h(inst, user);
        // Each bundle its own records (a delivery numbered by its name's
        // first two letters).
        std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / bundle, std::ios::binary)
            << demoBundle('9', 3, (bundle[0] - 'A') * 26 + (bundle[1] - 'A') + 1);
        takeIn(*h.s, bundle);
        const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
        if (ids.size() != 3)
            return "the take-in left " + std::to_string(ids.size()) + " abstracts in process";
        setAsideForRelease(*h.s, ids);
        HeadlessEnd end(*h.s);
        end.end().release(ReleaseRequest::Release);
        if (!inProcessIds(*h.s->gInProcessDB).empty() || end.viewedReports.size() != 2)
            return "the release did not end the bundle with its reports";
        // What start-up says of these folders: nothing where they pass
        // their group on; else the databases' journals are the one thing
        // the program cannot give the group.
        boxes.clear();
        shell::WarnOfDataOutsideTheGroup(*h.s);
        const std::string warning = boxes.shown().empty() ? "" : boxes.shown()[0].text;
        if (setGroupId)
            return warning.empty() ? "" : "start-up's warning: " + warning;
        const std::string mdbs = "\n" + (inst.root() / "Mdbs").string() + " (the journal of a change to a database";
        if (boxes.shown().size() != 1 || warning.find(mdbs) == std::string::npos ||
            warning.find("\n" + inst.root().string() + " (") != std::string::npos)
            return "start-up's warning: " + warning;
        return "";
    });
}

// The abstracts held for the registrar pulled back, in a process of its
// account, and released.
int pullBackAndRelease(const shell::test::ShellInstallation& inst, const std::string& user)
{
    return registrarsWork(inst, user, [&](ScriptedMessageBox&) -> std::string {
        HeadlessProgram h(inst, user);
        HeadlessEnd end(*h.s);
        const std::vector<int32_t> held = heldIdsFor(*h.s->gTrackDB, user);
        if (held.empty() || end.mod().held().MoveAbstractsFromHeldToInProc(held).size() != held.size())
            return "the " + std::to_string(held.size()) + " abstracts held were not all pulled back";
        end.mod().marks().ReleaseAllAbstract();
        end.end().release(ReleaseRequest::Release);
        return inProcessIds(*h.s->gInProcessDB).empty() ? "" : "the release left abstracts in process";
    });
}

// Two registrars, one after the other on the same installation and then
// the first again: each starts where the other's work left Quarnel.ini, the
// release and report folders and the rejected abstracts' file, and every
// file made there is the installation's group's.
TEST(SharedFolders, TwoRegistrarsWorkInFoldersWithoutSetGroupId)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two accounts of one group needs root";
    shell::test::ShellInstallation inst;
    if (!shareWithOthOf(inst, accounts->group, false))
        GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";

    const gid_t firstOwn = quarnel::test::unusedGroup(), secondOwn = quarnel::test::unusedGroup(firstOwn);
    const auto as = [&](const quarnel::test::Account& a, gid_t own, const std::string& user, const std::string& b) {
        return quarnel::test::runAs(a, own, accounts->group, [&] { return workOnABundle(inst, user, b); });
    };
    ASSERT_EQ(as(accounts->first, firstOwn, "TST", "ONE.DAT"), 0);
    ASSERT_EQ(as(accounts->second, secondOwn, "OTH", "TWO.DAT"), 0);
    ASSERT_EQ(as(accounts->first, firstOwn, "TST", "THREE.DAT"), 0);

    const fs::path root = inst.root();
    for (const char* file : {"Quarnel.ini", "Released/P0000001.BUN", "Released/P0000002.BUN", "Released/P0000003.BUN",
                             "Reports/R0000002.TXT", "Reports/S0000003.TXT", "RejectedAbstracts/RejAbs.BUN"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    EXPECT_EQ(fs::file_size(root / "RejectedAbstracts/RejAbs.BUN"), 3u * 6694u);
    // Everything outside the registrars' own in-process folders is the
    // group's, and the group may read and change every file.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().parent_path() == root / "InProcess" && it->is_directory()) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, accounts->group) << it->path();
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 0060, 0060u) << it->path();
        }
    }
}

// A registrar (TST) who has left the installation's group (gpasswd -d) after
// a release: the rejected abstracts' file and the release file of the bundle
// are that registrar's, the group's and readable and writable by it, in
// folders that registrar can no longer enter. They are the installation's:
// the next registrar (OTH) rejects into the one and releases into the other
// what TST had held for OTH, on folders with and without the set-group-id
// bit alike.
TEST(SharedFolders, TheFilesOfARegistrarWhoLeftTheGroupStayTheInstallations)
{
    const auto accounts = std::optional(quarnel::test::madeUpGroupOfTwo());
    // An account the computer does not have is of no group it knows.
    const auto left = std::optional(quarnel::test::madeUpAccount(quarnel::test::unusedGroup(), accounts->second.uid));
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    for (const bool setGroupId : {false, true}) {
        SCOPED_TRACE(setGroupId ? "set-group-id folders" : "folders without set-group-id");
        shell::test::ShellInstallation inst;
        if (!shareWithOthOf(inst, accounts->group, setGroupId))
            GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
        const gid_t leftOwn = quarnel::test::unusedGroup(), stayedOwn = quarnel::test::unusedGroup(leftOwn);
        // TST works while still in the group: a session of that account
        // begun before it was taken out holds the group.
        ASSERT_EQ(quarnel::test::runAs(*left, leftOwn, accounts->group,
                                       [&] { return workOnABundle(inst, "TST", "ONE.DAT", setGroupId); }),
                  0);
        const fs::path root = inst.root();
        for (const char* file : {"RejectedAbstracts/RejAbs.BUN", "Released/P0000001.BUN"}) {
            struct stat st {};
            ASSERT_EQ(::stat((root / file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_uid, left->uid) << file;
            EXPECT_EQ(st.st_gid, accounts->group) << file;
        }
        const auto asOth = [&](const std::function<int()>& work) {
            return quarnel::test::runAs(accounts->first, stayedOwn, accounts->group, work);
        };
        ASSERT_EQ(asOth([&] { return workOnABundle(inst, "OTH", "TWO.DAT", setGroupId); }), 0);
        ASSERT_EQ(asOth([&] { return pullBackAndRelease(inst, "OTH"); }), 0);

        EXPECT_EQ(fs::file_size(root / "RejectedAbstracts/RejAbs.BUN"), 2u * 6694u);
        // TST's released abstract and the one TST held for OTH.
        EXPECT_EQ(fs::file_size(root / "Released/P0000001.BUN"), 2u * 6696u);
    }
}

// Two registrars of one group that the test plays, whatever accounts and
// groups this computer has: account numbers none of its accounts has, each
// with an own group of its own besides the installation's.
struct PlayedRegistrars {
    gid_t group;
    quarnel::test::Account first, second;
    gid_t firstOwn, secondOwn;
};
PlayedRegistrars playedRegistrars()
{
    const auto unusedAccount = [](uid_t from) {
        while (::getpwuid(from))
            ++from;
        return quarnel::test::Account{from, 0, "account " + std::to_string(from)};
    };
    PlayedRegistrars r;
    r.group = quarnel::test::unusedGroup();
    r.first = unusedAccount(61000);
    r.second = unusedAccount(r.first.uid + 1);
    r.firstOwn = r.first.gid = quarnel::test::unusedGroup(r.group);
    r.secondOwn = r.second.gid = quarnel::test::unusedGroup(r.firstOwn);
    return r;
}

// What a folder holds, to tell whether anything in it was read into,
// written or removed: each entry's name, kind, owner, mode and bytes (a
// link's target), not through links.
std::string treeOf(const fs::path& folder)
{
    std::string tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        tree += it->path().lexically_relative(folder).string() + " " + std::to_string(st.st_uid) + " " +
                std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode))
            tree += "-> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            tree += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec);
        tree += "\n";
    }
    struct stat top {};
    if (::lstat(folder.c_str(), &top) == 0)
        tree += ". " + std::to_string(top.st_uid) + " " + std::to_string(top.st_mode) + "\n";
    return tree;
}

// A login of `user` that must be refused: "" when it ended the program
// with one box that says each of `words`, else what happened instead. The
// box is written to `shown` when one is given.
std::string refusedLogin(const shell::test::ShellInstallation& inst, const std::string& user, ScriptedMessageBox& boxes,
                         const std::vector<std::string>& words, const fs::path& shown = {})
{
    try {
        HeadlessProgram h(inst, user);
        return "the login of " + user + " was not refused";
    } catch (const FatalReport&) {
    }
    if (boxes.shown().size() != 1)
        return std::to_string(boxes.shown().size()) + " boxes were shown";
    const std::string& text = boxes.shown()[0].text;
    if (!shown.empty())
        quarnel::test::writeFile(shown, text);
    for (const std::string& w : words)
        if (text.find(w) == std::string::npos)
            return "the box does not say \"" + w + "\": " + text;
    return "";
}

// The administrator's commands of a box (each on a line of its own,
// indented), run word for word as root: "" when each ran.
std::string runCommandsOf(const std::string& box)
{
    std::string failed;
    for (const std::string& command : commandsOf(box))
        if (std::system(command.c_str()) != 0)
            failed += command + "\n";
    return failed;
}

// What a colleague of the installation's group puts in place of a
// registrar's in-process folder (renamed away, which the group may do in a
// folder without the sticky bit, an earlier version's, before the
// administrator gave it the bit): nothing, a link to the registrar's private
// folder outside the installation, or a folder of the colleague's holding an
// abort note that names a private file. The registrar's login is refused by
// name, and nothing in the private folder, the renamed folder or the
// colleague's is read into, written or removed; the box's commands, run word
// for word, move what stands in the folder's place out of the way first and
// give the folder its name back, and the registrar works in the registrar's
// own store again. On folders with and without the set-group-id bit. With
// the sticky bit the group can rename no registrar's folder.
TEST(SharedFolders, WhatAColleaguePutsInPlaceOfARegistrarsInProcessFolderIsRefusedByName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    const auto [group, registrar, colleague, registrarOwn, colleagueOwn] = playedRegistrars();
    const auto asRegistrar = [&](const std::function<int()>& work) {
        return quarnel::test::runAs(registrar, registrarOwn, group, work);
    };
    const auto asColleague = [&](const std::function<int()>& work) {
        return quarnel::test::runAs(colleague, colleagueOwn, group, work);
    };
    // The registrar's private folder outside the installation.
    quarnel::test::TempDir home;
    const fs::path privateFolder = home / "private", letter = privateFolder / "letter.txt";
    fs::create_directories(privateFolder);
    quarnel::test::writeFile(letter, quarnel::test::kUsersOwn);
    for (const auto& [path, mode] :
         {std::pair(home.path(), 0711), std::pair(privateFolder, 0700), std::pair(letter, 0600)}) {
        ASSERT_EQ(::chown(path.c_str(), registrar.uid, registrarOwn), 0);
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    }
    const std::string privately = treeOf(privateFolder);

    for (const bool setGroupId : {false, true}) {
        SCOPED_TRACE(setGroupId ? "set-group-id folders" : "folders without set-group-id");
        shell::test::ShellInstallation inst;
        if (!shareWithOthOf(inst, group, setGroupId))
            GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
        const fs::path inProcess = inst.root() / "InProcess", folder = inProcess / "TST", renamed = inProcess / "TST.x";
        const auto keptAbstract = [&] {
            return registrarsWork(inst, "TST", [&](ScriptedMessageBox&) -> std::string {
                HeadlessProgram h(inst);
                return inProcessIds(*h.s->gInProcessDB) == std::vector<int32_t>{42} ? "" : "the abstract is not there";
            });
        };
        ASSERT_EQ(asRegistrar([&] {
                      return registrarsWork(inst, "TST", [&](ScriptedMessageBox&) -> std::string {
                          HeadlessProgram h(inst);
                          h.s->gInProcessDB->execute(
                              "INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (42, 'kept')");
                          return "";
                      });
                  }),
                  0);
        struct stat st {};
        ASSERT_EQ(::stat(inProcess.c_str(), &st), 0);
        const std::string store = treeOf(folder);
        quarnel::test::TempDir shown;
        ASSERT_EQ(::chmod(shown.path().c_str(), 0777), 0);
        const std::string abortNote =
            "999\n" + letter.string() + "\n" + (inst.root() / "Raw" / "LETTER.DAT").string() + "\n";
        const struct Case {
            const char* planted;
            std::function<void()> plant;
            std::vector<std::string> words;
        } cases[] = {
            {"nothing (the folder renamed away)",
             [] {},
             {folder.string() + ", is missing", renamed.string(), "mv " + renamed.string() + " " + folder.string()}},
            {"a link to the registrar's private folder",
             [&] { fs::create_directory_symlink(privateFolder, folder); },
             {folder.string() + ", is a symbolic link (to " + privateFolder.string() + ")", renamed.string(),
              "mv " + folder.string() + " " + folder.string() + ".refused\r\n    mv " + renamed.string() + " " +
                  folder.string()}},
            {"a folder of the colleague's with an abort note",
             [&] {
                 fs::create_directory(folder);
                 quarnel::test::writeFile(notePath(folder, NoteKind::Abort), abortNote);
             },
             {folder.string() + ", belongs to", std::to_string(colleague.uid), renamed.string(),
              "mv " + folder.string() + " " + folder.string() + ".refused\r\n    mv " + renamed.string() + " " +
                  folder.string()}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.planted);
            ASSERT_EQ(::chmod(inProcess.c_str(), st.st_mode & 07777 & ~S_ISVTX), 0);
            ASSERT_EQ(asColleague([&] {
                          if (::rename(folder.c_str(), renamed.c_str()) != 0)
                              return 1;
                          c.plant();
                          return 0;
                      }),
                      0);
            // The administrator gives the folder of the users' folders the
            // sticky bit (the upgrade step) before the registrar's login.
            ASSERT_EQ(::chmod(inProcess.c_str(), (st.st_mode & 07777) | S_ISVTX), 0);
            const std::string planted = treeOf(folder);
            EXPECT_EQ(asRegistrar([&] {
                          return registrarsWork(inst, "TST", [&](ScriptedMessageBox& boxes) {
                              return refusedLogin(inst, "TST", boxes, c.words, shown.path() / "box");
                          });
                      }),
                      0);
            EXPECT_EQ(treeOf(renamed), store) << "the registrar's store under its other name";
            EXPECT_EQ(treeOf(privateFolder), privately);
            EXPECT_EQ(treeOf(folder), planted);
            EXPECT_FALSE(fs::exists(inst.root() / "Raw" / "LETTER.DAT"));
            // The box's commands, word for word.
            EXPECT_EQ(runCommandsOf(quarnel::test::readFile(shown.path() / "box")), "");
            EXPECT_EQ(asRegistrar(keptAbstract), 0);
            std::error_code ec;
            fs::remove_all(folder.string() + ".refused", ec);
        }
        // With the sticky bit no account of the group renames another's folder.
        ASSERT_EQ(::chmod(inProcess.c_str(), (st.st_mode & 07777) | S_ISVTX), 0);
        EXPECT_EQ(asColleague([&] { return ::rename(folder.c_str(), renamed.c_str()) != 0 && errno == EPERM ? 0 : 1; }),
                  0);
        EXPECT_EQ(asRegistrar(keptAbstract), 0);
    }
}

// A registrar's account that has left the installation (taken out of the
// group, or removed) after a take-in, with abstracts set aside for a hold,
// a rejection and the release: the account taking the work over is refused
// at the login with the folder's owner and the administrator's chown; after
// it, the work goes on under that account and the bundle ends once. On
// folders with and without the set-group-id bit.
TEST(SharedFolders, TheWorkInProcessOfAnAccountThatLeftGoesOnUnderTheAccountGivenItsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    const auto [group, left, taker, leftOwn, takerOwn] = playedRegistrars();
    for (const bool setGroupId : {false, true}) {
        SCOPED_TRACE(setGroupId ? "set-group-id folders" : "folders without set-group-id");
        shell::test::ShellInstallation inst;
        if (!shareWithOthOf(inst, group, setGroupId))
            GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
        const auto as = [&](const quarnel::test::Account& account, gid_t own,
                            const std::function<std::string(ScriptedMessageBox&)>& work) {
            return quarnel::test::runAs(account, own, group, [&] { return registrarsWork(inst, "TST", work); });
        };
        ASSERT_EQ(as(left, leftOwn,
                     [&](ScriptedMessageBox&) -> std::string {
                         HeadlessProgram h(inst);
                         std::ofstream(fs::path(h.s->gCurrentUser->RawAbsDir()) / "ONE.DAT", std::ios::binary)
                             << demoBundle('9', 3);
                         takeIn(*h.s, "ONE.DAT");
                         const std::vector<int32_t> ids = inProcessIds(*h.s->gInProcessDB);
                         if (ids.size() != 3)
                             return "the take-in left " + std::to_string(ids.size()) + " abstracts in process";
                         setAsideForRelease(*h.s, ids);
                         return "";
                     }),
                  0);
        const fs::path folder = inst.root() / "InProcess" / "TST";
        const std::string chown = "chown -R " + std::to_string(taker.uid) + " " + folder.string();
        EXPECT_EQ(as(taker, takerOwn,
                     [&](ScriptedMessageBox& boxes) {
                         return refusedLogin(inst, "TST", boxes,
                                             {folder.string() + ", belongs to an account that no longer exists "
                                                                "(number " + std::to_string(left.uid) + ")",
                                              chown});
                     }),
                  0);
        // The administrator's fix, as the box gives it.
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
            ASSERT_EQ(::lchown(it->path().c_str(), taker.uid, static_cast<gid_t>(-1)), 0) << it->path();
        ASSERT_EQ(::lchown(folder.c_str(), taker.uid, static_cast<gid_t>(-1)), 0);
        const auto startAndRelease = [&](size_t reports) {
            return as(taker, takerOwn, [&](ScriptedMessageBox&) -> std::string {
                HeadlessProgram h(inst);
                HeadlessEnd end(*h.s);
                end.recoverAtStart();
                if (reports > 0)
                    end.end().release(ReleaseRequest::Release);
                if (!inProcessIds(*h.s->gInProcessDB).empty())
                    return "abstracts are left in process";
                return end.viewedReports.size() == reports
                           ? ""
                           : std::to_string(end.viewedReports.size()) + " reports were offered";
            });
        };
        EXPECT_EQ(startAndRelease(2), 0) << "the release ends the bundle, with its reports";
        EXPECT_EQ(startAndRelease(0), 0) << "a later start finds nothing left to do";

        const fs::path root = inst.root();
        EXPECT_EQ(fs::file_size(root / "Released" / "P0000001.BUN"), 6696u) << "the abstract marked for release";
        EXPECT_FALSE(fs::exists(root / "Released" / "P0000002.BUN"));
        EXPECT_EQ(fs::file_size(root / "RejectedAbstracts" / "RejAbs.BUN"), 6694u) << "the abstract rejected";
        shell::DefaultShellServices services;
        auto s = shell::test::openSession(inst, services);
        EXPECT_EQ(heldIdsFor(*s->gTrackDB, "OTH").size(), 1u) << "the abstract held for OTH";
        EXPECT_EQ(countRows(*s->gTrackDB, "SELECT COUNT(*) FROM Bundle_Registration"), 1);
        s->closeConnections();
    }
}

// Two registrars played on an installation shared with their group (OTH
// added), set-group-id, and a folder any played account may write a box's
// text into; not `ready` where a folder above the temporary one is closed.
struct SharedWithTheGroup {
    PlayedRegistrars accounts = playedRegistrars();
    shell::test::ShellInstallation inst;
    quarnel::test::TempDir shown;
    bool ready = shareWithOthOf(inst, accounts.group, true) && ::chmod(shown.path().c_str(), 0777) == 0;
};

// The folder of an account that left, with no work in it: the box of the
// account taking the user over does not say that work waits there. That
// account cannot look into it, and the edits database holds nothing of the
// user's, so the box says so; root, who can, is told it holds none. The
// box's chown, word for word, lets the account in.
TEST(SharedFolders, TheFolderOfAnAccountThatLeftIsSaidToHoldWorkOnlyWhenItDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    const SharedWithTheGroup shared;
    if (!shared.ready)
        GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
    const auto& [group, left, taker, leftOwn, takerOwn] = shared.accounts;
    const shell::test::ShellInstallation& inst = shared.inst;
    const quarnel::test::TempDir& shown = shared.shown;
    const auto as = [&](const quarnel::test::Account& account, gid_t own,
                        const std::function<std::string(ScriptedMessageBox&)>& work) {
        return quarnel::test::runAs(account, own, group, [&] { return registrarsWork(inst, "TST", work); });
    };
    ASSERT_EQ(as(left, leftOwn, [&](ScriptedMessageBox&) { return std::string(HeadlessProgram(inst).s ? "" : "?"); }),
              0);
    const fs::path folder = inst.root() / "InProcess" / "TST";
    EXPECT_EQ(as(taker, takerOwn,
                 [&](ScriptedMessageBox& boxes) {
                     return refusedLogin(inst, "TST", boxes,
                                         {folder.string() + ", belongs to an account that no longer exists",
                                          "Quarnel cannot look into it to see whether it holds work in process",
                                          "chown -R " + std::to_string(taker.uid) + " " + folder.string()},
                                         shown.path() / "box");
                 }),
              0);
    const std::string box = quarnel::test::readFile(shown.path() / "box");
    EXPECT_EQ(box.find("waits in it"), std::string::npos) << box;
    {
        ScriptedMessageBox boxes;
        EXPECT_EQ(refusedLogin(inst, "TST", boxes, {"It holds no work in process"}), "");
    }
    EXPECT_EQ(runCommandsOf(box), "");
    EXPECT_EQ(as(taker, takerOwn,
                 [&](ScriptedMessageBox&) -> std::string {
                     HeadlessProgram h(inst);
                     return inProcessIds(*h.s->gInProcessDB).empty() ? "" : "abstracts in process";
                 }),
              0);
}

// A registrar's take-in killed once its file is out of the raw folder, in
// the take-in's own folder (closed to every other account); the registrar's
// account leaves the group, and another account takes the user over, as the
// README's staff change goes. The login box names the take-in folder with the
// user's folder, and the command that gives it over. Where the administrator
// gives the user's folder alone, the start does not pass the take-in over:
// its box names the folder, the file and the command, and the note stays
// until the folder is given; then the next start puts the file back into the
// raw folder, and it is taken in once.
TEST(SharedFolders, ATakeInKilledBeforeAStaffChangeIsNamedUntilItsFileIsBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    const SharedWithTheGroup shared;
    if (!shared.ready)
        GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
    const auto& [group, left, taker, leftOwn, takerOwn] = shared.accounts;
    const shell::test::ShellInstallation& inst = shared.inst;
    const quarnel::test::TempDir& shown = shared.shown;
    const auto as = [&](const quarnel::test::Account& account, gid_t own,
                        const std::function<std::string(ScriptedMessageBox&)>& work) {
        return quarnel::test::runAs(account, own, group, [&] { return registrarsWork(inst, "TST", work); });
    };
    const fs::path raw = inst.root() / "Raw", file = raw / "RS.TXT";
    const std::string bundle = demoBundle('9', 3);
    ASSERT_EQ(as(left, leftOwn,
                 [&](ScriptedMessageBox&) -> std::string {
                     std::ofstream(file, std::ios::binary) << bundle;
                     runChildKilledAt([&] {
                         HeadlessProgram h(inst);
                         dieAt("intake-converted");
                         takeIn(*h.s, "RS.TXT");
                     });
                     return fs::exists(file) ? "the file was not taken out of the raw folder" : "";
                 }),
              0);
    std::string takeInFolder;
    for (const std::string& name : quarnel::test::folderEntries(raw))
        if (name.rfind("temp.", 0) == 0)
            takeInFolder = (raw / name).string();
    ASSERT_FALSE(takeInFolder.empty());
    const fs::path folder = inst.root() / "InProcess" / "TST";
    const std::string taking = std::to_string(taker.uid);
    EXPECT_EQ(as(taker, takerOwn,
                 [&](ScriptedMessageBox& boxes) {
                     return refusedLogin(inst, "TST", boxes,
                                         {"The account also left take-in folders of its own in the raw folder",
                                          "\r\n" + takeInFolder + " (closed to your account)",
                                          "chown -R " + taking + " " + folder.string(),
                                          "chown -R " + taking + " " + takeInFolder});
                 }),
              0);
    // The README's staff change: the user's folder alone.
    ASSERT_EQ(std::system(("chown -R " + taking + " " + folder.string()).c_str()), 0);
    const auto start = [&](const std::function<std::string(ScriptedMessageBox&, shell::AppSession&)>& then) {
        return as(taker, takerOwn, [&](ScriptedMessageBox& boxes) -> std::string {
            HeadlessProgram h(inst);
            HeadlessEnd(*h.s).recoverAtStart();
            return then(boxes, *h.s);
        });
    };
    const fs::path note = folder / "Intake.pending";
    EXPECT_EQ(start([&](ScriptedMessageBox& boxes, shell::AppSession&) -> std::string {
                  if (boxes.shown().size() != 1)
                      return std::to_string(boxes.shown().size()) + " boxes were shown";
                  const std::string& box = boxes.shown()[0].text;
                  quarnel::test::writeFile(shown.path() / "box", box);
                  for (const std::string& said :
                       {"The take-in of RS.TXT, which a stopped run left, could not be finished: its folder " +
                            takeInFolder + ", which holds RS.TXT as it was received",
                        std::string("Nothing of RS.TXT was taken in."),
                        "as root:\r\n    chown -R " + taking + " " + takeInFolder + "\r\n",
                        std::string("the take-in's note stays")})
                      if (box.find(said) == std::string::npos)
                          return "the box does not say \"" + said + "\": " + box;
                  return fs::exists(note) ? "" : "the note was removed";
              }),
              0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(runCommandsOf(quarnel::test::readFile(shown.path() / "box")), "");
    EXPECT_EQ(start([&](ScriptedMessageBox& boxes, shell::AppSession& s) -> std::string {
                  if (!boxes.shown().empty())
                      return "a box: " + boxes.shown()[0].text;
                  if (fs::exists(note) || quarnel::test::readFile(file) != bundle)
                      return "the file is not back as received";
                  for (const std::string& name : quarnel::test::folderEntries(raw))
                      if (name.rfind("temp", 0) == 0)
                          return name + " is left in the raw folder";
                  takeIn(s, "RS.TXT");
                  return inProcessIds(*s.gInProcessDB).size() == 3 ? "" : "it was not taken in";
              }),
              0);
}

// A take-in folder of an account that has left, holding the delivery its
// stopped take-in took out of the raw folder with no note of another
// account's naming it (an earlier version's take-in, stopped before its
// note): a registrar's start names it, closed to that registrar, with the
// command that gives it over; once given, the next start puts the file back.
TEST(SharedFolders, TheStartNamesADeliveryThatATakeInOfAnAccountThatLeftHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing registrars of a group needs root";
    const SharedWithTheGroup shared;
    if (!shared.ready)
        GTEST_SKIP() << "a folder above the temporary folder is closed to other accounts";
    const auto& [group, left, taker, leftOwn, takerOwn] = shared.accounts;
    const shell::test::ShellInstallation& inst = shared.inst;
    const quarnel::test::TempDir& shown = shared.shown;
    const fs::path raw = inst.root() / "Raw", held = raw / "temp.Ab12Cd";
    fs::create_directories(held / "received");
    quarnel::test::writeFile(held / "received" / "RS.TXT", "the delivery");
    for (const fs::path& p : {held / "received" / "RS.TXT", held / "received", held})
        give(p, left.uid, group, 0700);
    const auto start = [&](const std::function<std::string(const std::vector<MessageBoxRequest>&)>& then) {
        return quarnel::test::runAs(taker, takerOwn, group, [&] {
            return registrarsWork(inst, "OTH", [&](ScriptedMessageBox& boxes) -> std::string {
                HeadlessProgram h(inst, "OTH");
                HeadlessEnd(*h.s).recoverAtStart();
                return then(boxes.shown());
            });
        });
    };
    EXPECT_EQ(start([&](const std::vector<MessageBoxRequest>& boxes) -> std::string {
                  for (const MessageBoxRequest& box : boxes)
                      if (box.text.starts_with("The raw folder holds take-in folders of accounts that have left")) {
                          quarnel::test::writeFile(shown.path() / "box", box.text);
                          const std::string said = "\r\n" + held.string() + " (the account " +
                                                   std::to_string(left.uid) + "'s: closed to your account";
                          const std::string command =
                              "\r\n    chown -R " + std::to_string(taker.uid) + " " + held.string() + "\r\n";
                          return box.text.find(said) != std::string::npos && box.text.find(command) != std::string::npos
                                     ? ""
                                     : "the box: " + box.text;
                      }
                  return "no box names " + held.string();
              }),
              0);
    EXPECT_FALSE(fs::exists(raw / "RS.TXT"));
    EXPECT_EQ(runCommandsOf(quarnel::test::readFile(shown.path() / "box")), "");
    EXPECT_EQ(start([&](const std::vector<MessageBoxRequest>& boxes) -> std::string {
                  for (const MessageBoxRequest& box : boxes)
                      if (box.text.find("temp.") != std::string::npos)
                          return "a box: " + box.text;
                  return "";
              }),
              0);
    EXPECT_EQ(quarnel::test::readFile(raw / "RS.TXT"), "the delivery");
    EXPECT_FALSE(fs::exists(held));
}

} // namespace
} // namespace quarnel::intake::test
