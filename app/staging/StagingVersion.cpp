#include "StagingVersion.h"

#include "StagingLibrary.h"

#include <array>

namespace quarnel::staging {

std::string GetStagingVersion()
{
    std::array<char, kStagingVersionBuffer + 1> buffer{};   // one NUL beyond the capacity given
    cstage().CStage_VB_get_version(buffer.data(), static_cast<int32_t>(kStagingVersionBuffer));
    return std::string(buffer.data());
}

} // namespace quarnel::staging
