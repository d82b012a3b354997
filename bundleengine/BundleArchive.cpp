/*
 * Copies bundle files and packs a single file into a zip archive, building the result apart from
 * its final name. streamFile feeds a file in chunks to a writer, and copyFile joins it to
 * writeFileAtomically; writeAcceptedCopy uses the same atomic write but takes its data record by
 * record from a RecordReader. zipOneFile does its own staging: it writes a partial archive,
 * reopens it to check it, flushes it and only then renames it. Failures leave as exceptions.
 */
#include "BundleArchive.h"

#include "AtomicWrite.h"
#include "BundleFile.h"
#include "PlainFile.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace quarnel::archive {

namespace fs = std::filesystem;

void streamFile(const fs::path& from, const ChunkWriter& write)
{
    // The file the name holds, never a link's target (PlainFile.h).
    const int fd = openPlainFileForReading(from);
    // Once fdopen succeeds, fclose also closes the descriptor; if it fails, the descriptor is
    // still ours to close, and errno is saved first because close may change it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fdopen(fd, "rb"), &std::fclose);
    if (!in) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot open " + from.string());
    }
    std::string buffer(1 << 20, '\0');
    for (;;) {
        // A short count means end of file or an error, and ferror tells which. A file of 2.5 MiB
        // gives chunks of 1, 1 and 0.5 MiB; an empty one gives no call to `write`. The buffer is
        // reused, so a chunk is valid only during its call.
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (n > 0)
            write(std::string_view(buffer.data(), n));
        if (n < buffer.size()) {
            if (std::ferror(in.get()))
                throw std::system_error(errno, std::generic_category(), "cannot read " + from.string());
            return;
        }
    }
}

void copyFile(const fs::path& from, const fs::path& to)
{
    // Opened first, so that a missing source leaves no file behind.
    if (!fs::exists(from))
        throw std::system_error(ENOENT, std::generic_category(), "cannot open " + from.string());
    writeFileAtomically(to, [&](const ChunkWriter& write) { streamFile(from, write); });
}

void writeAcceptedCopy(const fs::path& bundle, const fs::path& to, int32_t recordLength, int32_t slot, int32_t count)
{
    // The records go to the file a block at a time, not in a call each.
    constexpr size_t kBlock = size_t{1} << 20;
    bundlefile::RecordReader reader(bundle, slot);
    writeFileAtomically(to, [&](const ChunkWriter& write) {
        std::string record, block;
        // A block is written once it has reached kBlock, so it can overshoot by part of a record;
        // the spare 8,192 bytes absorb that without a reallocation.
        block.reserve(kBlock + 8192);
        for (int32_t i = 1; i <= count; ++i) {
            if (!reader.next(record))
                throw std::runtime_error("The bundle " + bundle.string() + " ends before record " + std::to_string(i) +
                                         ".");
            // Blanks whatever follows the first recordLength characters and keeps the length: of
            // 6,696 characters with recordLength 6,694, the last two become blanks. A record must
            // not be shorter than recordLength.
            std::fill(record.begin() + recordLength, record.end(), ' ');
            block += record;
            if (block.size() >= kBlock) {
                write(block);
                block.clear();
            }
        }
        if (!block.empty())
            write(block);
    });
}

namespace {

// Drops an unfinished archive without writing it when an exception passes.
struct ZipArchive {
    zip_t* z = nullptr;
    ~ZipArchive()
    {
        if (z)
            zip_discard(z);
    }
};

[[noreturn]] void zipFailure(const fs::path& zipPath, const std::string& what, zip_error_t* error)
{
    throw std::runtime_error("The zip archive " + zipPath.string() + " could not be " + what + ": " +
                             zip_error_strerror(error));
}

zip_t* openZip(const fs::path& file, int flags, const fs::path& zipPath, const std::string& what)
{
    int code = 0;
    zip_t* z = zip_open(file.c_str(), flags, &code);
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        zipFailure(zipPath, what, &error);
    }
    return z;
}

// Called before the rename, so that after a crash the final name does not stand for contents that
// never reached the disk.
void syncFile(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot flush " + p.string());
    }
    ::close(fd);
}

constexpr zip_uint32_t kArchiveLevel = 1;

} // namespace

void zipOneFile(const fs::path& file, const std::string& memberName, const fs::path& zipPath)
{
    // In the target's own folder, so the rename stays within one file system: "a.zip" is built as
    // ".a.zip.part". A leftover is removed because ZIP_EXCL refuses an existing file.
    const fs::path partial = zipPath.parent_path() / ("." + zipPath.filename().string() + ".part");
    fs::remove(partial);
    try {
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        if (ec)
            throw std::system_error(ec, "cannot read " + file.string());
        {
            ZipArchive out;
            out.z = openZip(partial, ZIP_CREATE | ZIP_EXCL, zipPath, "created");
            // libzip reads the file only in zip_close, so it must stay in place until then.
            zip_source_t* source = zip_source_file(out.z, file.c_str(), 0, -1);
            if (!source)
                zipFailure(zipPath, "written", zip_get_error(out.z));
            const zip_int64_t member = zip_file_add(out.z, memberName.c_str(), source, ZIP_FL_ENC_GUESS);
            if (member < 0) {
                // zip_file_add takes over the source only when it succeeds.
                zip_source_free(source);
                zipFailure(zipPath, "written", zip_get_error(out.z));
            }
            // Deflate at its fastest level: fixed-width records, mostly
            // blanks, pack nearly as small as at the default level, at a
            // fraction of the time the registrar waits for.
            if (zip_set_file_compression(out.z, static_cast<zip_uint64_t>(member), ZIP_CM_DEFLATE, kArchiveLevel) != 0)
                zipFailure(zipPath, "written", zip_get_error(out.z));
            if (zip_close(out.z) != 0)
                zipFailure(zipPath, "written", zip_get_error(out.z));
            // A successful zip_close has freed the handle, so the guard must not discard it again.
            out.z = nullptr;
        }
        {
            ZipArchive in;
            in.z = openZip(partial, ZIP_RDONLY | ZIP_CHECKCONS, zipPath, "read back");
            zip_stat_t st;
            // `st.size` is the uncompressed size, compared with the size taken before packing.
            if (zip_get_num_entries(in.z, 0) != 1 || zip_stat_index(in.z, 0, 0, &st) != 0 || st.size != size)
                throw std::runtime_error("The zip archive " + zipPath.string() + " does not hold " + memberName +
                                         " whole.");
        }
        keepInstallationGroupOf(partial, zipPath);
        syncFile(partial);
        fs::rename(partial, zipPath);
    } catch (...) {
        // The error_code form does not throw, so the original exception is the one passed on.
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

} // namespace quarnel::archive
