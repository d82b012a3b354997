#include "BundleArchiving.h"

#include "AtomicWrite.h"
#include "MessageBox.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::shell {

std::vector<ArchiveEntry> archiveEntries(const fs::path& folder)
{
    std::vector<ArchiveEntry> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.size() < 4 || name.compare(name.size() - 4, 4, ".dat") != 0)
            continue;
        const std::string base = name.substr(0, name.find('.'));
        const auto tilde = base.find('~');
        entries.push_back({e.path(), tilde == std::string::npos ? base : base.substr(tilde + 1)});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    return entries;
}

namespace {

// Adds (or replaces) the file as a member of the archive; libzip writes the
// archive under a temporary name and renames it only when it is complete.
void addToZip(const fs::path& zipPath, const fs::path& file)
{
    int err = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE, &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error(why);
    }
    zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
    if (!src || zip_file_add(z, file.filename().c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        const std::string why = zip_strerror(z);
        if (src)
            zip_source_free(src);
        zip_discard(z);
        throw std::runtime_error(why);
    }
    if (zip_close(z) != 0) {
        const std::string why = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error(why);
    }
    // libzip made the archive as the umask says (a new one) or with the
    // mode of the one it replaced, in the user's own group where the folder
    // does not pass its group on: it is given the mode and group of a file
    // the program writes there.
    const int fd = ::open(zipPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + zipPath.string());
    try {
        fitNewFileToItsFolder(fd, zipPath);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

} // namespace

int ArchiveBundles(const std::string& appPath)
{
    const fs::path folder = fs::path(appPath) / "Archive";
    const auto entries = archiveEntries(folder);
    if (entries.empty()) {
        showMessageBox("There is no bundle available in AcceptedBundle folder to be archived", "Archive Information",
                       MsgButtons::OK, MsgIcon::Information);
        return 0;
    }
    int archived = 0;
    for (const ArchiveEntry& e : entries) {
        const fs::path zipPath = folder / (e.zipBase + ".zip");
        try {
            addToZip(zipPath, e.file);
            ++archived;
        } catch (const std::exception& ex) {
            showMessageBox("The bundle " + e.file.filename().string() + " could not be archived in " +
                               zipPath.filename().string() + ": " + ex.what(),
                           "Archive Information", MsgButtons::OK, MsgIcon::Exclamation);
        }
    }
    return archived;
}

} // namespace quarnel::shell
