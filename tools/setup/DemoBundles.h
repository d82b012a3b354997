#pragma once

#include "Installation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::setup {

// The demo bundles in the raw-bundle folder: one per layout version 6 to 10,
// made of the demo abstracts; version 7 comes zipped.
struct DemoBundle {
    char version;             // column 19: '6' to '9', 'A' for version 10
    std::string fileName;     // in the raw folder
    std::string memberName;   // inside the zip archive; empty when not zipped
    bool lineEnds;            // CR LF after every record
};
const std::vector<DemoBundle>& demoBundles();

inline const std::filesystem::path kRawFolder = "Raw";

// The demo abstracts in the record layout of `version` ('6' to '9' or 'A'):
// an older record carries every field that moves unchanged to version 10 in
// its old columns, and its version in column 19.
std::vector<std::string> demoBundleRecords(char version);

// The records of the demo bundle file of `version`: those of
// demoBundleRecords whose record type and version agree with the file's (a
// few demo abstracts carry a wrong record type or version on purpose, for the
// edits to find; a bundle file holding them would be refused as damaged).
std::vector<std::string> demoBundleFileRecords(char version);

void writeDemoBundles(const InstallPaths& paths);

} // namespace quarnel::setup
