#pragma once

#include "OpenFolder.h"
#include "PlatformApi.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Quarnel.ini as the program reads it: every value arrives through a buffer
// of 255 characters (at most 254 characters), "Not Available" is the default
// and a value equal to it counts as missing, section and key names match
// without regard to case and to blanks around them. The key table is shared
// by the program and the installation tool, which writes every key.
namespace quarnel {

inline constexpr std::string_view kNotAvailable = "Not Available";
inline constexpr size_t kIniBufferSize = 255;
inline constexpr std::string_view kQuarnelIniName = "Quarnel.ini";

// How a value becomes a path. A path on this system is complete when it
// begins with "/" and is then used as written; any other is relative to the
// installation folder (the program folder) and is joined to it with one
// separator; an empty one names that folder. Files written for drive-letter
// paths hold values with ':' in them ("C:\Quarnel\Raw"); those are read as
// such files always were, by the key's rule.
enum class IniPathRule {
    NotAPath,                 // used as written (a connection string)
    Path,                     // a value holding ':' is used as written
    PathColonAppended,        // a value holding ':' is appended to the program folder
};

struct IniKey {
    std::string_view section;
    std::string_view key;   // five keys of SystemDefaultDirs end in a blank
    IniPathRule rule;
    std::string_view meaning;
};

namespace inikeys {
inline constexpr IniKey ControlDb{"Mdbs", "ControlDb", IniPathRule::Path, "file of the control database"};
inline constexpr IniKey CatvalsDb{"Mdbs", "CatvalsDb", IniPathRule::Path, "file of the code-values database"};
inline constexpr IniKey QuarnDbPath{"Mdbs", "QuarnDbPath", IniPathRule::PathColonAppended, "file of the edits database"};
inline constexpr IniKey TrackingDbConnectionString{"Mdbs", "TrackingDbConnectionString", IniPathRule::NotAPath,
                                                   "connection string of the shared tracking database"};
inline constexpr IniKey Bitmaps{"Docs", "Bitmaps", IniPathRule::PathColonAppended, "folder of the toolbar pictures"};
inline constexpr IniKey Help{"Docs", "Help", IniPathRule::PathColonAppended, "the program's help document"};
inline constexpr IniKey InProcessAbstracts{"SystemDefaultDirs", "InProcessAbstracts ", IniPathRule::PathColonAppended,
                                           "root of the per-user in-process folders"};
inline constexpr IniKey QuarnedAbstracts{"SystemDefaultDirs", "QuarnedAbstracts ", IniPathRule::Path,
                                         "folder of the release files"};
inline constexpr IniKey RawAbstracts{"SystemDefaultDirs", "RawAbstracts ", IniPathRule::Path,
                                     "default folder of raw bundles"};
inline constexpr IniKey Reports{"SystemDefaultDirs", "Reports ", IniPathRule::Path,
                                "folder of the edit reports"};
inline constexpr IniKey AcceptedBundleFolder{"SystemDefaultDirs", "AcceptedBundleFolder ", IniPathRule::PathColonAppended,
                                             "default folder of accepted bundles"};
inline constexpr IniKey RejectedBundleFolder{"SystemDefaultDirs", "RejectedBundleFolder", IniPathRule::PathColonAppended,
                                             "folder of rejected bundles"};
inline constexpr IniKey RejectedAbsFolder{"SystemDefaultDirs", "RejectedAbsFolder", IniPathRule::PathColonAppended,
                                          "folder of the rejected-abstracts file"};
inline constexpr IniKey ArchiveBundleFolder{"SystemDefaultDirs", "ArchiveBundleFolder", IniPathRule::PathColonAppended,
                                            "default folder of archived bundles"};
} // namespace inikeys

// The keys of the user section (named by the three-character user id); their
// values are paths read by IniPathRule::Path.
inline constexpr std::string_view kUserInProcess = "InProcess";
inline constexpr std::string_view kUserRaw = "Raw";
inline constexpr std::string_view kUserAccBun = "AccBun";
inline constexpr std::string_view kUserArchBun = "ArchBun";
// The administrator's word, written by the installation tool (run as root),
// that the user's next login may make a new, empty in-process database where
// the user's is missing although the databases know of work that was in it
// (a store lost); its value says when the word was given. That login takes
// it out again.
inline constexpr std::string_view kUserNewStore = "NewInProcessStore";

// Every key of Mdbs, Docs and SystemDefaultDirs in the order they are read.
QUARNEL_PLATFORM_API const std::vector<IniKey>& quarnelIniKeys();

// The value of a key, or nothing when the section or key is missing or the
// value is "Not Available". Reads the file at every call, as the profile
// functions do; a file that cannot be read counts as missing keys.
QUARNEL_PLATFORM_API std::optional<std::string> ReadQuarnelIni(const std::filesystem::path& iniFile, std::string_view section,
                                          std::string_view key);

// Writes one key; false when the file cannot be written (nothing changes).
QUARNEL_PLATFORM_API bool WriteQuarnelIni(const std::filesystem::path& iniFile, std::string_view section, std::string_view key,
                     std::string_view value);
// The same, raising the failure where WriteQuarnelIni gives false: ComError
// 75 naming the file and the cause.
QUARNEL_PLATFORM_API void writeQuarnelIniKey(const std::filesystem::path& iniFile, std::string_view section,
                                             std::string_view key, std::string_view value);

// The path a value stands for under its rule. `appPath` is the program
// folder (programFolderFor). Only values read from Quarnel.ini come here:
// they are the administrator's choice, nothing from a bundle or a record.
QUARNEL_PLATFORM_API std::string resolveIniPath(const std::string& appPath, const std::string& value, IniPathRule rule);

// The value that stands for `path` under the rule Path: relative to the
// program folder when the path lies in it (so that the installation can be
// moved or copied whole), else the path as it is. resolveIniPath gives the
// path back.
QUARNEL_PLATFORM_API std::string iniPathValue(const std::string& appPath, const std::string& path);

// The folder the key `key` of the section `section` of Quarnel.ini
// (`iniFile`) names, written `value`, resolved by `rule` against the
// installation's program folder `installation`, opened and checked as the
// installation's working folder `kind` (openWorkingFolder): every folder a
// key names is held to that one rule, whichever key names it, since every
// account of the installation's group may write the file. A folder refused
// is named by its key: the section, the key, its value, what stands there
// and whose. Throws WorkingFolderRefused (missing() for a folder that is not
// there, left to its use to report).
QUARNEL_PLATFORM_API OpenFolder openFolderKey(const std::filesystem::path& installation,
                                              const std::filesystem::path& iniFile, std::string_view section,
                                              std::string_view key, const std::string& value, IniPathRule rule,
                                              const WorkingFolderKind& kind);

// The program folder of an installation whose Quarnel.ini is `iniFile`:
// the folder that holds it, absolute, without a trailing separator.
QUARNEL_PLATFORM_API std::string programFolderFor(const std::filesystem::path& iniFile);

} // namespace quarnel
