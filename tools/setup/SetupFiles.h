#pragma once

#include <string_view>

// The files of setup/ that the installation steps need, compiled into them so that an
// installation can be made without the source checkout at hand.
namespace quarnel::setup::embedded {

// setup/control-schema.sql and setup/control-seed.sql: the control database.
std::string_view controlSchema();
std::string_view controlSeed();
// setup/edits-schema.sql and setup/edits-seed.sql: the edits database.
std::string_view editsSchema();
std::string_view editsSeed();
// setup/edits/demo-edits.txt: the description of the demo edits metafile.
std::string_view demoEdits();

} // namespace quarnel::setup::embedded
