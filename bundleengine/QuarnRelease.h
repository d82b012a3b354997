#pragma once

#include "OpenFolder.h"
#include "QuarnObjectsApi.h"
#include "ReleaseProgress.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quarnel {

struct EngineProcessState;

// Where a release that did not finish stands, as its work list in the store
// shows it: whether its moment came (then its release files hold every
// abstract of it), how many abstracts it took up and how many of them are
// still in the store, its release files, and (before its moment) whether
// they already hold some of its abstracts, which finishing it does not
// write again.
struct ReleaseStanding {
    bool released = false;
    int64_t abstracts = 0;
    int64_t inStore = 0;
    std::string files;   // full paths, ", " between them
    bool filesHoldSome = false;
};
// The registrar's words for it: what the release files hold and what has
// left the in-process store.
QUARNOBJECTS_API std::string releaseStandingText(const ReleaseStanding& standing);

// The release of a user's releasable in-process abstracts into their
// bundles' release files (QuarnEngine::Release, which makes one for each
// release). The abstracts go to a work list (the store's Temp), each bundle's
// file is appended all or nothing under the release folder's lock, and once
// every file is complete the work list is noted released in one transaction
// of the store, which takes the first batch of the abstracts out of the
// store too: that is the moment the release happens. The other released
// abstracts then leave the store a batch at a time (each row is rewritten to
// zeros as it leaves, so one transaction of them all would grow the store's
// log by the size of the whole bundle), and their events and "Released" edit
// results follow; a release cut short after its moment leaves its noted work
// list for the next release to finish, beginning with the abstracts still in
// the store.
//
// Ownership: the release borrows the process's engine state and its
// settings from the engine for the length of one release.
class QuarnRelease {
public:
    struct Settings {
        std::string user;
        std::string quarnedAbsDir;   // the folder of the release files
        bool crlf = false;           // each released abstract followed by CR LF
        // The abstracts a release may take; without it, every releasable one
        // (the engine's, borrowed).
        const std::optional<std::set<int32_t>>& scope;
        // The installation's folder; empty: the release files are read as
        // they are (a test's engine).
        std::string installationFolder = {};
        // Where the release shows how far it is (none: nowhere).
        ReleaseProgress* progress = nullptr;
        // At most how many released abstracts leave the store in one
        // transaction.
        int32_t removeEvery = 2000;
    };
    // `eventCode` gives the code of an event description (the engine's
    // look-up, which reports a failure itself).
    QuarnRelease(EngineProcessState& state, const Settings& settings,
                 std::function<int16_t(const std::string&)> eventCode);

    // As QuarnEngine::Release.
    bool Release(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess);
    // As QuarnEngine::FinishReleasedAbstracts.
    void FinishLeftWorkList();
    // As QuarnEngine::LastReleaseStanding.
    std::optional<ReleaseStanding> Standing();

private:
    bool CreateAbstBundRelation(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess);
    bool CreateReleaseFile(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess);
    void FinishReleased(const std::vector<int32_t>& ids);
    void FinishCutRelease();
    void removeReleased(std::span<const int32_t> ids, size_t of);
    // The release folder, opened as the installation's working folder
    // (OpenFolder.h); its files are read and written through it, and noted
    // and shown by their names in the folder's own path. Throws
    // WorkingFolderRefused.
    OpenFolder releaseFolder() const;
    std::string standingForBox() noexcept;
    size_t removalBatch() const;

    EngineProcessState& shared_;
    const Settings& settings_;
    std::function<int16_t(const std::string&)> eventCode_;
    ReleaseSteps steps_;
};

} // namespace quarnel
