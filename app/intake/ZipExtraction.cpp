#include "ZipExtraction.h"

#include "AsciiCase.h"
#include "HeldRawFile.h"
#include "MessageBox.h"
#include "PlainFile.h"
#include "VbHelpers.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

bool allowedInFileName(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u < 33 || u > 126)
        return false;
    return std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos;
}

std::string upper(const std::string& s) { return vb::UCase(s); }

// The base name of a member: the text after its last "/" or "\"; "" for a
// folder entry or a name that is only dots.
std::string memberBaseName(const std::string& member)
{
    const size_t cut = member.find_last_of("/\\");
    std::string base = cut == std::string::npos ? member : member.substr(cut + 1);
    if (base.find_first_not_of('.') == std::string::npos)
        return {};
    return base;
}

// The names a folder holds, upper-cased, read once.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(upper(entry.path().filename().string()));
    return names;
}

// The clash rule over names already taken (upper-cased).
std::string freeNameAmong(const std::set<std::string>& taken, const std::string& name)
{
    std::string candidate = name;
    // The increment rule walks at most through the printable characters.
    for (int step = 0; step < 95 && !candidate.empty(); ++step) {
        if (!taken.count(upper(candidate)))
            return candidate;
        candidate = incrementedName(candidate);
    }
    const size_t dot = name.find('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 2;; ++n) {
        candidate = stem + "-" + std::to_string(n) + rest;
        if (!taken.count(upper(candidate)))
            return candidate;
    }
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class ExtractionRefused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file this extraction writes, made new (never through a link or into a
// file that exists) and closed when it goes.
class NewFile {
public:
    explicit NewFile(const fs::path& path)
        : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
    }
    ~NewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // An unpacked member is no more readable than the archive it came from:
    // the user reads and writes it, the archive's group gets what the
    // archive gives its group, and no other account anything. Where the
    // file cannot be given the archive's group (a set-group-id folder handed
    // it the folder's), its group gets nothing.
    void fitTo(const struct stat& archive)
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            fail("reading");
        mode_t mode = 0600 | (archive.st_mode & 0060);
        if (st.st_gid != archive.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), archive.st_gid) != 0)
            mode &= 0600;
        if (::fchmod(fd_, mode) != 0)
            fail("setting the mode of");
    }

    void write(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("writing");
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    void close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail("writing");
    }

private:
    [[noreturn]] void fail(const char* step)
    {
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                std::string("cannot ") + step + " " + path_.string());
    }
    fs::path path_;
    int fd_;
};

} // namespace

bool isZipName(const std::string& fileName)
{
    const size_t dot = fileName.find('.');
    return upper(dot == std::string::npos ? fileName : fileName.substr(dot + 1)) == "ZIP";
}

std::string incrementedName(const std::string& name)
{
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string next = name;
    const char c = static_cast<char>(static_cast<unsigned char>(next[dot - 1]) + 1);
    if (!allowedInFileName(c))
        return {};
    next[dot - 1] = c;
    return next;
}

std::string freeNameIn(const fs::path& folder, const std::string& name) { return freeNameAmong(namesIn(folder), name); }

namespace {

// The file an inflated member is written to: its position in the archive,
// then its name ("0.DEMO07.TXT"), so that no member name can meet another
// member's file or a name of the extraction itself, and a start that finds
// it left knows what to name it (memberNameOf).
std::string inflatedName(zip_int64_t index, const std::string& base)
{
    const std::string position = std::to_string(index);
    return position.size() + 1 + base.size() <= 255 ? position + "." + base : position;
}

// The member's name an inflated file carries; "" for a file of an earlier
// version's extraction, named by its position alone.
std::string memberNameOf(const std::string& inflated)
{
    const size_t dot = inflated.find('.');
    if (dot == std::string::npos || dot == 0 || inflated.find_first_not_of("0123456789") != dot)
        return {};
    return inflated.substr(dot + 1);
}

// One member as inflated: the name it is placed under (its base name, the
// first spelling met when names differ only in case) and the file in the
// extraction folder that holds its data.
struct Inflated {
    std::string name;
    std::string file;
};

// Inflates every member into `into`, each into a file named by its position
// in the archive, so that no member name can meet another member's file or a
// name of the extraction itself. Returns the members to place, in archive
// order. Throws ExtractionRefused for an archive beyond the limits.
// `archive` names the archive in messages (and its folder the disk it is on).
std::vector<Inflated> inflateMembers(const fs::path& archive, int archiveFd, const struct stat& archiveStat,
                                     const fs::path& into, const UnzipLimits& limits, std::vector<fs::path>& made)
{
    int error = 0;
    // The archive read is the one opened and checked by the caller; libzip
    // owns the descriptor once it opened the archive.
    std::unique_ptr<zip_t, ZipCloser> z(zip_fdopen(archiveFd, ZIP_RDONLY, &error));
    if (!z) {
        ::close(archiveFd);
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw ExtractionRefused("The file " + archive.filename().string() + " is not a readable zip archive (" +
                                text + ").");
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count > limits.maxMembers)
        throw ExtractionRefused("The archive " + archive.filename().string() + " holds " + std::to_string(count) +
                                " members, more than the " + std::to_string(limits.maxMembers) + " allowed.");
    const std::string archiveName = archive.filename().string();
    const uint64_t archiveBytes = static_cast<uint64_t>(archiveStat.st_size);
    // What the members may take of the disk their folder is on.
    const uint64_t free = limits.freeBytes ? *limits.freeBytes : fs::space(into).available;
    const uint64_t room = free > limits.freeSpaceMargin ? free - limits.freeSpaceMargin : 0;
    const auto mb = [](uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; };
    std::vector<Inflated> members;
    bool keepAllFirsts = false;
    uint64_t total = 0;
    std::array<char, 64 * 1024> buffer{};
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        const std::string base = rawName ? memberBaseName(rawName) : std::string();
        if (base.empty())
            continue;
        Inflated* first = nullptr;
        for (Inflated& m : members)
            if (upper(m.name) == upper(base))
                first = &m;
        if (first) {
            if (keepAllFirsts)
                continue;
            const MsgResult answer = showMessageBox("Overwrite " + base + "?", std::string("VBUnzip - File already exists"),
                                                    MsgButtons::YesNo, MsgIcon::None);
            if (answer == MsgResult::Cancel)
                keepAllFirsts = true;
            if (answer != MsgResult::Yes)
                continue;
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
        if (!member)
            continue;   // encrypted or of an unsupported method: skipped
        // The packed size as the archive states it, but never more than the
        // archive holds.
        zip_stat_t stat;
        zip_stat_init(&stat);
        uint64_t packed = archiveBytes;
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE))
            packed = std::min<uint64_t>(packed, stat.comp_size);
        packed = std::max<uint64_t>(packed, 1);
        const std::string file = inflatedName(i, base);
        const fs::path data = into / file;
        {
            NewFile out(data);
            made.push_back(data);
            out.fitTo(archiveStat);
            uint64_t size = 0;
            for (;;) {
                const zip_int64_t n = zip_fread(member.get(), buffer.data(), buffer.size());
                if (n < 0)
                    throw ExtractionRefused("The member " + base + " of " + archiveName +
                                            " is damaged and cannot be unpacked.");
                if (n == 0)
                    break;
                size += static_cast<uint64_t>(n);
                total += static_cast<uint64_t>(n);
                if (total > room)
                    throw ExtractionRefused(
                        (size == total ? "The member " + base + " of " + archiveName + " unpacks" : "The members of " + archiveName + " unpack") +
                        " to more than the disk of " +
                        archive.parent_path().string() + " has free (" + mb(free) + " free, of which " +
                        mb(limits.freeSpaceMargin) + " are kept free); the archive is refused. Free space on that disk, "
                        "or unpack the archive elsewhere.");
                if (size > limits.ratioFloorBytes && size / packed > limits.maxRatio)
                    throw ExtractionRefused("The member " + base + " of " + archiveName + " grows to more than " + std::to_string(limits.maxRatio) +
                                            " times its packed size (" + std::to_string(packed) +
                                            " bytes) and past " + mb(limits.ratioFloorBytes) +
                                            ", which no bundle does: the archive is refused as a zip bomb.");
                if (size > limits.maxMemberBytes)
                    throw ExtractionRefused("The member " + base + " of " + archiveName + " unpacks to more than " + mb(limits.maxMemberBytes) +
                                            ", far more than any bundle; the archive is refused.");
                if (total > limits.maxTotalBytes)
                    throw ExtractionRefused("The archive " + archiveName + " unpacks to more than " +
                                            mb(limits.maxTotalBytes) + ", far more than any bundle; it is refused.");
                out.write(buffer.data(), static_cast<size_t>(n));
            }
            out.close();
        }
        if (first) {
            // Yes: this member's data replaces the first one's, under the
            // first one's name.
            std::error_code ec;
            fs::remove(into / first->file, ec);
            first->file = file;
        } else {
            members.push_back({base, file});
        }
    }
    return members;
}

// Places an inflated file under `target`: a hard link where the file system
// allows it (no second copy of the data, and the mode and group already
// fitted to the archive), else a copy made new and fitted the same way. A
// copy cut short is removed. False, with nothing placed, when `target`
// exists (a name taken since the folder was read).
bool placeFile(const fs::path& from, const fs::path& target, const struct stat& archiveStat)
{
    if (::link(from.c_str(), target.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot read " + from.string());
    std::optional<NewFile> out;
    try {
        out.emplace(target);
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::file_exists)
            return false;
        throw;
    }
    try {
        out->fitTo(archiveStat);
        std::array<char, 64 * 1024> buffer{};
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
            out->write(buffer.data(), static_cast<size_t>(in.gcount()));
        if (in.bad())
            throw std::system_error(errno, std::generic_category(), "cannot read " + from.string());
        out->close();
    } catch (...) {
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
    }
    return true;
}

// The box of an archive that is not unpacked because it cannot leave its
// folder: `why` says what stands in the way.
std::string archiveKeptText(const std::string& name, const std::string& why)
{
    return name + " was not unpacked: once unpacked, the archive must leave the raw folder, and it cannot.\r\n" +
           why + "\r\nNothing was unpacked, and " + name + " stays where it is. " + kOnceGivenToYou +
           ", unpack it again.";
}

} // namespace

UnzipResult UnzipIfZipped(const OpenFolder& folder, const std::string& name, const UnzipLimits& limits)
{
    UnzipResult result;
    if (!isZipName(name))
        return result;
    result.outcome = UnzipOutcome::Refused;
    // Named in messages by its own path; reached through the open folder.
    const fs::path path = folder.path() / name;
    const fs::path here = folder.through();
    std::optional<OpenFolder> extraction;
    bool held = false;            // the archive taken out of the folder, into the extraction's
    bool marked = false;          // the archive marked unpacked: the members are placed from then on
    std::vector<fs::path> made;   // the files this extraction wrote into its folder
    std::vector<std::string> placedFiles, unplaced;   // the inflated files placed; the members not placed
    std::string unplacedWhy;
    struct stat archive {};
    try {
        // The raw folder's own plain file, never a link's target (PlainFile.h).
        const int fd = openPlainFileForReading(folder, name, SecondNames::OnlyWhereTheFolderGroupReads);
        if (::fstat(fd, &archive) != 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
        }
        try {
            // Beside the archive, with a name no user file or folder has
            // ("temp1." and six random characters), made by this extraction
            // alone, and held while it works (a start leaves it alone).
            extraction.emplace(makeFolderIn(folder, "temp1."));
            ::flock(extraction->fd(), LOCK_EX | LOCK_NB);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // An archive that cannot leave its folder once unpacked would be
        // unpacked again, its bundle taken in twice: refused before anything
        // is unpacked.
        if (const std::string why = whyNotRemovable(folder, name); !why.empty()) {
            ::close(fd);
            throw ExtractionRefused(archiveKeptText(name, why));
        }
        // Taken out of the folder first: of two registrars who chose it, one
        // alone unpacks it.
        HoldOutcome holding = HoldOutcome::Gone;
        try {
            holding = holdRawFile(folder, name, archive, *extraction);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (holding != HoldOutcome::Held) {
            ::close(fd);
            if (holding == HoldOutcome::Gone)
                result.outcome = UnzipOutcome::Gone;
            throw ExtractionRefused(path.string() + " was replaced by another file after it was chosen, so nothing "
                                                    "was unpacked. Choose it again.");
        }
        held = true;
        const std::vector<Inflated> members = inflateMembers(path, fd, archive, extraction->through(), limits, made);
        if (members.empty())
            throw ExtractionRefused("Nothing could be unpacked from " + name + "; the archive is kept.");
        // Every member inflated, the archive is marked unpacked before any
        // is placed: from here on the unpacking goes forward, and a placed
        // member (once the archive is gone, the delivery's only copy) is
        // never removed. A stop leaves the members not yet placed in this
        // folder, and the start places them (placeLeftMembers).
        if (::renameat(extraction->fd(), kReceivedFolder, extraction->fd(), kRegisteredFolder) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot mark " + heldPath(*extraction, name).string() + " unpacked");
        held = false;
        marked = true;
        // The folder is read once; each name placed is taken from then on,
        // and so is a name found taken when placing (in a folder others
        // write, anything may come under a name meanwhile). The archive's
        // own name is not given to a member either: one of that name would
        // be taken for the archive.
        std::set<std::string> taken = namesIn(here);
        taken.insert(upper(name));
        for (const Inflated& m : members) {
            try {
                std::string placed;
                for (int tries = 0;; ++tries) {
                    placed = freeNameAmong(taken, m.name);
                    taken.insert(upper(placed));
                    if (placeFile(extraction->through(m.file), here / placed, archive))
                        break;
                    if (tries == 100)
                        throw std::system_error(EEXIST, std::generic_category(), "no free name for " + m.name);
                }
                result.placed.push_back(placed);
                placedFiles.push_back(m.file);
            } catch (const std::exception& e) {
                unplaced.push_back(m.name);
                unplacedWhy = extraction->named(folder.named(e.what()));
            }
        }
    } catch (const ExtractionRefused& e) {
        result.problem = e.what();
    } catch (const std::exception& e) {
        const std::string why = folder.named(e.what());
        result.problem = "The archive " + name + " could not be unpacked: " + (extraction ? extraction->named(why) : why);
    }
    std::error_code ec;
    if (!marked) {
        // Not unpacked: what this extraction inflated goes, and the archive
        // goes back. Nothing of it was placed.
        for (const fs::path& f : made)
            fs::remove(f, ec);
        if (held)
            if (const PutBack said = putBackAndSay(*extraction, folder, name); !said.text.empty())
                result.problem += "\r\n" + said.text;
        if (extraction)
            ::unlinkat(folder.fd(), extraction->path().filename().c_str(), AT_REMOVEDIR);
        result.placed.clear();
        if (result.outcome != UnzipOutcome::Gone)
            result.outcome = UnzipOutcome::Refused;
        return result;
    }
    // Unpacked: the archive goes, then the files of the members placed, then
    // the folder; each removal checked. What stays is said, and the start
    // removes it (a member not placed it places first).
    result.outcome = UnzipOutcome::Unpacked;
    std::vector<std::string> left;
    int error = 0;
    const auto remove = [&](int dirFd, const std::string& entry, int flags, const fs::path& shown) {
        if (::unlinkat(dirFd, entry.c_str(), flags) == 0 || errno == ENOENT)
            return true;
        error = errno;
        left.push_back(shown.string());
        return false;
    };
    if (const std::optional<OpenFolder> unpacked = heldFolderOf(*extraction, kRegisteredFolder)) {
        if (remove(unpacked->fd(), name, 0, unpacked->path() / name))
            remove(extraction->fd(), kRegisteredFolder, AT_REMOVEDIR, unpacked->path());
    }
    for (const std::string& file : placedFiles)
        remove(extraction->fd(), file, 0, extraction->path() / file);
    if (unplaced.empty() && left.empty())
        remove(folder.fd(), extraction->path().filename().string(), AT_REMOVEDIR, extraction->path());
    if (!unplaced.empty()) {
        std::string names;
        for (size_t i = 0; i < unplaced.size(); ++i)
            names += (i == 0 ? "" : i + 1 == unplaced.size() ? " and " : ", ") + unplaced[i];
        const bool one = unplaced.size() == 1;
        result.problem = name + " was unpacked, but its member" + (one ? " " : "s ") + names + " could not be placed "
                         "in the raw folder (" + unplacedWhy + "). " + (one ? "It is" : "They are") + " kept in " +
                         extraction->path().string() + ", and the next start of Quarnel (or the next OK of Open New "
                         "Bundle) places " + (one ? "it" : "them") + " in the raw folder.";
    }
    if (!left.empty()) {
        std::string names;
        for (size_t i = 0; i < left.size(); ++i)
            names += (i == 0 ? "" : i + 1 == left.size() ? " and " : ", ") + left[i];
        const bool one = left.size() == 1;
        result.problem += std::string(result.problem.empty() ? "" : "\r\n") + name + " was unpacked, but " + names +
                          " could not be removed (" + std::strerror(error) + "); " + (one ? "it is" : "they are") +
                          " out of the raw folder, and the next start of Quarnel removes " + (one ? "it." : "them.");
    }
    return result;
}

void removePlacedMembers(const OpenFolder& raw, const OpenFolder& left)
{
    const std::optional<OpenFolder> received = heldFolderOf(left);
    if (!received)
        return;
    std::set<std::pair<dev_t, ino_t>> inflated;
    for (const std::string& file : left.names()) {
        struct stat st {};
        if (::fstatat(left.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            inflated.insert({st.st_dev, st.st_ino});
    }
    if (inflated.empty())
        return;
    for (const std::string& entry : raw.names()) {
        struct stat st {};
        if (::fstatat(raw.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            inflated.count({st.st_dev, st.st_ino}))
            ::unlinkat(raw.fd(), entry.c_str(), 0);
    }
}

LeftMembers placeLeftMembers(const OpenFolder& raw, const OpenFolder& left, const SameRecords& sameAs)
{
    LeftMembers done;
    std::vector<std::string>& said = done.said;
    std::set<std::pair<dev_t, ino_t>> inRaw;
    for (const std::string& entry : raw.names()) {
        struct stat st {};
        if (::fstatat(raw.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            inRaw.insert({st.st_dev, st.st_ino});
    }
    for (const std::string& file : left.names()) {
        struct stat st {};
        if (::fstatat(left.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            inRaw.count({st.st_dev, st.st_ino}))
            continue;
        // Not in the raw folder (not placed yet, or taken in by a colleague
        // since, whose take-in removed its own name of it): it goes there,
        // under its member's name (an earlier version's file has none).
        std::string member = memberNameOf(file);
        if (member.empty())
            member = "UNPACKED" + file + ".TXT";
        const std::string registered = sameAs ? sameAs(raw, left, file) : std::string();
        std::string target;
        int error = EEXIST;
        for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
            target = registered.empty() ? numberedFreeName(raw, member) : besideName(raw, member);
            error = renameWithoutReplacing(left, file, raw, target);
        }
        const std::string placed = (raw.path() / target).string();
        done.kept = done.kept || error != 0;
        if (error != 0)
            said.push_back(member + ", unpacked from an archive by an unpacking that stopped, could not be placed in the "
                           "raw folder " + raw.path().string() + " (" + std::strerror(error) + "). It is kept as " +
                           (left.path() / file).string() + ", and the next start of Quarnel places it.");
        else if (!registered.empty())
            said.push_back(member + ", unpacked from an archive by an unpacking that stopped, holds the same abstracts "
                           "as " + registered + ": it was taken in before, so it was not placed in the raw folder as "
                           "a file still to be taken in. It is in the raw folder beside its name, as " + placed +
                           ". Taken in again, its abstracts would be registered, edited and released twice: have it "
                           "removed.");
        else if (!ascii::equalsNoCase(target, member))
            said.push_back(member + ", unpacked from an archive by an unpacking that stopped, is in the raw folder as " +
                           placed + ": another file has the name " + member + ", and stays as it is.");
    }
    return done;
}

UnzipResult UnzipIfZipped(const fs::path& path, const UnzipLimits& limits)
{
    if (!isZipName(path.filename().string()))
        return {};
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        UnzipResult result;
        result.outcome = UnzipOutcome::Refused;
        result.problem = "The archive " + path.filename().string() + " could not be unpacked: cannot open " +
                         folder.string() + " (" + std::strerror(errno) + ")";
        return result;
    }
    return UnzipIfZipped(OpenFolder(fd, folder), path.filename().string(), limits);
}

} // namespace quarnel::intake
