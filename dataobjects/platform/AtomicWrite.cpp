#include "AtomicWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& step, int error)
{
    throw std::system_error(error, std::generic_category(), "cannot write " + path.string() + ": " + step);
}

mode_t modeFor(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    writeFileAtomically(path, [bytes](const ChunkWriter& write) { write(bytes); });
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const ChunkWriter&)>& produce)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        fail(path, "creating a temporary file", errno);

    auto abandon = [&](const std::string& step) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        fail(path, step, error);
    };

    const ChunkWriter write = [&](std::string_view bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(path, "writing", errno);   // the temporary file goes below
            }
            written += static_cast<std::size_t>(n);
        }
    };
    try {
        produce(write);
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    if (::fchmod(fd, modeFor(path)) != 0)
        abandon("setting permissions");
    if (::fsync(fd) != 0)
        abandon("flushing");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        fail(path, "closing", error);
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        fail(path, "renaming into place", error);
    }
}

} // namespace quarnel
