#pragma once

#include "Connection.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quarnel::test {

// Creates a database file (the connection under test never creates one)
// and runs the given statements in it.
void createDatabase(const std::filesystem::path& file, const std::string& sql);
std::string connectionString(const std::filesystem::path& file);
std::shared_ptr<Connection> openDatabase(const std::filesystem::path& file, int32_t commandTimeout = 30);

} // namespace quarnel::test
