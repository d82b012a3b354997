#include "LeftFiles.h"

#include "AtomicWrite.h"
#include "IntakeJournal.h"
#include "OpenFolder.h"
#include "PrivateFolder.h"
#include "RawFolder.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "clsUser.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <string>

namespace fs = std::filesystem;

namespace quarnel::disposition {

void removeLeftTemporaryFiles(shell::SessionStores& stores, shell::SessionFolders& sessionFolders,
                              shell::SessionObjects& objects)
{
    std::set<fs::path> folders;
    const auto add = [&](const std::string& folder) {
        std::error_code ec;
        if (folder.empty())
            return;
        const fs::path real = fs::canonical(folder, ec);
        if (!ec)
            folders.insert(real);
    };
    // A raw folder only as the take-in would use it (RawFolder.h): nothing
    // is removed where a link or a key planted by another account leads.
    const auto addRaw = [&](const std::string& folder) {
        try {
            if (!folder.empty())
                add(shell::openRawFolder(sessionFolders.gAppPath, folder).through().string());
        } catch (const std::system_error&) {
        }
    };
    // The other working folders the same way (OpenFolder.h).
    const auto addWorking = [&](const std::string& folder, const WorkingFolderKind& kind) {
        try {
            if (!folder.empty())
                add(openWorkingFolder(sessionFolders.gAppPath, folder, kind).through().string());
        } catch (const std::system_error&) {
        }
    };
    add(sessionFolders.gAppPath);
    addWorking(sessionFolders.gQuarnedAbstractsDir, workingfolders::kReleased);
    addWorking(sessionFolders.gReportsDir, workingfolders::kReports);
    addWorking(sessionFolders.gAcceptedBundleDir, workingfolders::kAccepted);
    addWorking(sessionFolders.gArchiveBundleDir, workingfolders::kArchive);
    addWorking(sessionFolders.gRejectedBundleDir, workingfolders::kRejected);
    addWorking(sessionFolders.gRejectedAbsDir, workingfolders::kRejectedAbstracts);
    addRaw(sessionFolders.gRawAbstractsDir);
    if (objects.gCurrentUser) {
        addRaw(objects.gCurrentUser->RawAbsDir());
        addWorking(objects.gCurrentUser->AccBunDir(), workingfolders::kAccepted);
        addWorking(objects.gCurrentUser->ArchBunDir(), workingfolders::kArchive);
        // The user's InProcess key names the in-process folder itself unless
        // it was set to another: that folder is searched as it is held, below.
        const fs::path key = fs::path(objects.gCurrentUser->InProcessAbsDir()).lexically_normal();
        if (!stores.gInProcessFolder || key != stores.gInProcessFolder->path().lexically_normal())
            add(key.string());
    }
    try {
        add(privateRunFolder().string());
    } catch (const std::exception&) {
        // No private folder (nothing was ever printed from it): nothing there.
    }
    // The user's in-process folder is reached through the folder the login
    // holds, never by its name again; the same folder by another name (the
    // user's InProcess key) is not searched twice.
    const fs::path inProcess = inProcessFolder(stores);
    struct stat held {};
    const bool known = ::stat(inProcess.c_str(), &held) == 0;
    for (const fs::path& folder : folders) {
        struct stat st {};
        if (known && ::stat(folder.c_str(), &st) == 0 && st.st_dev == held.st_dev && st.st_ino == held.st_ino)
            continue;
        removeAbandonedTemporaryFiles(folder);
    }
    if (known)
        removeAbandonedTemporaryFiles(inProcess);
}

} // namespace quarnel::disposition
