/*
 * Runs shell commands for the tests and hands back their exit status with everything they printed.
 * The setup tool and the administrators' commands both go through the same popen wrapper, and a
 * separate parser picks commands out of printed advice.
 */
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
    // Reading to end of file comes first, so a child with much output cannot block on a full pipe
    // while pclose waits.
    const int status = ::pclose(p);
    // A child ended by a signal has no exit code and gives -1, as a failed popen does.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::pair<int, std::string> runSetupTool(const std::string& args)
{
    const std::filesystem::path tool = binaryDir() / "tools" / "quarnel-setup";
    return runShell("'" + tool.string() + "' " + args);
}

std::pair<int, std::string> runAdministrators(const std::string& command)
{
    static const TempDir shims;
    static const bool made = [] {
        writeFile(shims / "sudo", "#!/bin/sh\nexec env \"$@\"\n");
        std::filesystem::permissions(shims / "sudo", std::filesystem::perms(0755));
        return true;
    }();
    (void)made;
    std::string quoted;
    // The command sits inside single quotes, so it's becomes it'\''s: close, escaped quote,
    // reopen.
    for (const char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return runShell("PATH='" + shims.path().string() +
                    "':/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin sh -c '" + quoted + "'");
}

std::vector<std::string> commandsUnder(const std::string& said, const std::filesystem::path& found)
{
    std::vector<std::string> commands;
    bool under = false;
    for (size_t from = 0; from < said.size();) {
        size_t end = said.find('\n', from);
        if (end == std::string::npos)
            end = said.size();
        const std::string line = said.substr(from, end - from);
        if (line.rfind("    ", 0) == 0) {
            if (under)
                commands.push_back(line.substr(4));
        } else {
            // Any line not indented by four spaces, even a blank one, ends the block unless it is
            // a heading for found.
            under = line.rfind(found.string() + " (", 0) == 0;
        }
        from = end + 1;
    }
    return commands;
}

} // namespace quarnel::test
