/*
 * Reads and writes single keys of the ini file and turns their values into paths and back. A value
 * read is resolved against the program folder by its key's rule, and a folder key is then also
 * opened and checked. Nothing is kept between calls except the fixed key table.
 */
#include "QuarnelIni.h"

#include "ComError.h"
#include "IniFile.h"

namespace quarnel {

const std::vector<IniKey>& quarnelIniKeys()
{
    using namespace inikeys;
    static const std::vector<IniKey> keys = {
        ControlDb,          CatvalsDb,           QuarnDbPath,         TrackingDbConnectionString,
        Bitmaps,            Help,                InProcessAbstracts,  QuarnedAbstracts,
        RawAbstracts,       Reports,             AcceptedBundleFolder, RejectedBundleFolder,
        RejectedAbsFolder,  ArchiveBundleFolder,
    };
    return keys;
}

std::optional<std::string> ReadQuarnelIni(const std::filesystem::path& iniFile, std::string_view section,
                                          std::string_view key)
{
    std::string value;
    try {
        // The default doubles as the mark for a missing key, so a key written with exactly that
        // text counts as missing too. An empty value is still a value and is returned.
        value = GetPrivateProfileString(section, key, kNotAvailable, iniFile, kIniBufferSize);
    } catch (const ComError&) {
        return std::nullopt;
    }
    if (value == kNotAvailable)
        return std::nullopt;
    return value;
}

bool WriteQuarnelIni(const std::filesystem::path& iniFile, std::string_view section, std::string_view key,
                     std::string_view value)
{
    return WritePrivateProfileString(section, key, value, iniFile);
}

void writeQuarnelIniKey(const std::filesystem::path& iniFile, std::string_view section, std::string_view key,
                        std::string_view value)
{
    IniFile::update(iniFile, [&](IniFile& f) { f.setValue(section, key, value); });
}

std::string resolveIniPath(const std::string& appPath, const std::string& value, IniPathRule rule)
{
    if (rule == IniPathRule::NotAPath || (!value.empty() && value.front() == '/'))
        return value;
    // With "/opt/q", the value "C:\Raw" becomes "/opt/qC:\Raw" under PathColonAppended, without a
    // separator, and stays "C:\Raw" under Path.
    if (value.find(':') != std::string::npos)
        return rule == IniPathRule::PathColonAppended ? appPath + value : value;
    if (value.empty())
        return appPath;
    return appPath + (!appPath.empty() && appPath.back() == '/' ? "" : "/") + value;
}

std::string iniPathValue(const std::string& appPath, const std::string& path)
{
    std::string base = appPath;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // With base "/opt/q", "/opt/q/Raw" gives "Raw". "/opt/q2/Raw" has a "2" where the separator
    // must stand and is returned whole, as is the base folder itself.
    if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return path;
    const std::string rest = path.substr(base.size() + 1);
    // A value with a colon would be read by its key's drive-letter rule.
    return rest.find(':') == std::string::npos ? rest : path;
}

std::string programFolderFor(const std::filesystem::path& iniFile)
{
    // The path is normalized as text only: ".." is folded without looking at the disk, and links
    // are not resolved.
    std::filesystem::path folder = std::filesystem::absolute(iniFile).lexically_normal().parent_path();
    std::string s = folder.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

OpenFolder openFolderKey(const std::filesystem::path& installation, const std::filesystem::path& iniFile,
                         std::string_view section, std::string_view key, const std::string& value, IniPathRule rule,
                         const WorkingFolderKind& kind)
{
    const std::string folder = resolveIniPath(installation.string(), value, rule);
    try {
        return openWorkingFolder(installation, folder, kind);
    } catch (const WorkingFolderRefused& e) {
        // Some key names in the table end in a blank, which would show in the message as "Raw =".
        std::string name(key);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The cause code is carried over, so a caller can still tell the refusals apart; only the
        // text grows.
        throw WorkingFolderRefused(e.code().value(), "The key " + name + " of the section [" + std::string(section) +
                                                         "] of " + iniFile.string() + " says " + name + "=" + value +
                                                         ". " + e.what());
    }
}

} // namespace quarnel
