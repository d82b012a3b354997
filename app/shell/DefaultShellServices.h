#pragma once

#include "ComponentLibraries.h"
#include "ShellServices.h"

#include <memory>

namespace quarnel::shell {

// The program's services while it is built from the shell alone: the
// conversion library it links, the staging library it binds by name, the
// bundle engine; none of the editor's or intake's commands.
class DefaultShellServices : public ShellServices {
public:
    StagingLibrary& stagingLibrary() override { return staging_; }
    ConversionLibrary& conversionLibrary() override { return conversion_; }
    BundleEngineSetup& bundleEngine(AppSession& s) override;

private:
    std::unique_ptr<BundleEngineSetup> engineSetup_;
    BoundStagingLibrary staging_;
    MorvetLibrary conversion_;
};

} // namespace quarnel::shell
