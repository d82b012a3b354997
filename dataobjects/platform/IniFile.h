#pragma once

#include "PlatformApi.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// An INI file read and written the way the Windows profile functions treat
// them: section and key names match without regard to letter case and to
// blanks around them, the first section and the first key of a name win, a
// value loses the blanks around it and one pair of enclosing quotes, lines
// beginning with ';' are comments. Writing keeps every other line (comments,
// unknown sections, the file's line-end style) as it was.
//
// Text is handled as bytes (Latin-1), never re-encoded.
class QUARNEL_PLATFORM_API IniFile {
public:
    IniFile() = default;

    // Reads a file; a missing file gives an empty one. Any other read failure
    // raises ComError 75 (path/file access error) naming the file. The file
    // is read under a shared lock (flock), so that a write in place (update)
    // is never seen half done; a lock another process keeps longer than a
    // few seconds is such a failure.
    static IniFile load(const std::filesystem::path& path);
    static IniFile fromText(std::string_view text);

    // The value of the key, or `defaultValue` when the section or the key is
    // missing. A key written without "=" counts as missing.
    std::string value(std::string_view section, std::string_view key,
                      std::string_view defaultValue = {}) const;
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    // Replaces the key's line in place, or adds the key at the end of its
    // section, or appends the section when it is missing.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first line of the key (nothing when missing).
    void removeKey(std::string_view section, std::string_view key);
    // Removes the first section of that name with all its lines.
    void removeSection(std::string_view section);

    // Section names as written (trimmed), in file order, each once.
    std::vector<std::string> sectionNames() const;
    // Key names of the section as written (trimmed), in file order.
    std::vector<std::string> keyNames(std::string_view section) const;

    std::string text() const;

    // Writes the whole file under a temporary name beside it and renames it
    // over the old one, so a reader never sees half a file and a failed write
    // leaves the old file intact. Failure raises ComError 75 naming the file.
    void save(const std::filesystem::path& path) const;

    // Reads the file, lets `change` change it and writes it back, the way an
    // installation's Quarnel.ini is written: its folder has the sticky bit,
    // so that no account of the group may rename or replace what another
    // account owns there, and a file renamed over the old one would be
    // refused. So a plain file that this account may write is written in
    // place, whatever its number of names (a second name, such as a snapshot
    // backup's hard link on the same disk, shares the change), under an
    // exclusive lock (flock) held from its reading to its last flush, so
    // that two writers at once keep both changes and a reader (load) sees
    // the old file or the new one: the new text goes at the start in one
    // write, padded with blanks (which a reader takes for an empty line) to
    // the old length when shorter, then the file is flushed, cut to the new
    // length and flushed again. A process stopped at any of these leaves the
    // old file or the whole new one (the padding a stop before the cut
    // leaves is dropped at the next write). A write that fails part way puts
    // the old text back. Anything else in its place (no file, a link, a file
    // this account may not write) is written by save(), as before: a link is
    // refused, as load() refuses it, and so is a file of another account's
    // in a folder with the sticky bit. Failure raises ComError 75 naming the
    // file and the cause (for a file this account may not write, that
    // refusal, not the rename's), and the file is as it was.
    static void update(const std::filesystem::path& path, const std::function<void(IniFile&)>& change);

private:
    struct Line {
        std::string text;
    };
    // Index range of one section: header line and the lines up to the next header.
    struct SectionRange {
        size_t header;
        size_t end;
    };
    std::optional<SectionRange> findSection(std::string_view section) const;
    std::optional<size_t> findKeyLine(const SectionRange& r, std::string_view key) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
};

// The profile functions over a file, reading (and writing) it on every call as
// the Windows functions do.
//
// `bufferSize` mirrors the caller's buffer: a value longer than bufferSize - 1
// characters arrives cut to that length (0 = no limit).
QUARNEL_PLATFORM_API std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                                         std::string_view defaultValue,
                                                         const std::filesystem::path& file,
                                                         size_t bufferSize = 0);
// A missing `key` removes the whole section, a missing `value` removes the
// key. Returns false (and changes nothing) when the file cannot be written.
QUARNEL_PLATFORM_API bool WritePrivateProfileString(std::string_view section,
                                                    std::optional<std::string_view> key,
                                                    std::optional<std::string_view> value,
                                                    const std::filesystem::path& file);

// Where the program's Quarnel.ini is: the path after "--ini" (or "--ini=PATH")
// on the command line, else $QUARNEL_INI, else
// $XDG_CONFIG_HOME/quarnel/Quarnel.ini, with $HOME/.config standing in for an
// unset or empty XDG_CONFIG_HOME. Raises ComError 53 (file not found) when
// "--ini" has no path or no rule gives one.
QUARNEL_PLATFORM_API std::filesystem::path locateQuarnelIni(int argc, const char* const argv[]);

} // namespace quarnel
