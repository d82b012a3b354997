#pragma once

#include "Installation.h"

#include <filesystem>
#include <string>

namespace quarnel::setup {

// The files of an installation's edits, relative to its folder. The
// metafile's own name comes from NAACCRParameters in the control database.
inline const std::filesystem::path kEditsFolder = "Edits";
inline const std::filesystem::path kDemoRecords = "Demo/demo-records-v10.txt";
inline const std::filesystem::path kDemoExpectations = "Demo/demo-records-v10-expected.txt";

// The names the current NAACCRParameters row gives the edits: the metafile
// file and its two record layouts.
struct EditsParameters {
    std::string metafileName;
    std::string exchangeLayout;
    std::string globalLayout;
};

// Reads them from a control database. The metafile name must be a plain
// file name: it is joined to the Edits folder.
EditsParameters readEditsParameters(const std::filesystem::path& controlDb);

// Compiles the demo edits into the metafile that NAACCRParameters names, in
// the Edits folder of the installation being made. The description must
// carry the exchange and global-values layouts under the names
// NAACCRParameters gives, since the program binds them by those names.
void writeDemoEditsMetafile(const InstallPaths& paths);

// Writes the demo version 10 records and the list of what each should fail.
void writeDemoRecords(const InstallPaths& paths);

} // namespace quarnel::setup
