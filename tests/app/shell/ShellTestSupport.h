#pragma once

#include "ComponentVersions.h"
#include "DefaultShellServices.h"
#include "ServerDatabase.h"
#include "ShellServices.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::shell::test {

// The one QApplication of a test binary (offscreen platform).
void ensureApplication();

// A complete installation made by the installation tool in a temporary
// folder, with a known test user "TST" (password "TEST1") and the
// administrator password "SECRET".
// With DbProvider::PostgreSQL its tracking database is a fresh database on
// the test run's server, and Quarnel.ini names it.
class ShellInstallation {
public:
    explicit ShellInstallation(DbProvider tracking = DbProvider::SQLite);
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path ini() const { return root_ / "Quarnel.ini"; }
    std::filesystem::path trackingDb() const { return root_ / "Mdbs" / "Tracking.mdb"; }
    std::filesystem::path controlDb() const { return root_ / "Mdbs" / "Control.mdb"; }
    // Runs SQL on one of the installation's databases.
    void exec(const std::filesystem::path& db, const std::string& sql) const;

private:
    std::unique_ptr<quarnel::test::ServerDatabase> server_;
    quarnel::test::TempDir dir_;
    std::filesystem::path root_;
};

// Services a test controls: which later commands exist, what they did.
class FakeServices : public ShellServices {
public:
    StagingLibrary& stagingLibrary() override { return staging; }
    ConversionLibrary& conversionLibrary() override { return conversion; }
    BundleEngineSetup& bundleEngine(AppSession& s) override
    {
        if (engine)
            return *engine;
        return real.bundleEngine(s);
    }
    bool provides(ShellCommand c) const override { return provided.count(c) > 0; }
    std::optional<disposition::CommandAnswer> mayRun(ShellCommand c) override
    {
        const auto it = answers.find(c);
        return it == answers.end() ? std::nullopt : std::optional(it->second);
    }
    bool run(ShellCommand c, AppSession&, QWidget*, bool printAll) override
    {
        ran.push_back({c, printAll});
        return runResult;
    }

    ConfiguredStagingLibrary staging;
    MorvetLibrary conversion;
    BundleEngineSetup* engine = nullptr;   // a recorder; else the real engine
    DefaultShellServices real;
    std::map<ShellCommand, bool> provided;
    // The answers the commands' module gives (none: the string decides).
    std::map<ShellCommand, disposition::CommandAnswer> answers;
    std::vector<std::pair<ShellCommand, bool>> ran;
    bool runResult = true;   // what every run answers
};

// A test on a fresh installation with a session after InitDbs.
class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(DbProvider tracking = DbProvider::SQLite);
    ~SessionTest() override;
    void SetUp() override;

    ShellInstallation inst;
    FakeServices services;
    std::unique_ptr<AppSession> session;
};

// The same, with the test user logged in.
class LoggedInTest : public SessionTest {
protected:
    void SetUp() override;
};

// The fixture `Base` (whose constructor takes the tracking database) run
// with the tracking database in a file and on the test run's server:
// TEST_P, and INSTANTIATE_TEST_SUITE_P(Tracking, ..., bothTrackingDatabases(),
// trackingName).
template <typename Base>
class OnTracking : public Base, public ::testing::WithParamInterface<DbProvider> {
protected:
    OnTracking() : Base(this->GetParam()) {}
};
inline auto bothTrackingDatabases() { return ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL); }
inline std::string trackingName(const ::testing::TestParamInfo<DbProvider>& info)
{
    return quarnel::test::providerName(info.param);
}

// A session on the installation after InitDbs (connections open).
std::unique_ptr<AppSession> openSession(const ShellInstallation& inst, ShellServices& services);

// The installation's folders given to `group` and opened to it (0770, with
// the set-group-id bit when asked), its files to it as well (0660), the
// folders above it passable by other accounts; false when a folder above
// the temporary folder is closed to them.
bool shareInstallationWithGroup(const std::filesystem::path& root, gid_t group, bool setGroupId);

} // namespace quarnel::shell::test
