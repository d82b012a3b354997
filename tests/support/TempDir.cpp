/*
 * Gives tests their files and folders: temporary folders that remove themselves, the source and
 * build folders, whole-file reading and writing, and the commands quoted in the README. The two
 * folders come from the environment when it names them, else from defaults compiled in.
 * readmeSection cuts a section out of the README, and readmeCommands turns such a section into
 * single command lines. One helper forks, so that a file size limit binds the child alone.
 */
#include "TempDir.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarnel::test {

TempDir::TempDir()
{
    // mkdtemp writes the name it chose over the six X's, so it needs the string's own buffer.
    std::string templ = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure without throwing, as a destructor must.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

static std::filesystem::path envPath(const char* name, const char* fallback)
{
    // A variable set to "" counts as unset.
    const char* v = std::getenv(name);
    return v && *v ? std::filesystem::path(v) : std::filesystem::path(fallback);
}

std::filesystem::path sourceDir() { return envPath("QUARNEL_SOURCE_DIR", QUARNEL_SOURCE_DIR_DEFAULT); }
std::filesystem::path binaryDir() { return envPath("QUARNEL_BINARY_DIR", QUARNEL_BINARY_DIR_DEFAULT); }

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string readmeSection(const std::string& heading)
{
    const std::string readme = readFile(sourceDir() / "README.md");
    // The newline before the heading keeps a mention in mid-line from matching.
    const size_t begin = readme.find("\n" + heading);
    if (begin == std::string::npos)
        return {};
    // For "## Build" this looks for "\n## ", so a "### " heading stays inside the section.
    // Starting at begin + 1 keeps the heading from finding itself.
    const size_t end = readme.find("\n" + heading.substr(0, heading.find(' ') + 1), begin + 1);
    return readme.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

std::vector<std::string> readmeCommands(const std::string& section)
{
    std::vector<std::string> commands;
    std::istringstream in(section);
    std::string line, pending;
    while (std::getline(in, line)) {
        if (line.rfind("       ", 0) != 0 || line.find_first_not_of(' ') == std::string::npos)
            continue;
        std::string text = line.substr(line.find_first_not_of(' '));
        pending += (pending.empty() ? "" : " ") + text;
        // A backslash is dropped, a pipe stays as part of the command. "make \" and "all" join as
        // "make  all", and the run of blanks is made one below.
        if (!text.empty() && (text.back() == '\\' || text.back() == '|')) {
            if (text.back() == '\\')
                pending.pop_back();
            continue;
        }
        while (pending.find("  ") != std::string::npos)
            pending.replace(pending.find("  "), 2, " ");
        commands.push_back(pending);
        pending.clear();
    }
    return commands;
}

void writeFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int runWithFileSizeLimit(std::uint64_t limit, const std::function<int()>& body)
{
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied stream buffers.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit bound {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // 100 means the limit could not be set, 101 that `body` threw; `body` should return
        // neither.
        int rc = 100;
        if (::setrlimit(RLIMIT_FSIZE, &bound) == 0) {
            try {
                rc = body();
            } catch (...) {
                rc = 101;
            }
        }
        ::_exit(rc);
    }
    int status = 0;
    // Waits again when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // An exit status keeps only the low eight bits of body's result: 256 would read as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace quarnel::test
