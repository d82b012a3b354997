#include "IniFile.h"

#include "AtomicWrite.h"

#include "ComError.h"
#include "VbHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

constexpr int32_t kErrPathFileAccess = 75;

// Blanks and tabs around names and values do not count, as with the profile functions.
std::string_view trimBlanks(std::string_view s)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isComment(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == ';'; }

// "[name]" gives the trimmed name; any other line gives nothing.
std::optional<std::string_view> headerName(std::string_view line)
{
    std::string_view t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimBlanks(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line)
{
    std::string_view t = trimBlanks(line);
    if (t.empty() || isComment(t) || t.front() == '[')
        return std::nullopt;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{trimBlanks(t.substr(0, eq)), trimBlanks(t.substr(eq + 1))};
}

std::string unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

ComError accessError(const std::filesystem::path& path, const std::string& what, int err)
{
    return ComError(kErrPathFileAccess, "IniFile",
                    "Path/File access error: cannot " + what + " " + path.string() + ": " + std::strerror(err));
}

// How long a reader or a writer waits for the lock of another process's
// write (10 ms at a time), which holds it for a read, a write and two
// flushes of a small file.
constexpr int kLockWaitSteps = 1000;
// A writer whose file was replaced between its opening and its lock (by
// an earlier version's rename, or a file put back in place) tries again,
// this often.
constexpr int kUpdateAttempts = 10;

// Takes the lock `how` (LOCK_SH, LOCK_EX) on `fd`, waiting for another
// holder a bounded time: 0, or the error. A file system without locks
// (the calls are refused as such) is written unlocked, as before.
int lockWithin(int fd, int how)
{
    for (int step = 0;; ++step) {
        if (::flock(fd, how | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            return 0;
        if (errno != EWOULDBLOCK)
            return errno;
        if (step == kLockWaitSteps)
            return EWOULDBLOCK;
        ::usleep(10000);
    }
}

// The file open as `fd`, from where its offset stands to its end: 0, or
// the error.
int readWhole(int fd, std::string& bytes)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// All of `bytes` at offset 0 of `fd`: 0, or the error (part may be written).
int writeAtStart(int fd, std::string_view bytes)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int flushed(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// The text without the blanks that follow its last line end: the padding
// of a write in place stopped before its cut (IniFile::update).
std::string_view withoutPadding(std::string_view text)
{
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos)
        return {};
    return text[last] == '\n' ? text.substr(0, last + 1) : text;
}

// What follows a new text shorter than the old one, up to the old length,
// so that the file holds the new text whole before it is cut: blanks,
// after a line end of their own when the text has none at its end.
std::string padding(std::string_view text, size_t to)
{
    if (text.size() >= to)
        return {};
    std::string pad(to - text.size(), ' ');
    if (!text.empty() && text.back() != '\n')
        pad.front() = '\n';
    return pad;
}

// The text of the file open as `fd` (locked, at offset 0) changed and
// written in place (IniFile::update): 0, or the error, the old text then
// back in place where it can be.
int changeInPlace(int fd, const std::function<void(IniFile&)>& change)
{
    std::string old;
    if (const int err = readWhole(fd, old); err != 0)
        return err;
    IniFile ini = IniFile::fromText(withoutPadding(old));
    change(ini);
    const std::string text = ini.text();
    if (text == old)
        return 0;
    // Room for a longer text first, where the file system can give it, so
    // that a full disk refuses the write before any of it is made.
    if (text.size() > old.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 &&
        errno == ENOSPC)
        return ENOSPC;
    const std::string written = text + padding(text, old.size());
    int err = writeAtStart(fd, written);
    if (err == 0)
        err = flushed(fd);
    if (err == 0 && written.size() > text.size()) {
        if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
            err = errno;
        else
            err = flushed(fd);
    }
    if (err != 0 && writeAtStart(fd, old) == 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0)
        ::fsync(fd);
    return err;
}

} // namespace

IniFile IniFile::load(const std::filesystem::path& path)
{
    // The file itself, never what a link in its place leads to: the folder
    // of Quarnel.ini is the group's to write, and a file read here is
    // written back whole. O_NONBLOCK: a pipe opens at once, to be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return IniFile{};
        throw accessError(path, "read", err);
    }
    std::string bytes;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else
        err = lockWithin(fd, LOCK_SH);
    if (err == 0)
        err = readWhole(fd, bytes);
    ::close(fd);
    if (err != 0)
        throw accessError(path, "read", err);
    return fromText(bytes);
}

IniFile IniFile::fromText(std::string_view text)
{
    IniFile f;
    const size_t firstLf = text.find('\n');
    if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r')
        f.eol_ = "\r\n";
    f.finalEol_ = text.empty() || text.back() == '\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        // Every CR before the LF belongs to the line end (a line ending CR CR
        // LF reads as the same value before and after the file is written).
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f.lines_.push_back(Line{std::string(line)});
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return f;
}

std::optional<IniFile::SectionRange> IniFile::findSection(std::string_view section) const
{
    const std::string_view wanted = trimBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = headerName(lines_[i].text);
        if (!name || !vb::equalsNoCase(*name, wanted))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && !headerName(lines_[end].text))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::findKeyLine(const SectionRange& r, std::string_view key) const
{
    const std::string_view wanted = trimBlanks(key);
    for (size_t i = r.header + 1; i < r.end; ++i) {
        auto kl = keyLine(lines_[i].text);
        if (kl && vb::equalsNoCase(kl->key, wanted))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    auto r = findSection(section);
    if (!r)
        return std::nullopt;
    auto i = findKeyLine(*r, key);
    if (!i)
        return std::nullopt;
    return unquote(keyLine(lines_[*i].text)->value);
}

std::string IniFile::value(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto v = find(section, key);
    return v ? *v : std::string(defaultValue);
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    Line newLine{std::string(trimBlanks(key)) + "=" + std::string(value)};
    auto r = findSection(section);
    if (!r) {
        // A new section is set off from what precedes it by one empty line.
        if (!lines_.empty() && !trimBlanks(lines_.back().text).empty())
            lines_.push_back(Line{});
        lines_.push_back(Line{"[" + std::string(trimBlanks(section)) + "]"});
        lines_.push_back(std::move(newLine));
        return;
    }
    if (auto i = findKeyLine(*r, key)) {
        lines_[*i] = std::move(newLine);
        return;
    }
    // After the section's last non-empty line, so the blank line that
    // separates it from the next section stays in place.
    size_t insertAt = r->end;
    while (insertAt > r->header + 1 && trimBlanks(lines_[insertAt - 1].text).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    auto r = findSection(section);
    if (!r)
        return;
    if (auto i = findKeyLine(*r, key))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
}

void IniFile::removeSection(std::string_view section)
{
    auto r = findSection(section);
    if (!r)
        return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        auto name = headerName(l.text);
        if (!name)
            continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || vb::equalsNoCase(n, *name);
        if (!seen)
            names.emplace_back(*name);
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    auto r = findSection(section);
    if (!r)
        return names;
    for (size_t i = r->header + 1; i < r->end; ++i)
        if (auto kl = keyLine(lines_[i].text))
            names.emplace_back(kl->key);
    return names;
}

std::string IniFile::text() const
{
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        if (i + 1 < lines_.size() || finalEol_)
            out += eol_;
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path) const
{
    const std::string bytes = text();
    try {
        writeFileAtomically(path, bytes);
    } catch (const std::system_error& e) {
        throw accessError(path, "write", e.code().value());
    }
}

void IniFile::update(const std::filesystem::path& path, const std::function<void(IniFile&)>& change)
{
    // The file is there, and this account may not write it: what a rename
    // in its place then meets (the sticky bit's refusal) is not the cause.
    int refused = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kUpdateAttempts)
            throw accessError(path, "lock", EAGAIN);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                refused = errno;
            break;
        }
        // A second name (a snapshot's hard link) shares what is written.
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            break;
        }
        if (const int err = lockWithin(fd, LOCK_EX); err != 0) {
            ::close(fd);
            throw accessError(path, "lock", err);
        }
        // Locked as the file the name leads to: a file put in its place
        // meanwhile is opened again.
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        int err = 0;
        try {
            err = changeInPlace(fd, change);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Closing lets the lock go.
        ::close(fd);
        if (err != 0)
            throw accessError(path, "write", err);
        return;
    }
    IniFile ini = load(path);
    change(ini);
    try {
        ini.save(path);
    } catch (const ComError&) {
        if (refused != 0)
            throw accessError(path, "write", refused);
        throw;
    }
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& file, size_t bufferSize)
{
    std::string v = IniFile::load(file).value(section, key, defaultValue);
    if (bufferSize > 0 && v.size() > bufferSize - 1)
        v.resize(bufferSize - 1);
    return v;
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::filesystem::path& file)
{
    try {
        IniFile::update(file, [&](IniFile& f) {
            if (!key)
                f.removeSection(section);
            else if (!value)
                f.removeKey(section, *key);
            else
                f.setValue(section, *key, *value);
        });
        return true;
    } catch (const ComError&) {
        return false;
    }
}

std::filesystem::path locateQuarnelIni(int argc, const char* const argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ini") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty())
                throw ComError(vb::ErrFileNotFound, "IniFile", "File not found: --ini needs the path of Quarnel.ini");
            return argv[i + 1];
        }
        if (arg.rfind("--ini=", 0) == 0) {
            if (arg.size() == 6)
                throw ComError(vb::ErrFileNotFound, "IniFile", "File not found: --ini needs the path of Quarnel.ini");
            return std::string(arg.substr(6));
        }
    }
    const auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (std::string ini = env("QUARNEL_INI"); !ini.empty())
        return ini;
    std::filesystem::path config = env("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = env("HOME");
        if (home.empty())
            throw ComError(vb::ErrFileNotFound, "IniFile",
                           "File not found: Quarnel.ini (give --ini PATH or set QUARNEL_INI)");
        config = std::filesystem::path(home) / ".config";
    }
    return config / "quarnel" / "Quarnel.ini";
}

} // namespace quarnel
