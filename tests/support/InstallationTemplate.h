#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quarnel::test {

// Making an installation costs far more than copying one, and most tests
// start from the same one. copyOfTemplate() copies into `target` (which must
// not exist yet) the installation `make` writes into the folder it is given,
// made once per `key`:
//  - under ctest, once per test run: the templates live in the folder that
//    QUARNEL_TEST_TEMPLATES names, emptied by the run's first test, and test
//    processes running side by side take turns through a lock file;
//  - a test program run on its own makes its templates in a temporary folder
//    of its own.
// Quarnel.ini names some files by their full paths: the copy's name them in
// the copy. Every entry keeps the template's permission bits.
void copyOfTemplate(const std::string& key, const std::filesystem::path& target,
                    const std::function<void(const std::filesystem::path&)>& make);

// The template itself, made if need be; for reading only.
std::filesystem::path templateFolder(const std::string& key,
                                     const std::function<void(const std::filesystem::path&)>& make);

} // namespace quarnel::test
