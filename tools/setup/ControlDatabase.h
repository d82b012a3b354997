#pragma once

#include "FieldDescription.h"

#include <filesystem>
#include <string>

namespace quarnel::setup {

// Creates the control database in a new file: its schema, its seed rows and
// the rows of the version 10 control table, made from the field description.
// The description must fit the record lengths the seed gives version 10.
// Everything is written in one transaction; on failure the file is removed
// and std::runtime_error says why.
void createControlDatabase(const std::filesystem::path& file, const FieldDescription& description);

// Creates an SQLite database with the given schema (empty text: no tables).
void createDatabase(const std::filesystem::path& file, const std::string& schema);

} // namespace quarnel::setup
