/*
 * Exercises Connection against SQLite files on disk: opening and closing, statements, name lookup,
 * transactions, locks, reopening and open modes. The fixture builds a fresh database for each of
 * its tests and opens conn_ on it; tests that need a second party open another connection on the
 * same file_. Failures are told apart by the number a ComError carries, and what a failure left
 * behind is mostly checked by counting the rows of Users. The retry test uses no database, only a
 * fake clock and a callback that throws.
 */
#include "Clock.h"
#include "ComError.h"
#include "Connection.h"
#include "DbErrors.h"
#include "TempDir.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace quarnel;
using quarnel::test::TempDir;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The NOCASE key makes user IDs that differ only in case the same key, which the lookup
        // and duplicate tests rely on. The second table has a blank in its name, so it can be
        // reached only when quoted.
        test::createDatabase(file_, "CREATE TABLE Users (UserID TEXT PRIMARY KEY COLLATE NOCASE, Name TEXT, Active BOOLEAN);"
                                    "CREATE TABLE \"NAACCR Versions\" (VersionID TEXT);");
        conn_ = test::openDatabase(file_, 1);
    }

    // Counts through conn_ itself, so it shows what that connection's current handle reads, which
    // the reopen test uses to tell two files apart.
    int64_t userCount() { return conn_->scalar("SELECT COUNT(*) FROM Users").toInt32(); }

    // Must stay ahead of file_, whose initialiser uses it. Members are destroyed in reverse order,
    // so conn_ is dropped before the folder object.
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "test.db";
    std::shared_ptr<Connection> conn_;
};

TEST_F(ConnectionTest, MissingFileFailsAndIsNotCreated)
{
    auto c = Connection::create();
    c->setConnectionString(test::connectionString(dir_ / "missing.db"));
    try {
        c->open();
        FAIL() << "open of a missing file succeeded";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), dberr::ProviderFailure);
        EXPECT_NE(e.description().find("missing.db"), std::string::npos);
    }
    // SQLite's default way of opening creates a missing file, so a mistyped path would otherwise
    // turn into an empty database.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
    EXPECT_EQ(c->state(), adStateClosed);
}

// A damaged file, found at the open or at a later statement, is named with
// what to do about it: any of the program's databases may be the one.
TEST_F(ConnectionTest, ADamagedFileIsNamedWithWhatToDo)
{
    conn_->execute("CREATE TABLE Big (x TEXT)");
    // 200 rows of 500 characters come to about 100,000 bytes, so the 16,384 bytes overwritten from
    // offset 8192 fall well inside the file.
    for (int i = 0; i < 200; ++i)
        conn_->execute("INSERT INTO Big (x) VALUES (?)", {Variant(std::string(500, 'a' + i % 26))});
    // Closed before the file is overwritten, so that the damage is met by a new connection reading
    // from disk and not hidden by pages this one has cached.
    conn_->close();
    {
        // The pages after the first two overwritten: the header still reads.
        std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8192);
        const std::string junk(16384, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // FAIL leaves only this lambda, so a case that goes unseen does not keep the next one from
    // running.
    const auto expectNamed = [&](const std::function<void()>& use) {
        try {
            use();
            FAIL() << "the damage went unseen";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), dberr::Damaged);
            EXPECT_NE(e.description().find(file_.string()), std::string::npos) << e.description();
            EXPECT_NE(e.description().find("put it back from a backup"), std::string::npos) << e.description();
        }
    };
    expectNamed([&] {
        auto c = test::openDatabase(file_, 1);
        // A pattern that starts with a wildcard makes the count read every row, and so reach the
        // overwritten pages even if the open itself succeeds.
        c->scalar("SELECT COUNT(*) FROM Big WHERE x LIKE '%q%'");
    });
    // Not a database at all.
    { std::ofstream(dir_ / "junk.db", std::ios::binary) << std::string(4096, '\x5a'); }
    // expectNamed captures file_ by reference, so the path it looks for in the message changes
    // with this assignment.
    file_ = dir_ / "junk.db";
    expectNamed([&] { test::openDatabase(file_, 1); });
}

TEST_F(ConnectionTest, OpensFromAConnectionStringAndCloses)
{
    EXPECT_EQ(conn_->state(), adStateOpen);
    EXPECT_EQ(conn_->dataSource(), file_.string());
    conn_->close();
    EXPECT_EQ(conn_->state(), adStateClosed);
    EXPECT_THROW(conn_->execute("SELECT 1"), ComError);

    // Other keys are ignored; a quoted data source may hold ";".
    const auto odd = dir_ / "a;b.db";
    test::createDatabase(odd, "CREATE TABLE T (x);");
    // Covers a double-quoted, a single-quoted and a bare value, with the key in lower case and
    // blanks around its equals sign.
    for (const std::string& cs : {"Provider=Any;Data Source=\"" + odd.string() + "\";Persist Security Info=False",
                                 "data source = '" + odd.string() + "'", "Mode=Share Deny None;Data Source=" + file_.string()}) {
        auto c = Connection::create();
        c->setConnectionString(cs);
        EXPECT_NO_THROW(c->open()) << cs;
    }
    // connectionStringFor quotes any name so that it reaches the file whole,
    // doubling the quotes inside it.
    const auto odder = dir_ / "Data Source=x;\"quoted\" and 'single'.db";
    test::createDatabase(odder, "CREATE TABLE T (x);");
    auto quoted = Connection::create();
    // The file name itself holds a key, a semicolon and both kinds of quote; unless the inner
    // double quotes are doubled, the value would end early.
    quoted->setConnectionString(connectionStringFor(odder));
    ASSERT_NO_THROW(quoted->open()) << quoted->connectionString();
    EXPECT_EQ(quoted->dataSource(), odder.string());
    EXPECT_EQ(connectionStringFor("/a/b.db", "Microsoft.Jet.OLEDB.4.0"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a/b.db\"");

    auto bad = Connection::create();
    // Without a Data Source the string is still accepted here; the error is due at the open.
    bad->setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0");
    EXPECT_THROW(bad->open(), ComError);

    test::writeFile(dir_ / "notadb.db", "this is not a database file, only text that is long enough to look like one");
    auto notDb = Connection::create();
    notDb->setConnectionString(test::connectionString(dir_ / "notadb.db"));
    EXPECT_THROW(notDb->open(), ComError);
}

TEST_F(ConnectionTest, ValuesEnterStatementsOnlyAsParameters)
{
    const std::string hostile = "x'); DROP TABLE Users; --";
    EXPECT_EQ(conn_->execute("INSERT INTO Users (UserID, Name, Active) VALUES (?, ?, ?)",
                             {Variant("ABC"), Variant(hostile), Variant(true)}),
              1);
    EXPECT_EQ(conn_->scalar("SELECT Name FROM Users WHERE UserID = ?", {Variant("abc")}).toText(), hostile);
    // SQLite stores true as an integer, so the Boolean type cannot come from the stored value
    // alone.
    EXPECT_EQ(conn_->scalar("SELECT Active FROM Users").type(), VarType::Boolean);
    // A parameter count that does not match the placeholders is refused.
    EXPECT_THROW(conn_->execute("DELETE FROM Users WHERE UserID = ?"), ComError);
    // Two statements in one text are refused rather than half run.
    EXPECT_THROW(conn_->execute("DELETE FROM Users; DELETE FROM Users"), ComError);
    // One row left shows that neither refused DELETE ran, not even the first of the two in one
    // text.
    EXPECT_EQ(userCount(), 1);
}

TEST_F(ConnectionTest, NameCheckFindsOnlyTheDatabasesOwnNames)
{
    EXPECT_EQ(conn_->tableName("users"), "Users");
    EXPECT_EQ(conn_->tableName("naaccr versions"), "NAACCR Versions");
    EXPECT_EQ(conn_->tableName("Users; DROP TABLE Users"), std::nullopt);
    // This table exists in every SQLite database, yet it is not reported as one of the database's
    // own.
    EXPECT_EQ(conn_->tableName("sqlite_master"), std::nullopt);
    EXPECT_EQ(conn_->columnName("USERS", "name"), "Name");
    EXPECT_EQ(conn_->columnName("Users", "Name DESC"), std::nullopt);
    EXPECT_EQ(conn_->columnName("Nope", "Name"), std::nullopt);
    EXPECT_EQ(quoteIdentifier("NAACCR Versions"), "\"NAACCR Versions\"");
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST_F(ConnectionTest, TransactionGuardRollsBackUnlessCommitted)
{
    // The second insert throws before the commit, and unwinding destroys t before the handler
    // runs. The first insert is undone with it, hence 0 rows; had the duplicate been accepted,
    // there would be 2.
    try {
        Transaction t(*conn_);
        conn_->execute("INSERT INTO Users (UserID) VALUES ('AAA')");
        conn_->execute("INSERT INTO Users (UserID) VALUES ('aaa')");   // duplicate key (case-blind)
        t.commit();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), dberr::IntegrityViolation);
    }
    EXPECT_EQ(userCount(), 0);
    EXPECT_EQ(conn_->transactionLevel(), 0);
    {
        Transaction t(*conn_);
        conn_->execute("INSERT INTO Users (UserID) VALUES ('BBB')");
        t.commit();
    }
    EXPECT_EQ(userCount(), 1);
}

TEST_F(ConnectionTest, NestedTransactionsEndTheInnermost)
{
    EXPECT_EQ(conn_->beginTrans(), 1);
    conn_->execute("INSERT INTO Users (UserID) VALUES ('A1')");
    EXPECT_EQ(conn_->beginTrans(), 2);
    conn_->execute("INSERT INTO Users (UserID) VALUES ('A2')");
    // Ends level 2 and drops A2 alone; the commit after it ends level 1 and keeps A1, so one row
    // remains. A further commit has no transaction to end and must throw.
    conn_->rollbackTrans();
    conn_->commitTrans();
    EXPECT_EQ(userCount(), 1);
    EXPECT_THROW(conn_->commitTrans(), ComError);
}

TEST(LockRetries, AWriteKeptOutByAnotherLockIsTriedABoundedNumberOfTimes)
{
    FakeClock clock;
    int tries = 0;
    EXPECT_THROW(retryWhileLocked([&] {
                     ++tries;
                     throw ComError(dberr::Locked, "test", "locked");
                 }),
                 ComError);
    EXPECT_EQ(tries, kLockTries);
    // One wait falls between two tries and none after the last, so there is one sleep fewer than
    // tries.
    EXPECT_EQ(clock.sleeps(), kLockTries - 1);

    tries = 0;
    // Fails on tries 1 and 2 and returns on try 3, which must end the loop without an error.
    retryWhileLocked([&] {
        if (++tries < 3)
            throw ComError(dberr::Locked, "test", "locked");
    });
    EXPECT_EQ(tries, 3);
    EXPECT_THROW(retryWhileLocked([] { throw ComError(dberr::CommandError, "test", "other"); }), ComError);
}

TEST_F(ConnectionTest, AnotherConnectionsLockSurfacesAsARetryableError)
{
    auto other = test::openDatabase(file_, 1);
    other->beginTrans();
    // The insert takes SQLite's write lock, held until the commit below. Both connections run on
    // this one thread, so the other write has to give up by itself.
    other->execute("INSERT INTO Users (UserID) VALUES ('OTH')");
    try {
        conn_->execute("INSERT INTO Users (UserID) VALUES ('ME')");
        FAIL() << "the write went through another connection's lock";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), dberr::Locked);
    }
    other->commitTrans();
    // Once the lock is gone the same write succeeds.
    EXPECT_EQ(conn_->execute("INSERT INTO Users (UserID) VALUES ('ME')"), 1);
}

// Opened again, a connection reads the file its string names now; when
// that file cannot be opened, it goes on as it was instead of staying closed.
TEST_F(ConnectionTest, ReopenReplacesTheHandleOnlyOnceTheFileOpens)
{
    conn_->execute("INSERT INTO Users (UserID) VALUES ('A')");
    const std::filesystem::path away = file_.string() + ".away";
    std::filesystem::rename(file_, away);
    EXPECT_THROW(conn_->reopen(), ComError);
    EXPECT_TRUE(conn_->isOpen());
    // The open handle still reads the renamed file, where the row 'A' is.
    EXPECT_EQ(userCount(), 1);

    // Another database in its place: the reopened connection reads that one.
    test::createDatabase(file_, "CREATE TABLE Users (UserID TEXT PRIMARY KEY, Name TEXT, Active BOOLEAN);");
    conn_->reopen();
    // The new file's Users table is empty, so 0 proves that the handle was replaced.
    EXPECT_EQ(userCount(), 0);

    // A closed connection is opened; one held exclusively lets its own lock go.
    conn_->close();
    conn_->reopen();
    EXPECT_EQ(userCount(), 0);
    conn_->close();
    conn_->setMode(adModeShareExclusive);
    conn_->open();
    conn_->reopen();
    conn_->execute("INSERT INTO Users (UserID) VALUES ('B')");
    EXPECT_EQ(userCount(), 1);
}

TEST_F(ConnectionTest, ReadOnlyAndExclusiveModes)
{
    auto ro = Connection::create();
    ro->setConnectionString(test::connectionString(file_));
    ro->setMode(adModeRead);
    ro->open();
    EXPECT_THROW(ro->execute("INSERT INTO Users (UserID) VALUES ('X')"), ComError);

    // Closed first so that the fixture's own connection cannot stand in the way of the exclusive
    // one.
    conn_->close();
    auto excl = Connection::create();
    excl->setConnectionString(test::connectionString(file_));
    excl->setMode(adModeShareExclusive);
    excl->setCommandTimeout(1);
    excl->open();
    excl->execute("INSERT INTO Users (UserID) VALUES ('X')");
    auto second = Connection::create();
    second->setConnectionString(test::connectionString(file_));
    second->setCommandTimeout(1);
    // The open and the first read are tested together, since either may be the step that meets the
    // lock.
    EXPECT_THROW(
        {
            second->open();
            second->scalar("SELECT COUNT(*) FROM Users");
        },
        ComError);
}

} // namespace
