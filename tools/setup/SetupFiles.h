#pragma once

#include <string_view>

// The files of setup/ that the tools need, compiled into them so that an
// installation can be made without the source checkout at hand.
namespace quarnel::setup::embedded {

// setup/naaccr10-fields.tsv: the one description of the version 10 record.
std::string_view naaccr10Fields();
// setup/control-schema.sql and setup/control-seed.sql: the control database.
std::string_view controlSchema();
std::string_view controlSeed();

} // namespace quarnel::setup::embedded
