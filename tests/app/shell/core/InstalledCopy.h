#pragma once

#include "ShellCoreFixtures.h"

#include "Installation.h"
#include "InstallationTemplate.h"

namespace quarnel::test {

// A complete installation made once by the installation tool's code, and a
// fresh copy of it for each test that changes it.
class InstalledCopy {
public:
    InstalledCopy()
    {
        copyOfTemplate("shellcore", dir(), [](const std::filesystem::path& at) {
            setup::InstallOptions options;
            options.adminPassword = "Adm1n";
            options.demoUserPassword = "dem0pw";
            setup::createInstallation(at, options);
        });
    }
    std::filesystem::path dir() const { return tmp_.path() / "quarnel"; }
    std::filesystem::path ini() const { return dir() / "Quarnel.ini"; }
    std::filesystem::path db(const std::string& name) const { return dir() / "Mdbs" / name; }

private:
    TempDir tmp_;
};

} // namespace quarnel::test
