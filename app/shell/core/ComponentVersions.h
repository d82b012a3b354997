#pragma once

#include <string>

// The two outside libraries whose versions start-up checks, each behind the
// one call the check makes, so that tests and the staging stand-in can
// answer it.
namespace quarnel::shell {

// The staging algorithm library's version call: writes its version text,
// ended by a NUL, into a caller-owned buffer of 12 characters.
class StagingLibrary {
public:
    static constexpr int kVersionBufferSize = 12;
    virtual ~StagingLibrary() = default;
    virtual void CStage_VB_get_version(char* buffer) = 0;
};

// A stand-in that reports a configured version (tests). The libraries the
// program binds are in ComponentLibraries.h.
class ConfiguredStagingLibrary : public StagingLibrary {
public:
    static constexpr const char* kDefaultVersion = "1.04.01";
    explicit ConfiguredStagingLibrary(std::string version = kDefaultVersion) : version_(std::move(version)) {}
    void CStage_VB_get_version(char* buffer) override;

private:
    std::string version_;
};

// The conversion library's information call: fills four fixed-width text
// fields of 16, 16, 16 and 64 characters (version, build date, build time,
// maker), each ended by a NUL when shorter than its field.
class ConversionLibrary {
public:
    static constexpr int kInfoSize = 112;
    virtual ~ConversionLibrary() = default;
    virtual void vexGet_Morvet_dll_info(char* info) = 0;
};

// The version text of each, as start-up uses it: the staging text cut at its
// first NUL and set in a field of exactly 10 characters (cut or padded with
// blanks); the conversion library's version field up to its first NUL.
std::string stagingVersionField(StagingLibrary& library);
std::string conversionVersionText(ConversionLibrary& library);

// Compares two dotted version texts part by part as numbers ("2" < "10",
// "3.0.9" < "3.0.27"); a missing part counts as 0, blanks around the texts
// and parts are ignored, and a part that is not a number compares as text
// after every number. Returns <0, 0 or >0.
int compareDottedVersions(const std::string& a, const std::string& b);

} // namespace quarnel::shell
