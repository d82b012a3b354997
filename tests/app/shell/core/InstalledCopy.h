#pragma once

#include "ShellCoreFixtures.h"

#include "Installation.h"

namespace quarnel::test {

// A complete installation made once per test program by the installation
// tool, and a fresh copy of it for each test that changes it.
class InstalledCopy {
public:
    InstalledCopy()
    {
        std::filesystem::copy(pristine(), dir(), std::filesystem::copy_options::recursive);
        // Quarnel.ini names some files by their full paths: point them here.
        std::string ini = readFile(this->ini());
        const std::string from = pristine().string();
        for (size_t at = ini.find(from); at != std::string::npos; at = ini.find(from, at + 1))
            ini.replace(at, from.size(), dir().string());
        writeFile(this->ini(), ini);
    }
    std::filesystem::path dir() const { return tmp_.path() / "quarnel"; }
    std::filesystem::path ini() const { return dir() / "Quarnel.ini"; }
    std::filesystem::path db(const std::string& name) const { return dir() / "Mdbs" / name; }

private:
    static const std::filesystem::path& pristine()
    {
        static TempDir base;
        static const std::filesystem::path dir = [] {
            setup::InstallOptions options;
            options.adminPassword = "Adm1n";
            options.demoUserPassword = "dem0pw";
            setup::createInstallation(base.path() / "quarnel", options);
            return base.path() / "quarnel";
        }();
        return dir;
    }
    TempDir tmp_;
};

} // namespace quarnel::test
