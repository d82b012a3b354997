#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::test {

// A fresh folder under the system temp folder, removed with its contents
// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Folder of the source checkout (for fixtures under setup/ and tests/).
std::filesystem::path sourceDir();
// Folder of the build tree (for tools built alongside the tests).
std::filesystem::path binaryDir();

// Whole-file helpers for fixtures.
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);
// The section of the checkout's README.md under the heading that begins
// with `heading` ("## ..."), up to the next heading of its level; empty
// when there is none.
std::string readmeSection(const std::string& heading);
// The commands of a README section's code blocks (the lines indented as a
// list item's code), a line ending in "\" or "|" joined with the next, runs
// of blanks made one.
std::vector<std::string> readmeCommands(const std::string& section);
// The names of the entries of a folder, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// Runs `body` in a child process in which no file may grow beyond `limit`
// bytes: a write past it fails with EFBIG (SIGXFSZ is ignored), as on a full
// disk. Answers the child's exit status (body's result), -1 when it did not
// exit normally. The test's own process keeps its limits.
int runWithFileSizeLimit(std::uint64_t limit, const std::function<int()>& body);

} // namespace quarnel::test
