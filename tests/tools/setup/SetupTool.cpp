#include "SetupTool.h"

#include "TempDir.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace quarnel::test {

std::pair<int, std::string> runShell(const std::string& command)
{
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return {-1, ""};
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::pair<int, std::string> runSetupTool(const std::string& args)
{
    const std::filesystem::path tool = binaryDir() / "tools" / "quarnel-setup";
    return runShell("'" + tool.string() + "' " + args);
}

} // namespace quarnel::test
