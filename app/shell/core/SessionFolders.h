#pragma once

#include <string>

namespace quarnel::shell {

// The installation's folders: the program folder, read at start-up, and
// the system folders InitDirs sets at login.
struct SessionFolders {
    // The program folder: the installation that holds Edits/, Mdbs/, the
    // pictures and the help. No trailing separator; a relative setting is
    // appended to it exactly as written.
    std::string gAppPath;

    std::string gInProcessAbstractsDir, gQuarnedAbstractsDir, gRawAbstractsDir, gReportsDir, gOptionsRawDir,
        gAcceptedBundleDir, gRejectedBundleDir, gRejectedAbsDir, gArchiveBundleDir;
    bool gDirsSet = false;
    // gReportsDir is the folder the registrar chose in this run (the edit
    // options), not the one Quarnel.ini names: one outside the installation
    // is then the registrar's own choice, taken as it is.
    bool gReportsDirChosen = false;
};

} // namespace quarnel::shell
