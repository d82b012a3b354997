// Binding the staging library and reading its version.

#include "ComError.h"
#include "StagingFixture.h"
#include "StagingLibrary.h"
#include "StagingVersion.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace quarnel::staging {
namespace {

TEST(StagingLibrary, TheBuiltLibraryIsFoundAndReportsItsVersion)
{
    setStagingLibrary("");
    EXPECT_EQ(GetStagingVersion(), "2.1.0");
    const CStageApi& api = cstage();
    EXPECT_EQ(api.CStage_VB_get_schema_number("C509", "8500"), 1);
}

// The number and description of the error `call` raises.
std::pair<int32_t, std::string> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ComError& e) {
        return {e.number(), e.description()};
    }
    return {0, "no error"};
}

TEST(StagingLibrary, AMissingLibraryOrExportIsANumberedError)
{
    setStagingLibrary("libno-such-staging-library.so");
    const auto missing = errorOf([] { GetStagingVersion(); });
    EXPECT_EQ(missing.first, 53);
    EXPECT_NE(missing.second.find("libno-such-staging-library.so"), std::string::npos) << missing.second;
    // A library that lacks the exports: the platform library itself.
    setStagingLibrary("libquarnel_platform.so");
    const auto lacking = errorOf([] { cstage(); });
    EXPECT_EQ(lacking.first, 453);
    EXPECT_NE(lacking.second.find("CStage_VB_get_version"), std::string::npos) << lacking.second;
    setStagingLibrary("");
    EXPECT_NO_THROW(cstage());
}

TEST(StagingVersion, OneBufferServesEveryCallerAndAFullBufferIsTakenWhole)
{
    test::ScriptedLibrary lib;
    // Longer than any buffer a caller used to pass.
    lib.version = "12.345.6789-rc1";
    EXPECT_EQ(GetStagingVersion(), "12.345.6789-rc1");
    // A library that fills the whole buffer without a NUL: taken whole, never read past.
    lib.version = std::string(kStagingVersionBuffer, '9');
    EXPECT_EQ(GetStagingVersion(), std::string(kStagingVersionBuffer, '9'));
    lib.version = std::string(kStagingVersionBuffer + 20, '8');
    EXPECT_EQ(GetStagingVersion(), std::string(kStagingVersionBuffer, '8'));
}

} // namespace
} // namespace quarnel::staging
