/*
 * Looks a key up with a marker text as its default and turns that marker into nullopt, so callers
 * can tell a missing key.
 */
#include "IniKeys.h"

#include "IniFile.h"

namespace quarnel {

std::optional<std::string> readIniKey(const std::filesystem::path& ini, const std::string& section,
                                      const std::string& key)
{
    static const std::string kMissing = "Not Available";
    std::string v = GetPrivateProfileString(section, key, kMissing, ini, 255);
    if (v == kMissing)
        return std::nullopt;
    return v;
}

} // namespace quarnel
