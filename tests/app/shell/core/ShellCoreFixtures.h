/*
 * Makes SQLite databases for tests straight through the SQLite C API and reads schema scripts from
 * setup/; a failed open or script ends in a std::runtime_error that names the file.
 */
#pragma once

#include "TempDir.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quarnel::test {

// A new SQLite file holding `sql`.
inline void makeDatabase(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot create " + file.string());
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The text is copied before sqlite3_free releases it, and the handle is closed before the
    // throw below, so a failing script leaks neither.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot fill " + file.string() + ": " + msg);
}

// A schema file of setup/.
inline std::string setupFile(const std::string& name) { return readFile(sourceDir() / "setup" / name); }

} // namespace quarnel::test
