#include "LeftFiles.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "IntakeJournal.h"
#include "PrivateFolder.h"
#include "clsUser.h"

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace quarnel::disposition {

void removeLeftTemporaryFiles(shell::AppSession& s)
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
    for (const std::string& folder : {s.gAppPath, s.gQuarnedAbstractsDir, s.gReportsDir, s.gRawAbstractsDir,
                                      s.gAcceptedBundleDir, s.gArchiveBundleDir, s.gRejectedBundleDir,
                                      s.gRejectedAbsDir})
        add(folder);
    add(inProcessFolder(s).string());
    if (s.gCurrentUser)
        for (const std::string& folder : {s.gCurrentUser->RawAbsDir(), s.gCurrentUser->AccBunDir(),
                                          s.gCurrentUser->ArchBunDir(), s.gCurrentUser->InProcessAbsDir()})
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
