/*
 * Builds an installation once per key under a lock, then hands out copies. A marker file beside
 * the template tells a finished one from an attempt that broke off, and copies have the template's
 * path in their ini file replaced by their own.
 */
#include "InstallationTemplate.h"

#include "TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quarnel::test {

namespace fs = std::filesystem;

namespace {

fs::path templatesRoot()
{
    if (const char* shared = std::getenv("QUARNEL_TEST_TEMPLATES"); shared && *shared) {
        fs::create_directories(shared);
        return shared;
    }
    static const auto own = std::make_unique<TempDir>();
    return own->path();
}

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
public:
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open the lock file " + file.string() + ": " + std::strerror(errno));
        // A signal may interrupt the wait, which is then taken up again. On other errors the
        // descriptor is closed here, as a constructor that throws gets no destructor call.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(errno));
            }
        }
    }
    // Closing the descriptor also releases the lock.
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

void copyKeepingModes(const fs::path& from, const fs::path& to)
{
    fs::create_directory(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path dest = to / entry.path().filename();
        if (entry.is_directory())
            copyKeepingModes(entry.path(), dest);
        else
            fs::copy_file(entry.path(), dest);
        fs::permissions(dest, entry.status().permissions(), fs::perm_options::replace);
    }
    // Set last, since a folder without write permission would refuse the entries copied into it.
    fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace);
}

} // namespace

fs::path templateFolder(const std::string& key, const std::function<void(const fs::path&)>& make)
{
    const fs::path root = templatesRoot();
    const fs::path folder = root / key;
    const fs::path ready = root / (key + ".ready");
    // Held until return, so a second process waits here and then finds the marker.
    FileLock lock(root / (key + ".lock"));
    if (!fs::exists(ready)) {
        // What a failed attempt left is made anew.
        fs::remove_all(folder);
        make(folder);
        // Written only once `make` has returned; if it throws, the next caller starts over.
        writeFile(ready, "");
    }
    return folder;
}

void copyOfTemplate(const std::string& key, const fs::path& target, const std::function<void(const fs::path&)>& make)
{
    const fs::path from = templateFolder(key, make);
    if (fs::exists(target))
        throw std::runtime_error(target.string() + " exists already");
    fs::create_directories(target.parent_path());
    copyKeepingModes(from, target);
    const fs::path ini = target / "Quarnel.ini";
    if (!fs::exists(ini))
        return;
    std::string text = readFile(ini);
    const std::string old = from.string();
    const std::string now = target.string();
    // The search goes on behind the inserted text, because the new path may contain the old: with
    // "/t/a" replaced by "/t/a/b" at 5, it resumes at 11.
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, at + now.size()))
        text.replace(at, old.size(), now);
    writeFile(ini, text);
}

} // namespace quarnel::test
