#pragma once

#include "ComponentVersions.h"

// The staging and conversion libraries as the program reaches them, behind
// the calls start-up's version checks make (ComponentVersions.h).
namespace quarnel::shell {

// The staging library the program binds by name (csdllvb). A library that
// cannot be loaded raises ComError 53, a missing export 453, to the caller.
class BoundStagingLibrary : public StagingLibrary {
public:
    void CStage_VB_get_version(char* buffer) override;
};

// The conversion library this program is built with.
class MorvetLibrary : public ConversionLibrary {
public:
    void vexGet_Morvet_dll_info(char* info) override;
};

} // namespace quarnel::shell
