#pragma once

#include "ComponentVersions.h"
#include "ShellServices.h"

namespace quarnel::shell {

// The program's services while it is built from the shell alone: the
// conversion library it links, the configured stand-in of the staging
// library, the desktop's document viewer for help; no bundle engine and no
// command of a later part.
class DefaultShellServices : public ShellServices {
public:
    StagingLibrary& stagingLibrary() override { return staging_; }
    ConversionLibrary& conversionLibrary() override { return conversion_; }
    void openDocument(const std::string& path) override;

private:
    ConfiguredStagingLibrary staging_;
    MorvetLibrary conversion_;
};

} // namespace quarnel::shell
