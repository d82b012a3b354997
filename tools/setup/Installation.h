#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel::setup {

// Where an installation is made. Steps write below `work` (a temporary
// folder beside the final one) but name files by `root`, the folder the
// installation will have once it is complete, because Quarnel.ini holds
// full paths.
struct InstallPaths {
    std::filesystem::path root;
    std::filesystem::path work;

    std::filesystem::path finalPath(const std::filesystem::path& relative) const { return root / relative; }
    std::filesystem::path workPath(const std::filesystem::path& relative) const { return work / relative; }
};

struct InstallStep {
    std::string what;
    std::function<void(const InstallPaths&)> run;
};

// The files of an installation, relative to its folder.
inline const std::filesystem::path kIniFile = "Quarnel.ini";
inline const std::filesystem::path kControlDb = "Mdbs/Control.mdb";
inline const std::filesystem::path kCatvalsDb = "Mdbs/Catvals.mdb";
inline const std::filesystem::path kEditsDb = "Mdbs/QuarnEdits.mdb";
inline const std::filesystem::path kTrackingDb = "Mdbs/Tracking.mdb";

// A request the tool refuses or cannot carry out; the message says why.
class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The steps that make an installation, in order.
const std::vector<InstallStep>& installSteps();

// Makes a complete installation in `dir`, which must be missing or an empty
// folder. The installation is built in a temporary folder beside `dir` and
// renamed into place when every step has succeeded, so `dir` either receives
// a whole installation or stays as it was. An existing installation or any
// other content of `dir` is refused, never overwritten.
void createInstallation(const std::filesystem::path& dir);

} // namespace quarnel::setup
