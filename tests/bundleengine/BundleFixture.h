#pragma once

#include "Connection.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "QuarnEngine.h"
#include "ServerDatabase.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::test {

// An installation made by quarnel-setup, with the user's folders and
// in-process store, and an engine set up on it as the program sets it up.
// Databases the installation does not yet carry are made from the schema
// files of setup/. With DbProvider::PostgreSQL the tracking database is a
// fresh database on the test run's server, written by quarnel-setup.
class BundleInstallation {
public:
    explicit BundleInstallation(DbProvider tracking = DbProvider::SQLite);
    ~BundleInstallation();

    // Opens the connections and the layout and hands them to a new engine
    // (after fork() each process calls it for its own connections).
    void connect();

    std::filesystem::path root() const { return dir_.path() / "install"; }
    std::filesystem::path trackingFile() const { return root() / "Mdbs/Tracking.mdb"; }
    // The tracking database's connection string (the file's, or the server database's).
    std::string trackingConnectionString() const;
    bool onServer() const { return server_ != nullptr; }
    std::filesystem::path inProcessFile() const { return root() / "InProcess/DEM/inproces.mdb"; }
    std::filesystem::path folder(const std::string& name) const { return root() / "Users/DEM" / name; }

    // Demo version 10 records (type A, 6694 characters, no line end).
    static const std::vector<std::string>& records();
    // A bundle file in the raw folder's "temp" folder, as the conversion writes it.
    std::filesystem::path writeBundle(const std::string& name, const std::vector<std::string>& records, bool crlf);
    std::filesystem::path writeBytes(const std::string& name, const std::string& bytes);

    // Examines, registers and files a bundle the way the program takes one in.
    std::shared_ptr<clsBundle> takeIn(const std::filesystem::path& bundle);

    int64_t count(Connection& c, const std::string& sql, const std::vector<Variant>& params = {});

    QuarnEngine& engine() { return *engine_; }
    std::shared_ptr<Connection> track;
    std::shared_ptr<Connection> inProcess;
    std::shared_ptr<Connection> edits;
    std::shared_ptr<Connection> control;
    std::shared_ptr<NAACCRLayout> layout;

private:
    std::unique_ptr<ServerDatabase> server_;
    TempDir dir_;
    std::unique_ptr<QuarnEngine> engine_;
};

// Runs a script of SQL statements on a database file.
void runSqlScript(const std::filesystem::path& database, const std::string& script);

} // namespace quarnel::test
