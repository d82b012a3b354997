/*
 * Gives the shell tests a Qt application, an installation on disk and a session open on it. A
 * fixture builds its installation when constructed; SetUp then makes the application and opens the
 * session, and the logged-in fixture signs in as the demo user the installation was created with.
 * An installation's files can also be handed over to a group.
 */
#include "ShellTestSupport.h"

#include "AppSession.h"
#include "Connection.h"
#include "InitDbs.h"
#include "Installation.h"
#include "InstallationTemplate.h"
#include "Login.h"
#include "QuarnelApplication.h"
#include "QuarnelIni.h"

#include <QApplication>

#include <sqlite3.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::shell::test {

void ensureApplication()
{
    // Qt goes on referring to argc and argv while the application lives, so they must be static.
    static int argc = 1;
    static char name[] = "quarnel-test";
    static char* argv[] = {name, nullptr};
    // The program's own application object, so that tests see what its
    // event handling does with a failure.
    if (!QApplication::instance())
        new QuarnelApplication(argc, argv);
}

void ShellInstallation::exec(const fs::path& db, const std::string& sql) const
{
    auto c = Connection::create();
    c->open("Provider=Quarnel.SQLite;Data Source=" + db.string(), "", "");
    char* err = nullptr;
    if (sqlite3_exec(c->handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The text is SQLite's own memory, so it is copied before being freed.
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(db.string() + ": " + msg);
    }
    c->close();
}

ShellInstallation::ShellInstallation(DbProvider tracking) : root_(dir_.path() / "inst")
{
    setup::InstallOptions options;
    if (tracking == DbProvider::PostgreSQL) {
        server_ = std::make_unique<quarnel::test::ServerDatabase>();
        options.trackingServer = server_->connectionString();
    }
    options.adminPassword = "SECRET";
    options.demoUserId = "TST";
    options.demoUserName = "Tester, Tina";
    options.demoUserPassword = "TEST1";
    // With a server the installation is built straight in root_; otherwise the callback builds in
    // whatever folder copyOfTemplate passes it.
    if (server_) {
        setup::createInstallation(root_, options);
        return;
    }
    quarnel::test::copyOfTemplate("shell", root_, [&](const fs::path& dir) { setup::createInstallation(dir, options); });
}

SessionTest::SessionTest(DbProvider tracking) : inst(tracking) {}

SessionTest::~SessionTest() = default;

void SessionTest::SetUp()
{
    ensureApplication();
    session = openSession(inst, services);
}

void LoggedInTest::SetUp()
{
    SessionTest::SetUp();
    CompleteLogin(*session, "TST");
}

std::unique_ptr<AppSession> openSession(const ShellInstallation& inst, ShellServices& services)
{
    auto s = std::make_unique<AppSession>();
    // The session keeps only a pointer, so services must outlive it.
    s->services = &services;
    s->gIniFile = inst.ini().string();
    s->gAppPath = programFolderFor(inst.ini());
    InitDbs(*s, services.stagingLibrary(), services.conversionLibrary());
    return s;
}


bool shareInstallationWithGroup(const fs::path& root, gid_t group, bool setGroupId)
{
    using P = fs::perms;
    const fs::path tmp = fs::temp_directory_path();
    // Gives up before changing anything if a folder from the temporary one upwards, the file
    // system root aside, cannot be passed through by other accounts.
    for (fs::path up = tmp; up != up.root_path(); up = up.parent_path())
        if ((fs::status(up).permissions() & P::others_exec) == P::none)
            return false;
    for (fs::path up = root.parent_path(); up != tmp && up != up.root_path(); up = up.parent_path())
        fs::permissions(up, P::others_exec, fs::perm_options::add);
    const auto share = [&](const fs::path& p, mode_t mode) {
        EXPECT_EQ(::chown(p.c_str(), 0, group), 0) << p;
        EXPECT_EQ(::chmod(p.c_str(), mode), 0) << p;
    };
    // The set-group-ID bit makes files created later in a folder take its group.
    const mode_t folders = setGroupId ? 02770 : 0770;
    share(root, folders);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        share(e.path(), e.is_directory() ? folders : 0660);
    // As the installation tool makes it: each may rename only its own
    // in-process folder.
    share(root / "InProcess", folders | S_ISVTX);
    return true;
}

} // namespace quarnel::shell::test
