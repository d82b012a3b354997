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
    add(inProcessFolder(stores).string());
    if (objects.gCurrentUser) {
        addRaw(objects.gCurrentUser->RawAbsDir());
        addWorking(objects.gCurrentUser->AccBunDir(), workingfolders::kAccepted);
        addWorking(objects.gCurrentUser->ArchBunDir(), workingfolders::kArchive);
        add(objects.gCurrentUser->InProcessAbsDir());
    }
    try {
        add(privateRunFolder().string());
    } catch (const std::exception&) {
        // No private folder (nothing was ever printed from it): nothing there.
    }
    for (const fs::path& folder : folders)
        removeAbandonedTemporaryFiles(folder);
}

} // namespace quarnel::disposition
