#pragma once

#include "ShellServices.h"

namespace quarnel {

// The shell's own services: the configuration and connections of start-up,
// the component versions and the help viewer. The in-process status record
// and the bundle engine come from their own libraries; until they are linked
// in, the status record reads as "not held, text-editing mode 0" and no
// bundle engine is configured.
class DefaultShellServices : public ShellServices {
public:
    void InitDbs(ShellSession& s) override;
    int16_t GetTextEditingOption(ShellSession& s) override;
    bool GetAbstractsStatus(ShellSession& s) override;
    std::string stagingVersion() override;
    std::string conversionVersion() override;
    void openDocument(const std::string& path) override;
};

// The version text of a library that writes a NUL-terminated text into a
// caller's buffer: one buffer, large enough for every caller, cut at the
// first NUL and to `keep` characters.
std::string libraryVersionText(void (*fill)(char* buffer), size_t keep);

} // namespace quarnel
