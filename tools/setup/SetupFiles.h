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
// setup/codevalues-schema.sql and setup/codevalues-seed.sql: the code tables.
std::string_view codevaluesSchema();
std::string_view codevaluesSeed();
// setup/tracking-schema.sql, setup/tracking-seed.sql: the tracking database.
std::string_view trackingSchema();
std::string_view trackingSeed();
// setup/help/Quarnel.html: the program's help document.
std::string_view helpDocument();
// setup/edits/demo-edits.txt: the description of the demo edits metafile.
std::string_view demoEdits();

} // namespace quarnel::setup::embedded
