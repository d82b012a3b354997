/*
 * Yields a folder that gives group and others no rights, either at a path handed in or at the
 * place picked for run files. The picked path goes through the same checks as any other. A failed
 * check leaves as an exception, so a returned path has passed them.
 */
#include "PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& folder, const std::string& why)
{
    throw std::runtime_error("The folder " + folder.string() + " cannot hold private files: " + why + ".");
}

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    throw std::runtime_error("The user's home folder is not known.");
}

} // namespace

fs::path ensurePrivateFolder(const fs::path& folder)
{
    // An existing name is no failure yet: the checks below decide about it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        refuse(folder, std::strerror(errno));
    struct stat st {};
    // stat would follow a link, and the link test below could not hold.
    if (::lstat(folder.c_str(), &st) != 0)
        refuse(folder, std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        refuse(folder, "it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        refuse(folder, "it is not a folder");
    if (st.st_uid != ::geteuid())
        refuse(folder, "it belongs to another user");
    // Mode 0750 & 077 gives 050, so it is narrowed; 0700 gives 0 and is left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        refuse(folder, std::strerror(errno));
    return folder;
}

fs::path privateRunFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return ensurePrivateFolder(fs::path(runtime) / "quarnel");
    return ensurePrivateFolder(homeFolder() / ".quarnel-run");
}

} // namespace quarnel
