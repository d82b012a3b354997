#pragma once

#include <filesystem>
#include <string>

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

} // namespace quarnel::test
