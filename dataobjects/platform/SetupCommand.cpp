/*
 * Builds the command lines that messages give an administrator for the set-up tool. The three
 * command builders share setupTool for the program's path and shellCommand for the quoting, so a
 * path with blanks stays one word.
 */
#include "SetupCommand.h"

#include "ShellText.h"

#include <unistd.h>

#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

std::string setupTool()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "quarnel-setup";
    // The tool is looked for before the stop test, so the build folder itself is searched too.
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const fs::path tool = folder / "tools" / "quarnel-setup";
        if (fs::is_regular_file(tool, ec) && ::access(tool.c_str(), X_OK) == 0)
            return tool.string();
        // The root is its own parent, so without the root test the climb would never end.
        if (fs::exists(folder / "CMakeCache.txt", ec) || folder == folder.root_path())
            break;
    }
    return "quarnel-setup";
}

std::string upgradeInstallationCommand(const fs::path& installation)
{
    return shellCommand({"sudo", setupTool(), "--upgrade-installation", installation.string()});
}

std::string putBackCommand(const fs::path& installation, const fs::path& folder)
{
    return shellCommand(
        {"sudo", setupTool(), "--upgrade-installation", installation.string(), "--put-back", folder.string()});
}

std::string newStoreCommand(const fs::path& installation, const std::string& userId)
{
    return shellCommand(
        {"sudo", setupTool(), "--upgrade-installation", installation.string(), "--new-store", userId});
}

} // namespace quarnel
