#pragma once

#include <filesystem>
#include <ostream>

namespace quarnel::setup {

// Loads the record layout from the control database that the installation's
// Quarnel.ini names, as the program does at start-up (newest version, fields
// in column order), and prints what it holds: version, record lengths by
// record type, number of fields, the text fields. Failures raise ComError or
// std::runtime_error.
void printLayoutSummary(const std::filesystem::path& installDir, std::ostream& out);

} // namespace quarnel::setup
