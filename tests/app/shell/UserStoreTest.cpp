// The users and the administrator password in the tracking database, with
// the tracking database in a file and on the server.
#include "AppSession.h"
#include "ShellTestSupport.h"
#include "PasswordHash.h"
#include "UserStore.h"

#include <gtest/gtest.h>

namespace quarnel::shell::test {
namespace {

// Opens a fresh installation and session for each test, on the database named by the parameter.
class UserStoreOn : public ::testing::TestWithParam<DbProvider> {
protected:
    UserStoreOn() : inst(GetParam()) {}
    void SetUp() override { session = openSession(inst, services); }
    Connection& track() { return *session->gTrackDB; }

    // The session is opened from the installation and the services, so it is declared last:
    // members are destroyed in reverse order, and the session goes while both still exist.
    ShellInstallation inst;
    FakeServices services;
    std::unique_ptr<AppSession> session;
};

// Reduces the rows to their ids, in the order given, so a comparison also checks the sorting.
std::vector<std::string> ids(const std::vector<UserRow>& rows)
{
    std::vector<std::string> out;
    for (const UserRow& r : rows)
        out.push_back(r.userid);
    return out;
}

TEST_P(UserStoreOn, UsersAreAddedCheckedAndListedWithoutRegardToCase)
{
    AddUser(track(), "Adams, Ann", "ANA", "SECRET1");
    // "ana" counts as the id ANA already stored, so the add throws instead of making a second row.
    EXPECT_THROW(AddUser(track(), "Other", "ana", "X1234"), DuplicateUserId);
    // Neither the id nor the password is matched by case.
    EXPECT_TRUE(CheckPassword(track(), "ana", "secret1"));
    EXPECT_FALSE(CheckPassword(track(), "ANA", "wrong"));
    // An unknown user is simply a failed check, not an exception.
    EXPECT_FALSE(CheckPassword(track(), "NOBODY", "SECRET1"));
    EXPECT_EQ(ids(ListUsers(track(), true)), (std::vector<std::string>{"ANA", "TST"}));
    EXPECT_EQ(ListUsers(track(), false).size(), 2u);
    ChangePassword(track(), "ANA", "NEWPW");
    EXPECT_TRUE(CheckPassword(track(), "ANA", "NEWPW"));
    DeleteUser(track(), "ANA");
    EXPECT_EQ(ids(ListUsers(track(), false)), std::vector<std::string>{"TST"});
}

TEST_P(UserStoreOn, TheAdministratorPasswordIsTheOneRowOfItsTable)
{
    // A row is there before anything is saved, so the save below has one to replace.
    ASSERT_TRUE(GetAdminPassword(track()).has_value());
    SaveAdminPassword(track(), "OTHER1");
    // A save that inserted a row instead would give 2 here.
    EXPECT_EQ(track().scalar("SELECT COUNT(*) FROM AdminPass"), Variant(1));
    EXPECT_TRUE(verifyPassword(*GetAdminPassword(track()), "OTHER1"));
}

// The provider's name becomes the end of each test's name, so a failure shows which database it
// came from.
INSTANTIATE_TEST_SUITE_P(Tracking, UserStoreOn, ::testing::Values(DbProvider::SQLite, DbProvider::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbProvider>& info) {
                             return std::string(quarnel::test::providerName(info.param));
                         });

} // namespace
} // namespace quarnel::shell::test
