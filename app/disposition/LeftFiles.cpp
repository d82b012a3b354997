#include "LeftFiles.h"

#include "AtomicWrite.h"
#include "IntakeJournal.h"
#include "PrivateFolder.h"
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
    for (const std::string& folder :
         {sessionFolders.gAppPath, sessionFolders.gQuarnedAbstractsDir, sessionFolders.gReportsDir,
          sessionFolders.gRawAbstractsDir, sessionFolders.gAcceptedBundleDir, sessionFolders.gArchiveBundleDir,
          sessionFolders.gRejectedBundleDir, sessionFolders.gRejectedAbsDir})
        add(folder);
    add(inProcessFolder(stores).string());
    if (objects.gCurrentUser)
        for (const std::string& folder : {objects.gCurrentUser->RawAbsDir(), objects.gCurrentUser->AccBunDir(),
                                          objects.gCurrentUser->ArchBunDir(), objects.gCurrentUser->InProcessAbsDir()})
            add(folder);
    try {
        add(privateRunFolder().string());
    } catch (const std::exception&) {
        // No private folder (nothing was ever printed from it): nothing there.
    }
    for (const fs::path& folder : folders)
        removeAbandonedTemporaryFiles(folder);
}

} // namespace quarnel::disposition
