/*
 * Builds a complete installation on disk for the engine tests and connects an engine to it. For
 * SQLite, a template is made by running the setup tool and adding what it lacks, and the fixture
 * works on a copy; for PostgreSQL the tool runs for each fixture, against a server database of its
 * own. connect() then opens the four databases, reads the layout and hands all but the control
 * connection to a new engine. The record helpers write bundle files into the raw folder, and
 * takeIn() drives the engine through examination, registration and filing in that order.
 */
#include "BundleFixture.h"

#include "ConnectionRegistry.h"
#include "InstallationTemplate.h"
#include "ModGlobal.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace quarnel::test {

namespace fs = std::filesystem;

namespace {

// The stored edit failures of the edits database, as far as the release
// reads and writes them.
const char* kImportEditResult = R"(
CREATE TABLE ImportEditResult (
    AbsRefID INTEGER, RecordId TEXT, EditSet TEXT, EditName TEXT, ErrorMessage TEXT, ErrFieldNumber TEXT,
    ErrorField TEXT, OldValue TEXT, NewValue TEXT, Fix INTEGER DEFAULT 0, status INTEGER DEFAULT 0,
    OriginalError INTEGER DEFAULT 0, RepHosp TEXT, Disposition TEXT, errornumber INTEGER, project TEXT);
)";

// Opens read-only so that asking does not create the file. A database that cannot be opened counts
// as lacking the table, and the caller then runs the script that makes it.
bool hasTable(const fs::path& database, const std::string& table)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it has to be closed here
        // too.
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    // If the prepare failed, st is still null and the step returns an error code, so the answer is
    // false.
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return found;
}

// Runs quarnel-setup into `dir`. A tool that asks for passwords is given
// generated ones (the tests log no one in).
void makeInstallation(const fs::path& dir, const std::string& trackingServer = {})
{
    std::string tool = "\"" + (binaryDir() / "tools" / "quarnel-setup").string() + "\" \"" + dir.string() + "\"";
    if (!trackingServer.empty()) {
        // Single quotes keep the shell from splitting or expanding the connection string.
        tool += " --tracking-server '" + trackingServer + "'";
        if (std::system((tool + " --generate-passwords > /dev/null").c_str()) != 0)
            throw std::runtime_error("quarnel-setup failed to write the tracking database on the server");
        return;
    }
    // The error output is hidden here because a failure only leads to the plain run below, whose
    // errors are shown.
    if (std::system((tool + " --generate-passwords > /dev/null 2>&1").c_str()) == 0)
        return;
    if (std::system((tool + " > /dev/null").c_str()) != 0)
        throw std::runtime_error("quarnel-setup failed");
}

} // namespace

void runSqlScript(const fs::path& database, const std::string& script)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + database.string());
    char* error = nullptr;
    // Execution stops at the first failing statement; what ran before it outside a transaction
    // stays done.
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases SQLite's own buffer.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot set up " + database.string() + ": " + message);
}

namespace {

// What the tool leaves for the tests to add: databases it does not yet
// carry, the user's in-process store (made from the schema file, as the
// program's login makes it) and the user's folders.
void completeInstallation(const fs::path& root, bool trackingOnServer)
{
    const fs::path trackingFile = root / "Mdbs/Tracking.mdb";
    // With tracking on the server there is no file to complete; without the first test, hasTable
    // would say no and the script would create a stray Tracking.mdb.
    if (!trackingOnServer && !hasTable(trackingFile, "BundleID"))
        runSqlScript(trackingFile, readFile(sourceDir() / "setup/tracking-schema.sql") +
                                       readFile(sourceDir() / "setup/tracking-seed.sql"));
    if (!hasTable(root / "Mdbs/QuarnEdits.mdb", "ImportEditResult"))
        runSqlScript(root / "Mdbs/QuarnEdits.mdb", kImportEditResult);
    const fs::path inProcessFile = root / "InProcess/DEM/inproces.mdb";
    // SQLite creates a missing file but not its folder, so the folder comes first.
    fs::create_directories(inProcessFile.parent_path());
    runSqlScript(inProcessFile, readFile(sourceDir() / "setup/inprocess-schema.sql"));
    for (const char* f : {"Raw/temp", "Accepted", "Archive", "Released", "RejectedBundles", "RejectedAbstracts"})
        fs::create_directories(root / "Users/DEM" / f);
}

// The installation on SQLite files, made once and copied.
void makeTemplate(const fs::path& dir)
{
    makeInstallation(dir);
    completeInstallation(dir, false);
}

} // namespace

BundleInstallation::BundleInstallation(DbProvider tracking)
{
    if (tracking == DbProvider::PostgreSQL) {
        // The server database must exist before the tool runs, because the tool is given its
        // connection string.
        server_ = std::make_unique<ServerDatabase>();
        makeInstallation(root(), server_->connectionString());
        completeInstallation(root(), true);
    } else {
        copyOfTemplate("bundle", root(), makeTemplate);
    }
    connect();
}

BundleInstallation::~BundleInstallation()
{
    // The engine goes first, while the connections it was given are still open.
    engine_.reset();
    // Members are destroyed in reverse order of declaration, so server_ goes before track. Closing
    // here means this connection is no longer open by then.
    if (track && track->isOpen())
        track->close();
    // Without this the process-wide registry would carry the control connection of a deleted
    // installation into the next test.
    connectionRegistry() = ConnectionRegistry{};
}

void BundleInstallation::connect()
{
    auto open = [](const fs::path& file) {
        auto c = Connection::create();
        c->open(quarnel::connectionStringFor(file.string()), "", "");
        return c;
    };
    // The engine made below starts from a process state of its own only when
    // the one it replaces is gone.
    engine_.reset();
    control = open(root() / "Mdbs/Control.mdb");
    connectionRegistry() = ConnectionRegistry{};
    // The slot is filled before the layout is read below, where VexDataSets is given no connection
    // of its own.
    connectionRegistry().setSlot(ConnectionRegistry::Control, control);
    track = Connection::create();
    track->setLatin1Text(true);   // as the program opens it
    track->open(trackingConnectionString(), "", "");
    inProcess = open(inProcessFile());
    edits = open(root() / "Mdbs/QuarnEdits.mdb");
    VexDataSets sets;
    layout = sets.GetNAACCRLayout(-1, "ColumnStart");

    engine_ = std::make_unique<QuarnEngine>();
    QuarnEngine& e = *engine_;
    e.setTrackDB(track);
    e.setInProcessDB(inProcess);
    e.setEditDB(edits);
    e.setAccBunDir(folder("Accepted").string());
    e.setArchBunDir(folder("Archive").string());
    e.setInProcessDir(inProcessFile().parent_path().string());
    e.setRawAbsDir(folder("Raw").string());
    e.setQuarnedAbsDir(folder("Released").string());
    e.setRejAbsDir(folder("RejectedAbstracts").string());
    e.setRejBunDir(folder("RejectedBundles").string());
    // Must match the Users/DEM and InProcess/DEM folders made above.
    e.setUser("DEM");
    e.setcrlf(true);
    e.setRecordLayout(layout);
}

std::string BundleInstallation::trackingConnectionString() const
{
    return server_ ? server_->connectionString() : quarnel::connectionStringFor(trackingFile().string());
}

const std::vector<std::string>& BundleInstallation::records()
{
    // Read on the first call and shared by the later ones. If reading throws, the next call tries
    // again.
    static const std::vector<std::string> recs = [] {
        const std::string all = readFile(templateFolder("bundle", makeTemplate) / "Demo/demo-records-v10.txt");
        std::vector<std::string> out;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // An empty line stops here as well, since its length is 0.
            if (line.size() != 6694)
                throw std::runtime_error("a demo record is not 6694 characters long");
            out.push_back(line);
            // Steps past the newline; after a last line without one, end is all.size() and the
            // loop ends.
            at = end + 1;
        }
        return out;
    }();
    return recs;
}

fs::path BundleInstallation::writeBytes(const std::string& name, const std::string& bytes)
{
    const fs::path p = folder("Raw/temp") / name;
    writeFile(p, bytes);
    return p;
}

fs::path BundleInstallation::writeBundle(const std::string& name, const std::vector<std::string>& recs, bool crlf)
{
    std::string bytes;
    // The last record gets a line end too: three records make 3 * 6696 = 20088 bytes with line
    // ends and 20082 without.
    for (const std::string& r : recs)
        bytes += r + (crlf ? "\r\n" : "");
    return writeBytes(name, bytes);
}

std::shared_ptr<clsBundle> BundleInstallation::takeIn(const fs::path& bundle)
{
    std::shared_ptr<clsBundle> b = engine().CreateBundle(bundle.string());
    if (b->Status() != 0)
        throw std::runtime_error("the bundle was rejected: " + engine().FailureReason());
    b->setReceivedDate("12012026");
    b->setDoNotReleaseFlag(0);
    // Registration comes before filing because the accepted copy is named after the bundle id;
    // when it fails, the || skips the filing.
    if (!engine().RegisterBundle("DEM", "DEMO-HOSP-01", "a comment") || !engine().DisposeBundle("Selected"))
        throw std::runtime_error("the bundle could not be registered or filed");
    return b;
}

int64_t BundleInstallation::count(Connection& c, const std::string& sql, const std::vector<Variant>& params)
{
    // Reads the first value of whatever the query gives, a counter as well as a COUNT(*), and
    // narrows it to 32 bits.
    return c.scalar(sql, params).toInt32();
}

} // namespace quarnel::test
