#include "AtomicWrite.h"

#include "FileCalls.h"
#include "OpenFolder.h"
#include "PlantedName.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using quarnel::AtomicFileWriter;
using quarnel::test::folderEntries;
using quarnel::test::readFile;
using quarnel::test::TempDir;
using quarnel::test::writeFile;
using quarnel::writeFileAtomically;

namespace {

mode_t modeOf(const std::filesystem::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

using Umask = quarnel::test::ScopedUmask;

TEST(AtomicWrite, StreamsUnderATemporaryNameUntilCommitted)
{
    TempDir dir;
    const auto target = dir / "release.txt";
    writeFile(target, "old");
    {
        AtomicFileWriter out(target);
        out.write("new ");
        out.write("text");
        EXPECT_EQ(readFile(target), "old") << "nothing shows before the commit";
        EXPECT_EQ(folderEntries(dir.path()).size(), 2u);
        out.commit();
    }
    EXPECT_EQ(readFile(target), "new text");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"release.txt"});

    {
        AtomicFileWriter abandoned(target);
        abandoned.write("half");
    }
    EXPECT_EQ(readFile(target), "new text") << "an uncommitted writer changes nothing";
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"release.txt"});
}

// A file put in place by the caller (commitBy): a placement that declines
// the name leaves the whole file for another name; one that fails removes
// it, but never another file its temporary name leads to by then.
TEST(AtomicWrite, AFilePutInPlaceByTheCallerIsKeptUntilPlacedAndNeverRemovedForAnother)
{
    TempDir dir;
    const auto target = dir / "RS.TXT";
    writeFile(target, "a delivery");
    {
        AtomicFileWriter out(target);
        out.write("the bundle");
        std::filesystem::path temporary;
        EXPECT_FALSE(out.commitBy([&](const std::filesystem::path& t) {
            temporary = t;
            return false;
        }));
        EXPECT_EQ(readFile(temporary), "the bundle");
        EXPECT_TRUE(out.commitBy([&](const std::filesystem::path& t) {
            std::filesystem::rename(t, dir / "RS-2.TXT");
            return true;
        }));
    }
    EXPECT_EQ(readFile(target), "a delivery");
    EXPECT_EQ(readFile(dir / "RS-2.TXT"), "the bundle");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"RS-2.TXT", "RS.TXT"}));

    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another file under its temporary name" : "its own file");
        AtomicFileWriter out(dir / "NEW.TXT");
        out.write("half");
        std::filesystem::path temporary;
        EXPECT_THROW(out.commitBy([&](const std::filesystem::path& t) -> bool {
            temporary = t;
            if (another)
                std::filesystem::rename(target, t);
            throw std::runtime_error("cut short");
        }),
                     std::runtime_error);
        EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TXT"));
        if (another)
            EXPECT_EQ(readFile(temporary), "a delivery");
        else
            EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"RS-2.TXT", "RS.TXT"}));
    }
}

// A replaced file of the user's own lends its read and write bits for the
// user and the group, never its bits for other accounts, execute or set-id.
TEST(AtomicWrite, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirReadAndWriteBits)
{
    TempDir dir;
    const Umask mask(027);
    writeFileAtomically(dir / "new.txt", "x");
    EXPECT_EQ(modeOf(dir / "new.txt"), 0640u);
    EXPECT_EQ(::umask(027), 027u) << "the process's umask is left as it was";

    const struct {
        mode_t before, after;
    } rewrites[] = {{0600, 0600}, {0400, 0400}, {0660, 0660}, {0666, 0660}, {0644, 0640}, {04777, 0660}, {0750, 0640}};
    for (const auto& r : rewrites) {
        SCOPED_TRACE(std::to_string(r.before));
        writeFile(dir / "own.txt", "old");
        ASSERT_EQ(::chmod((dir / "own.txt").c_str(), r.before), 0);
        writeFileAtomically(dir / "own.txt", "new");
        EXPECT_EQ(modeOf(dir / "own.txt"), r.after);
        EXPECT_EQ(readFile(dir / "own.txt"), "new");
        std::filesystem::remove(dir / "own.txt");
    }
}

// The umask is the process's: a writer that changed it, even for a moment,
// would hand files another thread creates meanwhile the wrong permissions.
TEST(AtomicWrite, OtherThreadsKeepTheirUmask)
{
    TempDir dir;
    const Umask mask(022);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            std::filesystem::remove(dir / "written.txt");
            writeFileAtomically(dir / "written.txt", "x");
        }
        done = true;
    });
    int worldWritable = 0;
    for (int i = 0; !done; ++i) {
        const auto path = dir / ("other" + std::to_string(i % 8));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        worldWritable += (modeOf(path) & 0002) != 0;
        std::filesystem::remove(path);
    }
    writer.join();
    EXPECT_EQ(worldWritable, 0);
}

TEST(AtomicWrite, AWriteThatFailsPartWayKeepsTheEarlierFile)
{
    TempDir dir;
    const auto target = dir / "records.dat";
    writeFile(target, "earlier");
    // Each write gets past the limit only in part: the file ends half-written.
    const int rc = quarnel::test::runWithFileSizeLimit(4096, [&] {
        try {
            AtomicFileWriter out(target);
            out.write(std::string(3000, 'a'));
            out.write(std::string(3000, 'b'));
            out.commit();
        } catch (const std::system_error& e) {
            const std::string what = e.what();
            return e.code().value() == EFBIG && what.find(target.string()) != std::string::npos &&
                           what.find("writing") != std::string::npos
                       ? 0
                       : 2;
        }
        return 1;
    });
    EXPECT_EQ(rc, 0) << "1: the write succeeded; 2: the error does not name the file and step";
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"records.dat"}) << "no temporary file is left";
}

TEST(AtomicWrite, AMissingFolderIsReported)
{
    TempDir dir;
    try {
        writeFileAtomically(dir / "nowhere" / "x.txt", "x");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("creating a temporary file"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

// In a folder another account can write, the name may hold what that account
// put there. The file written is always the user's own, with the program's
// mode: a link is replaced (never followed, and its target's mode is not
// taken), another account's file is replaced without taking its mode, and a
// folder stops the write, untouched.
TEST(AtomicWrite, ANameTakenByAnotherAccountGetsTheUsersOwnFileWithTheProgramsMode)
{
    using quarnel::test::Planted;
    const Umask mask(007);
    bool skipped = false;
    for (const auto& c : quarnel::test::kPlantedCases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto planted = quarnel::test::PlantedName::plant(c.kind, dir / "R0000042.TXT");
        if (!planted) {
            skipped = true;
            continue;
        }
        if (c.kind == Planted::Folder) {
            EXPECT_THROW(writeFileAtomically(planted->at(), "report"), std::system_error);
            planted->expectUntouched();
            EXPECT_EQ(folderEntries(dir.path()).size(), 2u) << "no temporary file is left";
            continue;
        }
        writeFileAtomically(planted->at(), "report");
        quarnel::test::expectOwnFile(planted->at(), 0660, "report");
        planted->expectPrivateFileUntouched();
    }
    if (skipped)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// A process stopped while it wrote leaves its temporary file; a later start
// removes it, but never one a writer still holds (another copy of the
// program writing meanwhile), another account's, or any other name.
TEST(AtomicWrite, TheTemporaryFilesOfStoppedWritersAreRemovedAndNoOthers)
{
    TempDir dir;
    const auto target = dir / "Quarnel.ini";
    writeFile(target, "old");
    // A writer killed part-way: its temporary file stays.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        AtomicFileWriter out(target);
        out.write("half");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(folderEntries(dir.path()).size(), 2u);
    // One being written now, and names that only look alike.
    AtomicFileWriter live(dir / "Release.pending");
    live.write("stage=release\n");
    for (const char* name : {".Quarnel.ini.tmp-short", "Quarnel.ini.tmp-abcdefghij", ".Quarnel.ini.tmp-ABCDEFGHIJ"})
        writeFile(dir / name, "not a temporary file of the writer's");
    const auto other = quarnel::test::otherAccount();
    const auto othersTemporary = dir / ".Report.txt.tmp-0123456789";
    writeFile(othersTemporary, "another account's");
    const bool given = other && ::chown(othersTemporary.c_str(), other->uid, other->gid) == 0;

    const std::vector<std::filesystem::path> removed = quarnel::removeAbandonedTemporaryFiles(dir.path());
    EXPECT_EQ(removed.size(), given ? 1u : 2u);
    const std::vector<std::string> left = folderEntries(dir.path());
    EXPECT_EQ(left.size(), given ? 6u : 5u);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& name) { return name.rfind(".Quarnel.ini.tmp-", 0) == 0; }),
              2)
        << "the stopped writer's file is gone, the names alike are kept";
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(std::filesystem::exists(live.temporaryPath())) << "a writer at work keeps its file";
    live.commit();
    EXPECT_EQ(readFile(dir / "Release.pending"), "stage=release\n");
    EXPECT_EQ(std::filesystem::exists(othersTemporary), given);
    if (!given)
        GTEST_SKIP() << "giving a file to another account needs root";
}

// An installation's registrars share its folders, which need not pass their
// group on (no set-group-id bit): a file written whole into a folder of the
// installation's group gets that group, a replaced file of the group passes
// its group bits on, and a folder of another group is none of the
// installation's. A writer that cannot give the file the group writes
// nothing.
TEST(AtomicWrite, AFileInAFolderOfTheInstallationsGroupGetsThatGroup)
{
    const auto other = quarnel::test::otherAccount();
    if (!other || ::geteuid() != 0)
        GTEST_SKIP() << "giving folders to another group needs root";
    const Umask mask(007);
    TempDir dir;
    const auto installation = dir / "site", released = installation / "Released", elsewhere = dir / "elsewhere";
    for (const auto& folder : {released, elsewhere})
        std::filesystem::create_directories(folder);
    for (const auto& folder : {installation, released}) {
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), other->gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    }
    const auto groupOf = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_gid;
    };
    struct Reset {
        ~Reset() { quarnel::keepInstallationGroupOfWrittenFiles({}); }
    } reset;
    quarnel::keepInstallationGroupOfWrittenFiles(installation);

    writeFileAtomically(released / "P0000001.BUN", "new");
    EXPECT_EQ(groupOf(released / "P0000001.BUN"), other->gid);
    EXPECT_EQ(modeOf(released / "P0000001.BUN"), 0660u);

    // A colleague's file that the group may read only.
    writeFile(released / "P0000002.BUN", "theirs");
    ASSERT_EQ(::chown((released / "P0000002.BUN").c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chmod((released / "P0000002.BUN").c_str(), 0640), 0);
    writeFileAtomically(released / "P0000002.BUN", "mine");
    EXPECT_EQ(groupOf(released / "P0000002.BUN"), other->gid);
    EXPECT_EQ(modeOf(released / "P0000002.BUN"), 0640u);
    quarnel::test::expectOwnFile(released / "P0000002.BUN", 0640, "mine");

    // Outside the installation's folders (a folder of the user's main
    // group, which other accounts may share) a file is the user's alone,
    // new or rewritten; a folder of the installation's group outside the
    // installation gives the file to the group.
    const auto shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), other->gid), 0);
    const struct {
        std::filesystem::path file;
        mode_t before;   // 0: a new file
        gid_t group;
        mode_t after;
    } writes[] = {
        {elsewhere / "R0000001.TXT", 0, ::getegid(), 0600},   {elsewhere / "abstract.pdf", 0666, ::getegid(), 0600},
        {elsewhere / "report.txt", 04777, ::getegid(), 0600}, {shared / "R0000001.TXT", 0, other->gid, 0660},
        {shared / "abstract.pdf", 0666, other->gid, 0660},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.file.string());
        if (w.before != 0) {
            writeFile(w.file, "old");
            ASSERT_EQ(::chmod(w.file.c_str(), w.before), 0);
        }
        writeFileAtomically(w.file, "new");
        EXPECT_EQ(groupOf(w.file), w.group);
        quarnel::test::expectOwnFile(w.file, w.after, "new");
    }

    // An account outside the group that may write the folder all the same
    // (its owner) cannot give the file the group: nothing is written.
    const auto outsider = std::optional(quarnel::test::madeUpGroupOfTwo());
    const gid_t own = quarnel::test::unusedGroup();
    ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), own), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0750), 0);
    ASSERT_EQ(::chmod(installation.c_str(), 0775), 0);
    ASSERT_EQ(::chown(released.c_str(), outsider->first.uid, other->gid), 0);
    const int status = quarnel::test::runAs(outsider->first, own, own, [&] {
        try {
            writeFileAtomically(released / "P0000003.BUN", "refused");
        } catch (const std::system_error& e) {
            const std::string what = e.what();
            return what.find(released.string() + "/P0000003.BUN") != std::string::npos &&
                           what.find("installation's group") != std::string::npos
                       ? 0
                       : 3;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(released / "P0000003.BUN"));
    EXPECT_EQ(folderEntries(released), (std::vector<std::string>{"P0000001.BUN", "P0000002.BUN"}));
}

} // namespace

// The registrar's umask is the registrar's own files': a file written into
// the installation's folders gets the installation's group and read and
// write for it whatever that umask (022, one that keeps everything to its
// owner, one that keeps nothing back), so that colleagues still share it;
// a file written anywhere else (a folder of the registrar's main group,
// which other accounts may share) is the registrar's alone while it is
// written and once it is in place.
TEST(AtomicWrite, TheInstallationsFilesGetTheGroupBitsWhateverTheUmaskAndOthersAreTheUsersAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving folders to other groups needs root";
    const gid_t installationGroup = quarnel::test::unusedGroup(), mainGroup = quarnel::test::unusedGroup(installationGroup);
    struct Reset {
        ~Reset() { quarnel::keepInstallationGroupOfWrittenFiles({}); }
    } reset;
    for (const mode_t umask : {mode_t{022}, mode_t{077}, mode_t{000}}) {
        SCOPED_TRACE("umask 0" + std::to_string(umask / 8) + std::to_string(umask % 8));
        const Umask mask(umask);
        TempDir dir;
        const auto installation = dir / "site", released = installation / "Released", home = dir / "home";
        std::filesystem::create_directories(released);
        std::filesystem::create_directories(home);
        for (const auto& [folder, group, mode] : {std::tuple{installation, installationGroup, 02770},
                                                  std::tuple{released, installationGroup, 02770},
                                                  std::tuple{home, mainGroup, 0750}}) {
            ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), group), 0);
            ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
        }
        quarnel::keepInstallationGroupOfWrittenFiles(installation);
        const struct {
            std::filesystem::path file;
            gid_t group;
            mode_t mode;
        } writes[] = {
            {released / "P0000001.BUN", installationGroup, 0660},
            {installation / "Quarnel.ini", installationGroup, 0660},
            {home / "abstract.pdf", ::getegid(), 0600},   // the writer's own group, which gets nothing
        };
        for (const auto& w : writes) {
            SCOPED_TRACE(w.file.string());
            AtomicFileWriter out(w.file);
            EXPECT_EQ(modeOf(out.temporaryPath()), w.mode) << "while it is written";
            out.write("new");
            out.commit();
            struct stat st {};
            ASSERT_EQ(::stat(w.file.c_str(), &st), 0);
            EXPECT_EQ(st.st_gid, w.group);
            quarnel::test::expectOwnFile(w.file, w.mode, "new");
        }
        EXPECT_EQ(::umask(umask), umask) << "the umask is left as it was";
    }
}

namespace {

// What stands under a name: the file's number, mode, times and bytes.
std::string fileIdentity(const std::filesystem::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return "nothing";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec) + " " + (S_ISREG(st.st_mode) ? readFile(p) : std::string());
}

// A snapshot backup's second name (cp -al) of a file of the account's
// closed folder: the name gets a copy of its own, the account's alone with
// the file's bytes and times, and the other name keeps the file as it was;
// nothing else is given one (a file of one name, one in a folder open to
// its group, a link, a pipe, another account's file). A copy that fails at
// all (a disk full) leaves the name leading to the file as it was, no copy
// beside it, and names the file.
TEST(NameOfItsOwn, ASecondNameInTheAccountsOwnFolderGetsACopyOfItsOwnAndTheOtherNameKeepsTheFile)
{
    TempDir dir;
    const std::filesystem::path folder = dir / "TST", snapshot = dir / "snapshot";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(snapshot);
    const std::string bytes = std::string(3 << 20, 'x') + "the registrar's own";
    const auto plant = [&](mode_t folderMode) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
        std::filesystem::remove(snapshot / "Inproces.mdb");
        writeFile(folder / "Inproces.mdb", bytes);
        ASSERT_EQ(::chmod((folder / "Inproces.mdb").c_str(), 0660), 0);
        const struct timespec times[2] = {{1579089600, 5}, {1579089600, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "Inproces.mdb").c_str(), times, 0), 0);
        std::filesystem::create_hard_link(folder / "Inproces.mdb", snapshot / "Inproces.mdb");
    };
    const auto give = [&](const std::string& name, mode_t* modeBefore = nullptr) {
        return quarnel::giveNameOfItsOwn(quarnel::openFolder(dir.path(), folder), name, modeBefore);
    };

    // The file was open to the group (as an earlier version left it): the
    // file the other name keeps is closed to every account but the
    // registrar's before it is left, its bytes, times and number as they were.
    plant(0700);
    const std::string taken = fileIdentity(snapshot / "Inproces.mdb");
    mode_t found = 0;
    EXPECT_EQ(give("Inproces.mdb", &found), 2u);
    EXPECT_EQ(found, 0660u);
    EXPECT_EQ(modeOf(snapshot / "Inproces.mdb"), 0600u);
    ASSERT_EQ(::chmod((snapshot / "Inproces.mdb").c_str(), 0660), 0);
    EXPECT_EQ(fileIdentity(snapshot / "Inproces.mdb"), taken);
    EXPECT_EQ(std::filesystem::hard_link_count(snapshot / "Inproces.mdb"), 1u);
    EXPECT_EQ(std::filesystem::hard_link_count(folder / "Inproces.mdb"), 1u);
    EXPECT_EQ(readFile(folder / "Inproces.mdb"), bytes);
    EXPECT_EQ(modeOf(folder / "Inproces.mdb"), 0600u);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "Inproces.mdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1579089600);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Inproces.mdb"});
    // Of one name now: nothing more to do.
    const std::string own = fileIdentity(folder / "Inproces.mdb");
    EXPECT_EQ(give("Inproces.mdb"), 0u);
    EXPECT_EQ(fileIdentity(folder / "Inproces.mdb"), own);

    // Where it is not the account's own file in its closed folder.
    const struct {
        const char* standing;
        mode_t folderMode;
        bool needsRoot;
        std::function<void()> plant;
    } others[] = {
        {"a folder its group may enter", 0750, false, [] {}},
        {"a link", 0700, false,
         [&] {
             std::filesystem::remove(folder / "Inproces.mdb");
             std::filesystem::create_symlink(snapshot / "Inproces.mdb", folder / "Inproces.mdb");
         }},
        {"a named pipe", 0700, false,
         [&] {
             std::filesystem::remove(folder / "Inproces.mdb");
             ASSERT_EQ(::mkfifo((folder / "Inproces.mdb").c_str(), 0600), 0);
         }},
        {"another account's file", 0700, true,
         [&] { ASSERT_EQ(::chown((folder / "Inproces.mdb").c_str(), 65534, 65534), 0); }},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.standing);
        if (o.needsRoot && ::geteuid() != 0)
            continue;
        plant(o.folderMode);
        o.plant();
        const std::string before = fileIdentity(folder / "Inproces.mdb"), other = fileIdentity(snapshot / "Inproces.mdb");
        EXPECT_EQ(give("Inproces.mdb"), 0u);
        EXPECT_EQ(fileIdentity(folder / "Inproces.mdb"), before);
        EXPECT_EQ(fileIdentity(snapshot / "Inproces.mdb"), other);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Inproces.mdb"});
    }

    // A copy that cannot be written whole (a disk full, here a limit of
    // the file size that the copy passes).
    plant(0700);
    const std::string before = fileIdentity(folder / "Inproces.mdb");
    {
        struct rlimit was {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            give("Inproces.mdb");
            ADD_FAILURE() << "no failure";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EFBIG);
            EXPECT_EQ(std::string(e.what()).find("cannot give " + (folder / "Inproces.mdb").string() +
                                                 " a name of its own: copying it"),
                      0u)
                << e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, signal);
    }
    // Closed to the group all the same, before the copy was begun.
    EXPECT_EQ(modeOf(folder / "Inproces.mdb"), 0600u);
    ASSERT_EQ(::chmod((folder / "Inproces.mdb").c_str(), 0660), 0);
    EXPECT_EQ(fileIdentity(folder / "Inproces.mdb"), before);
    EXPECT_EQ(std::filesystem::hard_link_count(folder / "Inproces.mdb"), 2u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"Inproces.mdb"});

    // The folder that cannot be flushed after the rename: the copy stands.
    quarnel::test::failFileCalls(folder, "fsync", EIO);
    EXPECT_THROW(give("Inproces.mdb"), std::system_error);
    quarnel::test::stopFailingFileCalls();
    EXPECT_EQ(readFile(folder / "Inproces.mdb"), bytes);
    EXPECT_EQ(std::filesystem::hard_link_count(folder / "Inproces.mdb"), 1u);
    ASSERT_EQ(::chmod((snapshot / "Inproces.mdb").c_str(), 0660), 0);
    EXPECT_EQ(fileIdentity(snapshot / "Inproces.mdb"), before);
}

} // namespace
