// The PostgreSQL provider behind Connection, SqlStatement and Recordset: the
// connection string, placeholders, transactions, texts, lock conflicts and a
// lost server, against the test run's throw-away server.

#include "ComError.h"
#include "DbErrors.h"
#include "PgSupport.h"
#include "Recordset.h"
#include "ServerAccess.h"
#include "ServerTransport.h"
#include "ServerDatabase.h"
#include "SqlStatement.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>

namespace quarnel::test {

namespace {

using ::testing::HasSubstr;

int32_t errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ComError& e) {
        return e.number();
    }
    return 0;
}

std::string describe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ComError& e) {
        return e.description();
    }
    return {};
}

// What a lost connection's failure says happened, for a command of many
// steps that says itself where its work stands ("" for any other failure).
std::string causeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ServerConnectionGone& e) {
        return e.cause();
    } catch (const ComError&) {
    }
    return {};
}

class ServerConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = open();
        c->executeScript("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE PRECISION)");
    }
    std::shared_ptr<Connection> open()
    {
        auto conn = Connection::create();
        conn->open(db.connectionString(), "", "");
        return conn;
    }
    ServerDatabase db;
    std::shared_ptr<Connection> c;
};

} // namespace

TEST(ServerConnectionString, ChoosesTheProviderAndRefusesPasswords)
{
    EXPECT_TRUE(pg::namesServer("Provider=PostgreSQL;Host=h;Database=d"));
    EXPECT_TRUE(pg::namesServer("provider = quarnel.postgresql ;Host=h"));
    EXPECT_FALSE(pg::namesServer("Provider=Quarnel.SQLite;Data Source=/x/Tracking.mdb"));
    EXPECT_FALSE(pg::namesServer("Data Source=/x/Tracking.mdb"));

    const auto params = pg::libpqParameters("Provider=PostgreSQL;Host=\"/tmp/a;b\";Port=5433;Database=track;User ID=reg");
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{
                          {"host", "/tmp/a;b"}, {"port", "5433"}, {"dbname", "track"}, {"user", "reg"}}));
    for (const char* refused : {"Provider=PostgreSQL;Host=h;Password=secret", "Provider=PostgreSQL;PWD=x",
                                "Provider=PostgreSQL;Host=h;sslkey=/etc/x"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(errorOf([&] { pg::libpqParameters(refused); }), dberr::BadArguments);
        EXPECT_THAT(describe([&] { pg::libpqParameters(refused); }), ::testing::Not(HasSubstr("secret")));
    }
}

// The owner's connection string, for the set-up's advice: only the user
// changes, whatever the other parts hold.
TEST(ServerConnectionString, AsAnotherRoleKeepsEveryOtherPartAsWritten)
{
    const struct {
        const char* given;
        const char* role;
        const char* expected;
    } cases[] = {
        {"Provider=PostgreSQL;Host=\"/tmp/a;b\";Database=track;User ID=reg", "owner",
         "Provider=PostgreSQL;Host=\"/tmp/a;b\";Database=track;User ID=owner"},
        {"Provider=PostgreSQL;User=reg;Host='x''y';Database=track", "owner",
         "Provider=PostgreSQL;User=owner;Host='x''y';Database=track"},
        {"Provider=PostgreSQL;Host=h;Database=track", "owner",
         "Provider=PostgreSQL;Host=h;Database=track;User ID=owner"},
        {"Provider=PostgreSQL;UID=a;Host=h;User ID=b", "Big Owner", "Provider=PostgreSQL;UID=\"Big Owner\";Host=h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string as = pg::connectionStringAs(c.given, c.role);
        EXPECT_EQ(as, c.expected);
        const auto params = pg::libpqParameters(as);
        EXPECT_EQ(std::count(params.begin(), params.end(), std::pair<std::string, std::string>{"user", c.role}), 1);
    }
}

// A connection string asks for TLS and for the server's certificate to be
// checked against a root certificate, in either spelling.
TEST(ServerConnectionString, AsksForTlsAndTheCertificateItChecks)
{
    using Params = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(pg::libpqParameters("Provider=PostgreSQL;Host=server-name;SSL Mode=verify-full;"
                                  "SSL Root Cert=/opt/quarnel/server.crt"),
              (Params{{"host", "server-name"}, {"sslmode", "verify-full"}, {"sslrootcert", "/opt/quarnel/server.crt"}}));
    EXPECT_EQ(pg::libpqParameters("Provider=PostgreSQL;Service=registry;sslmode=require;SslRootCert=/x.crt"),
              (Params{{"service", "registry"}, {"sslmode", "require"}, {"sslrootcert", "/x.crt"}}));
    // A relative certificate file would be taken from the folder the
    // program was started in: refused, by its key.
    for (const char* relative : {"Provider=PostgreSQL;Host=h;SSL Root Cert=tracking-server.crt",
                                 "Provider=PostgreSQL;Host=h;SslRootCert=~/server.crt"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(errorOf([&] { pg::libpqParameters(relative); }), dberr::BadArguments);
        EXPECT_THAT(describe([&] { pg::libpqParameters(relative); }), HasSubstr("without its full path"));
    }
}

// What counts as this computer: the loopback addresses, whatever their
// spelling; any other address, and a name, does not.
TEST(ServerTransportTest, LoopbackAddressesAreThisComputersOnly)
{
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},      {"127.4.5.6", true},  {"::1", true},          {"::ffff:127.0.0.1", true},
                 {"192.168.10.5", false},  {"10.0.0.1", false},  {"fd00::2", false},     {"::ffff:10.0.0.1", false},
                 {"128.0.0.1", false},     {"localhost", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(ServerPlaceholders, AreNumberedOutsideQuotesAndComments)
{
    int n = 0;
    EXPECT_EQ(pg::numberedPlaceholders("SELECT ? FROM \"a?\" WHERE x = '?''?' AND y = ? -- ?\n AND z = ?", n),
              "SELECT $1 FROM \"a?\" WHERE x = '?''?' AND y = $2 -- ?\n AND z = $3");
    EXPECT_EQ(n, 3);
}

TEST(TextBoundary, Latin1AndUtf8ConvertBothWaysAndOtherBytesStayAsTheyAre)
{
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    EXPECT_EQ(pg::utf8ToLatin1(pg::latin1ToUtf8(every)), every);
    EXPECT_EQ(pg::latin1ToUtf8("Ren\xe9"), "Ren\xc3\xa9");
    for (const char* kept : {"Ren\xe9", "\xe2\x82\xac", "a\xc3"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(pg::utf8ToLatin1(kept), kept);
    }
}

TEST_F(ServerConnection, RunsStatementsWithTypedValues)
{
    EXPECT_EQ(c->provider(), DbProvider::PostgreSQL);
    EXPECT_EQ(c->execute("INSERT INTO T (Id, Name, Amount) VALUES (?, ?, ?), (?, ?, ?)",
                         {Variant(1), Variant("one"), Variant(1.5), Variant(2), Variant::null(), Variant()}),
              2);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T"), Variant(2));
    EXPECT_EQ(c->scalar("SELECT Amount FROM T WHERE Id = ?", {Variant(1)}), Variant(1.5));
    EXPECT_TRUE(c->scalar("SELECT Name FROM T WHERE Id = ?", {Variant(2)}).isNull());
    EXPECT_TRUE(c->scalar("SELECT Name FROM T WHERE Id = 99").isEmpty());
    EXPECT_EQ(c->scalar("SELECT Id = 1 FROM T WHERE Id = 1"), Variant(true));
    EXPECT_EQ(c->execute("UPDATE T SET Name = 'x'"), 2);

    SqlStatement insert(*c, "INSERT INTO T (Id, Name) VALUES (?, ?)", {Variant(3), Variant("three")});
    insert.step();
    insert.rebind({Variant(4), Variant("four")});
    insert.step();
    EXPECT_EQ(c->scalar("SELECT MAX(Id) FROM T"), Variant(4));
    EXPECT_EQ(errorOf([&] { SqlStatement(*c, "SELECT ?", {}); }), dberr::BadArguments);

    EXPECT_EQ(c->tableName("t"), "t");
    EXPECT_EQ(c->columnName("T", "NAME"), "name");
    EXPECT_FALSE(c->tableName("nothing"));
    EXPECT_EQ(c->tableNames(), std::vector<std::string>{"t"});
}

TEST_F(ServerConnection, ErrorsCarryTheNumbersCallersTestFor)
{
    c->execute("INSERT INTO T (Id) VALUES (1)");
    EXPECT_EQ(errorOf([&] { c->execute("INSERT INTO T (Id) VALUES (1)"); }), dberr::IntegrityViolation);
    EXPECT_EQ(errorOf([&] { c->execute("SELEC 1"); }), dberr::CommandError);
    EXPECT_EQ(errorOf([&] { c->execute("SELECT * FROM Missing"); }), dberr::CommandError);

    auto bad = Connection::create();
    bad->setConnectionTimeout(2);
    EXPECT_EQ(errorOf([&] { bad->open(ServerDatabase::connectionStringFor("no_such_database"), "", ""); }),
              dberr::ProviderFailure);
    EXPECT_FALSE(bad->isOpen());
}

TEST_F(ServerConnection, TransactionsNestAndRollBack)
{
    {
        Transaction outer(*c);
        c->execute("INSERT INTO T (Id) VALUES (1)");
        {
            Transaction inner(*c);
            c->execute("INSERT INTO T (Id) VALUES (2)");
        }   // rolled back
        EXPECT_EQ(c->transactionLevel(), 1);
        // A failed statement inside a savepoint leaves the outer work usable.
        EXPECT_NE(errorOf([&] {
                      Transaction inner(*c);
                      c->execute("INSERT INTO T (Id) VALUES (1)");
                  }),
                  0);
        c->execute("INSERT INTO T (Id) VALUES (3)");
        outer.commit();
    }
    EXPECT_EQ(c->scalar("SELECT string_agg(Id::text, ',' ORDER BY Id) FROM T"), Variant("1,3"));
    {
        Transaction t(*c);
        c->execute("DELETE FROM T");
    }
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T"), Variant(2));
}

TEST_F(ServerConnection, Latin1TextsAreHeldAsUtf8)
{
    const std::string name = "Ren\xe9 M\xfcller \xbd";
    c->execute("INSERT INTO T (Id, Name) VALUES (1, ?)", {Variant(name)});
    EXPECT_EQ(c->scalar("SELECT Name FROM T"), Variant(name));
    EXPECT_EQ(c->scalar("SELECT length(Name) FROM T"), Variant(static_cast<int32_t>(name.size())));
    EXPECT_EQ(c->scalar("SELECT encode(convert_to(Name, 'UTF8'), 'hex') FROM T"),
              Variant("52656ec3a9204dc3bc6c6c657220c2bd"));
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T WHERE Name = ?", {Variant(name)}), Variant(1));
}

TEST_F(ServerConnection, RowLockHeldElsewhereIsTheRetryableLockError)
{
    c->execute("INSERT INTO T (Id, Name) VALUES (1, 'a')");
    auto other = open();
    Transaction holding(*other);
    other->execute("UPDATE T SET Name = 'b' WHERE Id = 1");

    c->setLockWaitMilliseconds(50);
    EXPECT_EQ(errorOf([&] { c->execute("UPDATE T SET Name = 'c' WHERE Id = 1"); }), dberr::Locked);
    EXPECT_EQ(c->transactionLevel(), 0);
    holding.commit();
    EXPECT_EQ(c->execute("UPDATE T SET Name = 'c' WHERE Id = 1"), 1);
}

// Ends the server's session of `conn`, as a restart of the server does to
// every session (the same signal, the same farewell, the socket closed).
void endSession(Connection& admin, Connection& conn)
{
    const Variant pid = conn.scalar("SELECT pg_backend_pid()");
    admin.scalar("SELECT pg_terminate_backend(?, 5000)", {pid});
}

TEST_F(ServerConnection, LostInsideATransactionItsWorkFailsUntilRolledBackAndNothingOfItStays)
{
    auto admin = open();
    {
        Transaction t(*c);
        c->execute("INSERT INTO T (Id) VALUES (1)");
        endSession(*admin, *c);
        const std::string text = describe([&] { c->execute("INSERT INTO T (Id) VALUES (2)"); });
        EXPECT_THAT(text, ::testing::StartsWith("The connection to the database server was lost; the work in "
                                                "progress was not saved. Start Quarnel again once the server can "
                                                "be reached: the work is then completed or undone. ("));
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line in a box: " << text;
        EXPECT_THAT(causeOf([&] { c->execute("INSERT INTO T (Id) VALUES (2)"); }),
                    ::testing::StartsWith("The connection to the database server was lost: "));
        // The rest of the cut work fails too: none of it runs on another session.
        EXPECT_EQ(c->transactionLevel(), 1);
        EXPECT_EQ(errorOf([&] { c->execute("INSERT INTO T (Id) VALUES (3)"); }), dberr::ProviderFailure);
        EXPECT_EQ(errorOf([&] { t.commit(); }), dberr::ProviderFailure);
    }
    EXPECT_EQ(c->transactionLevel(), 0);
    EXPECT_EQ(admin->scalar("SELECT COUNT(*) FROM T"), Variant(0));
    // Rolled back, the connection is made again for the next work.
    c->execute("INSERT INTO T (Id) VALUES (4)");
    EXPECT_EQ(admin->scalar("SELECT string_agg(Id::text, ',') FROM T"), Variant("4"));
}

// A server restarted while a workstation is idle: its next statement, of
// whatever kind, runs on a new session without a word; while the server
// cannot be reached, the failure says that nothing was in progress.
TEST_F(ServerConnection, ASessionEndedWhileIdleIsMadeAgainForTheNextStatement)
{
    auto admin = open();
    c->setLockWaitMilliseconds(50);
    const std::vector<std::pair<const char*, std::function<void()>>> next = {
        {"a query", [&] { EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T"), Variant(0)); }},
        {"a write", [&] { EXPECT_EQ(c->execute("INSERT INTO T (Id) VALUES (1)"), 1); }},
        {"a transaction", [&] {
             Transaction t(*c);
             c->execute("UPDATE T SET Name = 'x' WHERE Id = 1");
             t.commit();
         }},
        {"a cut socket", [&] {
             cutServerConnection(*c);
             EXPECT_EQ(c->scalar("SELECT Name FROM T WHERE Id = 1"), Variant("x"));
         }},
    };
    for (const auto& [what, statement] : next) {
        SCOPED_TRACE(what);
        const Variant before = c->scalar("SELECT pg_backend_pid()");
        endSession(*admin, *c);
        statement();
        EXPECT_NE(c->scalar("SELECT pg_backend_pid()"), before);
    }
    // The session's settings came with it: a lock held elsewhere is still
    // met at once.
    Transaction holding(*admin);
    admin->execute("UPDATE T SET Name = 'y' WHERE Id = 1");
    endSession(*open(), *c);
    EXPECT_EQ(errorOf([&] { c->execute("UPDATE T SET Name = 'z' WHERE Id = 1"); }), dberr::Locked);
    holding.commit();

    // The server stays out of reach: nothing was in progress, and it says so.
    auto server = Connection::create();
    server->open(ServerDatabase::connectionStringFor("postgres"), "", "");
    server->execute("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS false");
    endSession(*admin, *c);
    const std::string text = describe([&] { c->scalar("SELECT COUNT(*) FROM T"); });
    EXPECT_THAT(text, ::testing::StartsWith("The database server cannot be reached: the connection to it ended while "
                                            "nothing was in progress, so nothing was lost"));
    EXPECT_THAT(text, HasSubstr("is not currently accepting connections"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("not saved")));
    // Its cause alone, for a command cut part-way: no verdict on the work.
    const std::string cause = causeOf([&] { c->scalar("SELECT COUNT(*) FROM T"); });
    EXPECT_THAT(cause, ::testing::StartsWith("The connection to the database server ended, and it could not be made "
                                             "again: Could not connect to the database server ("));
    EXPECT_THAT(cause, ::testing::EndsWith("is not currently accepting connections."));
    // Once it can be reached, the same connection goes on.
    server->execute("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS true");
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T"), Variant(1));
}

// Opened again while the server refuses new sessions, a connection keeps
// the session it had: its next statement once the server is back makes a
// new one, where a closed connection would refuse every statement.
TEST_F(ServerConnection, AReopenThatFailsLeavesTheConnectionToBeMadeAgain)
{
    auto admin = open();
    auto server = Connection::create();
    server->open(ServerDatabase::connectionStringFor("postgres"), "", "");
    const Variant first = c->scalar("SELECT pg_backend_pid()");
    c->reopen();
    const Variant second = c->scalar("SELECT pg_backend_pid()");
    EXPECT_NE(second, first);

    server->execute("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS false");
    EXPECT_THROW(c->reopen(), ComError);
    EXPECT_TRUE(c->isOpen());
    // The session it kept still serves.
    EXPECT_EQ(c->scalar("SELECT pg_backend_pid()"), second);
    // Ended by the server while it is away, then back: the next statement
    // runs on a new session.
    endSession(*admin, *c);
    EXPECT_THROW(c->reopen(), ComError);
    EXPECT_TRUE(c->isOpen());
    server->execute("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS true");
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T"), Variant(0));
}

TEST(ServerMessages, LibpqLinesBecomeOneLineOfSentences)
{
    const std::pair<const char*, const char*> cases[] = {
        {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: No such file or directory\n"
         "\tIs the server running locally and accepting connections on that socket?\n",
         "connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: No such file or directory. Is the server "
         "running locally and accepting connections on that socket?"},
        {"FATAL:  terminating connection due to administrator command\nserver closed the connection unexpectedly\n"
         "\tThis probably means the server terminated abnormally\n\tbefore or while processing the request.\n",
         "FATAL: terminating connection due to administrator command; server closed the connection unexpectedly. "
         "This probably means the server terminated abnormally before or while processing the request."},
        {"could not receive data from server: Connection reset by peer\n", "could not receive data from server: "
                                                                            "Connection reset by peer"},
        {"first.\nsecond\n", "first. second"},
    };
    for (const auto& [libpq, shown] : cases)
        EXPECT_EQ(pg::oneLine(libpq), shown);
}

// A socket folder as Host on a server whose pg_hba.conf has Debian's
// "local all all peer": what to change, in the server's or the string's.
TEST(ServerMessages, PeerAuthenticationOnASocketFolderSaysHowToLetTheRoleIn)
{
    pg::ConnectAttempt a;
    a.host = "/var/run/postgresql";
    a.port = "5432";
    a.database = "quarnel_tracking";
    a.user = "quarnel";
    a.message = "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL: Peer "
                "authentication failed for user \"quarnel\"";
    const std::string text = pg::connectFailureText(a);
    EXPECT_THAT(text, ::testing::StartsWith("Could not connect to the database server (host /var/run/postgresql, "
                                            "port 5432, database quarnel_tracking, user quarnel): "));
    EXPECT_THAT(text, HasSubstr("Connect over TCP instead (Host=localhost)"));
    EXPECT_THAT(text, HasSubstr("the line \"local quarnel_tracking quarnel scram-sha-256\""));
}

// A server whose pg_hba.conf has no line for the role, the database and
// the workstation's address: the line it needs (hostssl when TLS was
// asked for), and the keys that may have named the wrong ones.
TEST(ServerMessages, APgHbaRefusalGivesTheLineTheServerLacks)
{
    const struct {
        const char* refusal;
        const char* says;
    } cases[] = {
        {"connection to server at \"192.0.2.5\", port 5432 failed: FATAL: no pg_hba.conf entry for host "
         "\"192.0.2.7\", user \"registrar\", database \"quarnel_tracking\", SSL encryption",
         "add the line \"hostssl quarnel_tracking registrar 192.0.2.7/32 scram-sha-256\" (or the workstations' "
         "network in place of the address) to pg_hba.conf and reload the server (sudo systemctl reload "
         "postgresql)"},
        {"connection to server at \"fd00::5\", port 5432 failed: FATAL: no pg_hba.conf entry for host "
         "\"fd00::7\", user \"registrar\", database \"quarnel_tracking\", SSL encryption; connection to server "
         "at \"fd00::5\", port 5432 failed: FATAL: no pg_hba.conf entry for host \"fd00::7\", user "
         "\"registrar\", database \"quarnel_tracking\", no encryption",
         "\"hostssl quarnel_tracking registrar fd00::7/128 scram-sha-256\""},
        {"connection to server at \"192.0.2.5\", port 5432 failed: FATAL: no pg_hba.conf entry for host "
         "\"192.0.2.7\", user \"registrar\", database \"quarnel_tracking\", no encryption",
         "without encryption. Ask for TLS in the connection string (SSL Mode=verify-full;SSL Root Cert=<a copy "
         "of the server's certificate>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        pg::ConnectAttempt a;
        a.host = "server-name";
        a.port = "5432";
        a.database = "quarnel_tracking";
        a.user = "registrar";
        a.message = c.refusal;
        const std::string text = pg::connectFailureText(a);
        EXPECT_THAT(text, HasSubstr(c.says));
        EXPECT_THAT(text, HasSubstr("or, when quarnel_tracking or registrar is not the one meant, correct the "
                                    "Database or User ID key of the connection string."));
    }
}

// A role of the test server that logs in with its password (the server
// asks the roles of the group quarnel_password for one), and the password
// file libpq reads for the test (PGPASSFILE), put back afterwards.
class PasswordLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        role = "qt_pw_" + std::to_string(::getpid());
        admin = Connection::create();
        admin->open(ServerDatabase::connectionStringFor("postgres"), "", "");
        admin->execute("SET client_min_messages = warning");
        admin->execute("DROP ROLE IF EXISTS " + role);   // one a killed run left
        admin->execute("CREATE ROLE " + role + " LOGIN PASSWORD '" + kPassword + "' IN ROLE quarnel_password");
        if (const char* before = std::getenv("PGPASSFILE"))
            previous = before;
        ::setenv("PGPASSFILE", passFile().c_str(), 1);
    }
    void TearDown() override
    {
        if (previous)
            ::setenv("PGPASSFILE", previous->c_str(), 1);
        else
            ::unsetenv("PGPASSFILE");
        admin->execute("DROP ROLE IF EXISTS " + role);
    }
    std::string passFile() const { return (tmp / "pgpass").string(); }
    std::string connectionString(const std::string& database) const
    {
        return "Provider=PostgreSQL;Host=\"" + testServerSocketDir() + "\";Database=" + database + ";User ID=" + role;
    }
    // The description of the failed connection ("" when it connected).
    std::string failure(const std::string& database)
    {
        auto conn = Connection::create();
        const std::string text = describe([&] { conn->open(connectionString(database), "", ""); });
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
        return text;
    }

    static constexpr const char* kPassword = "Pw-of-the-test-7";
    std::string role;
    std::shared_ptr<Connection> admin;
    ServerDatabase db;
    TempDir tmp;
    std::optional<std::string> previous;
};

TEST_F(PasswordLogin, AFailedLoginNamesThePasswordFileAndWhatWasTried)
{
    const std::string host = testServerSocketDir();
    const std::string tried = "(host " + host + ", port 5432, database " + db.name() + ", user " + role + ")";
    const std::string line = host + ":5432:" + db.name() + ":" + role + ":";
    struct Case {
        const char* what;
        std::string file;   // the password file's text; none: no file
        bool othersRead;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"no file", "", false, {"the password file " + passFile() + " (named by PGPASSFILE) does not exist",
                                  "Write it with the line " + line + "the-password", "chmod 0600 " + passFile()}},
        {"a line for another host", "localhost:5432:" + db.name() + ":" + role + ":" + kPassword + "\n", false,
         {"holds no line for host " + host, "Add the line " + host + ":5432:" + db.name() + ":" + role +
          ":the-password", "exactly", "localhost and 127.0.0.1 are different hosts"}},
        {"a file others can read", line + kPassword + "\n", true, {"other accounts can read it: chmod 0600"}},
        {"a wrong password", line + "not-it\n", false, {"refused the password"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(passFile());
        if (!c.file.empty()) {
            writeFile(passFile(), c.file);
            std::filesystem::permissions(passFile(), c.othersRead ? std::filesystem::perms(0644)
                                                                  : std::filesystem::perms(0600));
        }
        const std::string text = failure(db.name());
        EXPECT_THAT(text, HasSubstr("Could not connect to the database server " + tried));
        EXPECT_THAT(text, HasSubstr("(named by PGPASSFILE)"));
        for (const std::string& s : c.said)
            EXPECT_THAT(text, HasSubstr(s));
    }

    // A wrong database name finds no line either, and says which it tried.
    writeFile(passFile(), line + kPassword + "\n");
    std::filesystem::permissions(passFile(), std::filesystem::perms(0600));
    EXPECT_THAT(failure("no_such_db"), HasSubstr("holds no line for host " + host + ", port 5432, database "
                                                 "no_such_db, user " + role));
    // The line is right and the Database key misspelt: the key is named,
    // with the database the file has a line for.
    EXPECT_THAT(failure(db.name() + "_misspelt"),
                HasSubstr("or, when " + db.name() + "_misspelt is not the database meant, correct the Database key of "
                          "the connection string (the file has a line for the database " + db.name() +
                          " of that host and user)."));
    EXPECT_EQ(failure(db.name()), "");   // the line that matches logs in

    // A line for every database gives the password for a misspelt name too:
    // the server takes it, then finds no such database. The name is wrong,
    // not the password.
    writeFile(passFile(), host + ":5432:*:" + role + ":" + kPassword + "\n");
    const std::string misspelt = failure(db.name() + "_misspelt");
    EXPECT_THAT(misspelt, HasSubstr("The server has no database " + db.name() + "_misspelt: check the Database key"));
    EXPECT_THAT(misspelt, ::testing::Not(HasSubstr("password")));
}

TEST_F(ServerConnection, RecordsetsReadAndWriteTableRowsByKey)
{
    c->execute("INSERT INTO T (Id, Name) VALUES (1, 'a'), (2, 'b')");
    auto rs = Recordset::create();
    rs->open("T", c, adOpenKeyset, adLockOptimistic, adCmdTable);
    EXPECT_EQ(rs->recordCount(), 2);
    ASSERT_TRUE(rs->find("id", Variant(2)));
    rs->setValue("Name", Variant("B"));
    rs->update();
    rs->addNew();
    rs->setValue("Id", Variant(3));
    rs->update();
    rs->moveFirst();
    ASSERT_TRUE(rs->find("Id", Variant(1)));
    rs->deleteCurrent();
    rs->close();
    EXPECT_EQ(c->scalar("SELECT string_agg(Id || ':' || COALESCE(Name, '-'), ',' ORDER BY Id) FROM T"),
              Variant("2:B,3:-"));

    auto query = Recordset::create();
    query->open("SELECT Id, Name FROM T WHERE Id = ?", c, adOpenStatic, adLockOptimistic, adCmdText, {Variant(2)});
    query->setValue("Name", Variant("bee"));
    query->update();
    EXPECT_EQ(c->scalar("SELECT Name FROM T WHERE Id = 2"), Variant("bee"));
}

} // namespace quarnel::test
