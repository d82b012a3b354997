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
#include <functional>
#include <utility>
#include <vector>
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
    // The working folders as the work that writes there opens them
    // (OpenFolder.h), held open while their files are removed through them:
    // nothing is removed where a link or a key planted by another account
    // leads, then or since. Each folder once, by what it is.
    std::vector<OpenFolder> working;
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto hold = [&](const std::function<OpenFolder()>& open) {
        try {
            OpenFolder folder = open();
            if (seen.insert({folder.status().st_dev, folder.status().st_ino}).second)
                working.push_back(std::move(folder));
        } catch (const std::system_error&) {
        }
    };
    const auto addRaw = [&](const std::string& folder) {
        if (!folder.empty())
            hold([&] { return shell::openRawFolder(sessionFolders.gAppPath, folder); });
    };
    const auto addWorking = [&](const std::string& folder, const WorkingFolderKind& kind) {
        if (!folder.empty())
            hold([&] { return openWorkingFolder(sessionFolders.gAppPath, folder, kind); });
    };
    add(sessionFolders.gAppPath);
    addWorking(sessionFolders.gQuarnedAbstractsDir, workingfolders::kReleased);
    addWorking(sessionFolders.gReportsDir, workingfolders::kReports);
    addWorking(sessionFolders.gAcceptedBundleDir, workingfolders::kAccepted);
    addWorking(sessionFolders.gArchiveBundleDir, workingfolders::kArchive);
    addWorking(sessionFolders.gRejectedBundleDir, workingfolders::kRejected);
    addWorking(sessionFolders.gRejectedAbsDir, workingfolders::kRejectedAbstracts);
    addRaw(sessionFolders.gRawAbstractsDir);
    // (The user's in-process key is only handed to the bundle engine: the
    // program writes nothing there, so nothing is removed there.)
    if (objects.gCurrentUser) {
        addRaw(objects.gCurrentUser->RawAbsDir());
        addWorking(objects.gCurrentUser->AccBunDir(), workingfolders::kAccepted);
        addWorking(objects.gCurrentUser->ArchBunDir(), workingfolders::kArchive);
    }
    try {
        add(privateRunFolder().string());
    } catch (const std::exception&) {
        // No private folder (nothing was ever printed from it): nothing there.
    }
    for (const fs::path& folder : folders)
        removeAbandonedTemporaryFiles(folder);
    for (const OpenFolder& folder : working)
        removeAbandonedTemporaryFiles(folder.through());
    // The user's in-process folder through the folder the login holds,
    // never by its name again.
    removeAbandonedTemporaryFiles(inProcessFolder(stores));
}

} // namespace quarnel::disposition
