/*
 * Hands start-up's two version calls on to the real libraries, fitting the staging version text
 * into the caller's fixed buffer.
 */
#include "ComponentLibraries.h"

#include "Morvet.h"
#include "StagingVersion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quarnel::shell {

void BoundStagingLibrary::CStage_VB_get_version(char* buffer)
{
    const std::string version = staging::GetStagingVersion();
    std::memset(buffer, 0, kVersionBufferSize);
    std::memcpy(buffer, version.data(), std::min<size_t>(version.size(), kVersionBufferSize));
}

// The leading :: picks the library's global function; without it the method would call itself.
void MorvetLibrary::vexGet_Morvet_dll_info(char* info) { ::vexGet_Morvet_dll_info(info); }

} // namespace quarnel::shell
