#include "QuarnRelease.h"

#include "EngineConnections.h"
#include "FileNameText.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "NAACCRLayout.h"
#include "Registrations.h"
#include "ReleaseFile.h"
#include "SharedFile.h"
#include "StoredFailures.h"
#include "SqlStatement.h"
#include "TrackingRows.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The event description, spelt as the event table holds it.
const char* kReleaseAbstract = "Relase Abstract";

// How many abstracts go between two reports of progress.
constexpr size_t kShownEvery = 500;
// How many release events go into the tracking database a statement.
constexpr size_t kEventsPerStatement = 1000;
// How many abstracts' bundles are asked for at once.
constexpr size_t kBundlesAskedAtOnce = 500;
// The release file is handed its records a megabyte or so at a time.
constexpr size_t kChunkBytes = size_t(1) << 20;

} // namespace

QuarnRelease::QuarnRelease(EngineProcessState& state, const Settings& settings,
                           std::function<int16_t(const std::string&)> eventCode)
    : shared_(state), settings_(settings), eventCode_(std::move(eventCode)), steps_(settings.progress)
{
}

bool QuarnRelease::Release(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    strFilenames.clear();
    iReleased = 0;
    iInprocess = 0;
    if (CreateAbstBundRelation(strFilenames, iReleased, iInprocess))
        return true;
    // The count of what is still in process, when the store can say.
    try {
        iInprocess = inprocess::InProcessTables(engine::required(shared_.inProcessDB, "in-process")).count();
    } catch (...) {
    }
    return false;
}

namespace {

// The user's stored failures, when the engine has an edits database that
// keeps them.
std::optional<inprocess::StoredFailures> storedFailures(const std::shared_ptr<Connection>& edits,
                                                        const std::string& user)
{
    if (!edits || !edits->isOpen() || !inprocess::StoredFailures::kept(*edits))
        return std::nullopt;
    return inprocess::StoredFailures(*edits, user);
}

} // namespace

bool QuarnRelease::CreateAbstBundRelation(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    try {
        Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
        inprocess::InProcessTables store(inProcess);
        Connection& track = engine::required(shared_.trackDB, "tracking");
        // What an earlier release that stopped part-way left behind: the
        // abstracts it released are finished, the rest of its work list goes.
        FinishCutRelease();

        steps_.show("Finding the abstracts to release");
        const auto inScope = [this](int32_t id) { return !settings_.scope || settings_.scope->count(id) > 0; };
        if (auto failures = storedFailures(shared_.editDB, settings_.user)) {
            const std::vector<int32_t> fixed = failures->fullyFixed();
            inOneTransaction(inProcess, [&] {
                inprocess::ErrorCountWriter clear(store);
                for (int32_t id : fixed)
                    if (inScope(id))
                        clear.write(id, 0);
            });
        }

        std::vector<int32_t> releasable = store.releasableIds();
        std::erase_if(releasable, [&](int32_t id) { return !inScope(id); });
        // An abstract whose release the tracking database holds already (a
        // store older than it: the release noted by this store was finished
        // above) is never written to a release file again.
        if (!releasable.empty()) {
            const std::set<int32_t> releasedBefore = engine::withEvent(track, releasable, eventCode_(kReleaseAbstract));
            std::erase_if(releasable, [&](int32_t id) { return releasedBefore.count(id) > 0; });
        }
        if (releasable.empty()) {
            iInprocess = store.count();
            return true;
        }

        // The work list is written in one transaction, its bundles asked a
        // few hundred abstracts at a time; the first abstract (in the
        // store's order) without a bundle, or whose bundle has no file name,
        // stops the release before anything is written.
        struct NotFound {
            std::string message;
        };
        std::map<int32_t, std::string> fileNames;
        inprocess::Registrations registrations(track);
        const auto fileNameOf = [&](int32_t bid) -> const std::string& {
            auto known = fileNames.find(bid);
            if (known != fileNames.end())
                return known->second;
            const Variant name = registrations.distinctFileNameOf(bid);
            if (name.isEmpty() || name.isNull())
                throw NotFound{"File name for bundle id = " + std::to_string(bid) + " not found in tracking database."};
            // The work list is of the in-process store, which keeps bytes
            // as they are: the name as the file system spells it.
            return fileNames[bid] = fileNameFromText(name.concatText());
        };
        const auto total = static_cast<int64_t>(releasable.size());
        try {
            inOneTransaction(inProcess, [&] {
                inprocess::WorkListWriter add(store);
                for (size_t from = 0; from < releasable.size(); from += kBundlesAskedAtOnce) {
                    steps_.show("Finding the bundles of the abstracts", static_cast<int64_t>(from), total);
                    const auto slice = std::span<const int32_t>(releasable).subspan(
                        from, std::min(kBundlesAskedAtOnce, releasable.size() - from));
                    const std::map<int32_t, int32_t> bundleOf =
                        registrations.bundlesOf(std::set<int32_t>(slice.begin(), slice.end()));
                    for (int32_t id : slice) {
                        const auto bundle = bundleOf.find(id);
                        if (bundle == bundleOf.end())
                            throw NotFound{"Bundle ID for Abstract, AbsRefID = " + std::to_string(id) + " not found."};
                        add.add(id, std::to_string(bundle->second), fileNameOf(bundle->second), settings_.user);
                    }
                }
            });
        } catch (const NotFound& notFound) {
            showMessageBox(notFound.message, "Quarnel", MsgButtons::OK, MsgIcon::Stop);
            return false;
        }
    } catch (...) {
        // A release cut short before that the box names too (of a lost
        // server connection only what happened).
        const std::string what = describeCurrentCause();
        ShowErrorBox("SystemModule", "CreateAbstBundRelation",
                     "Error while creating Abstract Bundle Relation." + standingForBox(), what);
        return false;
    }
    return CreateReleaseFile(strFilenames, iReleased, iInprocess);
}

void QuarnRelease::FinishLeftWorkList()
{
    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
    inprocess::InProcessTables store(inProcess);
    if (store.workListReleased(settings_.user)) {
        FinishCutRelease();
        return;
    }
    // Before its moment nothing is released. A work list whose release
    // files hold nothing of it (each as long as when the release began, or
    // not yet begun) names no abstract anywhere but the store: it goes, with
    // its lengths. One whose file grew waits for the next release, which
    // completes that file without writing an abstract twice.
    const std::vector<int32_t> bundles = store.workListBundles(settings_.user);
    if (bundles.empty())
        return;
    std::optional<OpenFolder> folder;
    try {
        folder.emplace(releaseFolder());
    } catch (const WorkingFolderRefused&) {
        return;   // the next release names the folder
    }
    for (int32_t bundleId : bundles) {
        if (bundleId < 0 || bundleId > 9999999)
            return;
        const std::string name = release::releaseFileName(bundleId);
        const fs::path file = fs::path(settings_.quarnedAbsDir) / name;
        const std::optional<int64_t> start = store.releaseFileStart(file.string(), settings_.user);
        if (start && static_cast<int64_t>(release::lengthOf(folder->through(name), settings_.installationFolder)) != *start)
            return;
    }
    inOneTransaction(inProcess, [&] {
        store.forgetReleaseFileStarts(settings_.user);
        store.clearWorkList(settings_.user);
    });
}

std::optional<ReleaseStanding> QuarnRelease::Standing()
{
    inprocess::InProcessTables store(engine::required(shared_.inProcessDB, "in-process"));
    const std::string& user = settings_.user;
    ReleaseStanding standing;
    standing.abstracts = store.workListCount(user);
    if (standing.abstracts == 0)
        return std::nullopt;
    standing.released = store.workListReleased(user);
    standing.inStore = store.workListInStore(user);
    // The files' lengths only through the release folder as the release opens it.
    std::optional<OpenFolder> folder;
    try {
        folder.emplace(releaseFolder());
    } catch (const WorkingFolderRefused&) {
    }
    for (int32_t bundleId : store.workListBundles(user)) {
        if (bundleId < 0 || bundleId > 9999999)
            continue;
        const fs::path file = fs::path(settings_.quarnedAbsDir) / release::releaseFileName(bundleId);
        standing.files += (standing.files.empty() ? "" : ", ") + file.string();
        if (standing.released)
            continue;
        // Before its moment a file holds some of the release when it grew
        // past the length noted when the release began.
        const std::optional<int64_t> start = store.releaseFileStart(file.string(), user);
        try {
            if (start && folder &&
                static_cast<int64_t>(release::lengthOf(folder->through(release::releaseFileName(bundleId)),
                                                       settings_.installationFolder)) > *start)
                standing.filesHoldSome = true;
        } catch (const std::exception&) {
            // A file that cannot be read now (a link put in its place) is
            // not said to hold anything.
        }
    }
    return standing;
}

// " " and where a release left unfinished stands, then what finishes it;
// "" when none is left (or the store cannot say).
std::string QuarnRelease::standingForBox() noexcept
{
    try {
        const std::optional<ReleaseStanding> s = Standing();
        if (!s)
            return {};
        const char* finishing = " Finishing the release (the next release, or the next start of Quarnel) ";
        return " " + releaseStandingText(*s) + finishing +
               (!s->released      ? "releases them without writing an abstract twice."
                : s->inStore == 0 ? "completes their release events and edit results."
                                  : "takes those still in it out of the in-process store and completes their release "
                                    "events and edit results.");
    } catch (...) {
        return {};
    }
}

std::string releaseStandingText(const ReleaseStanding& s)
{
    const bool several = s.files.find(", ") != std::string::npos;
    const auto are = [](int64_t n) { return std::to_string(n) + (n == 1 ? " is" : " are"); };
    if (s.released) {
        const std::string text =
            s.files + (several ? " hold" : " holds") + " all " + std::to_string(s.abstracts) + " abstracts of the release; ";
        if (s.inStore == 0)
            return text + "all of them have left the in-process store.";
        const int64_t gone = s.abstracts - s.inStore;
        return text + std::to_string(gone) + (gone == 1 ? " has" : " have") + " left the in-process store, and " +
               are(s.inStore) + " still in it.";
    }
    const std::string inStore = s.inStore == s.abstracts
                                    ? "the " + std::to_string(s.abstracts) + " abstracts of the release are"
                                    : std::to_string(s.inStore) + " of the " + std::to_string(s.abstracts) +
                                          " abstracts of the release " + (s.inStore == 1 ? "is" : "are");
    return "Nothing was released: " + inStore + " still in the in-process store, and " +
           (s.filesHoldSome ? s.files + (several ? " already hold" : " already holds") +
                                  " some of them, which finishing the release does not write again."
                            : std::string("the release files are as they were."));
}

// The release events and the "Released" edit results of abstracts that have
// left the store into a release file; either is written once only.
void QuarnRelease::FinishReleased(const std::vector<int32_t>& ids)
{
    if (ids.empty())
        return;
    Connection& track = engine::required(shared_.trackDB, "tracking");
    const int16_t releaseCode = eventCode_(kReleaseAbstract);
    const std::string eventSql = engine::eventInsert(track);
    const bool withComment = eventSql.find("comment") != std::string::npos;
    const auto total = static_cast<int64_t>(ids.size());
    inOneTransaction(track, [&] {
        // A slice at a time: the abstracts whose event is logged already (a
        // release finished after a stop) are passed over.
        for (size_t from = 0; from < ids.size(); from += kEventsPerStatement) {
            steps_.show("Logging the release events", static_cast<int64_t>(from), total);
            const std::vector<int32_t> slice(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                             ids.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(ids.size(), from + kEventsPerStatement)));
            const std::set<int32_t> logged = engine::withEvent(track, slice, releaseCode);
            std::vector<std::vector<Variant>> rows;
            rows.reserve(slice.size());
            for (int32_t id : slice)
                if (!logged.count(id))
                    rows.push_back(engine::eventRow(withComment, id, releaseCode, settings_.user, Variant("")));
            insertRows(track, eventSql, rows, kEventsPerStatement);
        }
    });
    if (auto failures = storedFailures(shared_.editDB, settings_.user)) {
        steps_.show("Marking the edit results of the abstracts released");
        inOneTransaction(*shared_.editDB, [&] { failures->markReleased(ids); });
    }
}

// The released abstracts leave the store a batch at a time, each batch one
// transaction, the log copied into the store after each: the rows are
// rewritten whole (to zeros, so that no released abstract lingers in the
// store's free pages), and one transaction of them all would hold the whole
// bundle in the log at once. Abstracts already gone are passed over. `of`
// counts the release's abstracts, those gone before included.
void QuarnRelease::removeReleased(std::span<const int32_t> ids, size_t of)
{
    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
    inprocess::InProcessTables store(inProcess);
    inprocess::AbstractRemover remover(store);
    const size_t batch = removalBatch();
    for (size_t from = 0; from < ids.size(); from += batch) {
        steps_.show("Taking the released abstracts out of the in-process store",
                    static_cast<int64_t>(of - ids.size() + from), static_cast<int64_t>(of));
        inOneTransaction(inProcess, [&] { remover.remove(ids.subspan(from, std::min(batch, ids.size() - from))); });
    }
    store.checkpoint();
}

OpenFolder QuarnRelease::releaseFolder() const
{
    return openWorkingFolder(settings_.installationFolder, settings_.quarnedAbsDir, workingfolders::kReleased);
}

size_t QuarnRelease::removalBatch() const { return static_cast<size_t>(std::max(settings_.removeEvery, 1)); }

// A release cut short leaves its work list in Temp. After its moment (the
// work list noted released: every abstract of it is in its release file)
// its abstracts still in the store leave it now, then all of them get their
// events and edit results. Before its moment, the abstracts of it that are
// out of the store and in their release file (a release of an earlier
// version took them out in the transaction that was its moment) are
// finished the same way. The list then goes; abstracts still in the store
// are taken up again by this release.
void QuarnRelease::FinishCutRelease()
{
    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
    inprocess::InProcessTables store(inProcess);
    std::vector<int32_t> finished;
    if (store.workListReleased(settings_.user)) {
        finished = store.workListIds(settings_.user);
        removeReleased(finished, finished.size());
    } else {
        std::map<int32_t, std::vector<int32_t>> cut;   // bundle id -> abstracts out of the store
        for (const auto& [id, bundleId] : store.workListOutOfStore(settings_.user))
            cut[bundleId].push_back(id);
        const int32_t lengthA = cut.empty() ? 0 : engine::requiredLayout(shared_).RecordLength(vexRecordTypeA);
        std::optional<OpenFolder> folder;
        if (!cut.empty())
            folder.emplace(releaseFolder());
        for (const auto& [bundleId, ids] : cut) {
            if (bundleId < 0 || bundleId > 9999999)
                continue;
            const std::set<int32_t> present =
                release::abstractsIn(folder->through(release::releaseFileName(bundleId)), lengthA, settings_.crlf, 0,
                                     settings_.installationFolder);
            for (int32_t id : ids)
                if (present.count(id))
                    finished.push_back(id);
        }
    }
    FinishReleased(finished);
    inOneTransaction(inProcess, [&] { store.clearWorkList(settings_.user); });
}

namespace {

// A release file as it was before this release appended to it.
struct FileBefore {
    fs::path file;   // reached through the open release folder
    bool existed = false;
    uintmax_t size = 0;
    ino_t inode = 0;
};

// Whether an append that failed renamed its new file into place all the same
// (its folder could not be flushed afterwards): the name then leads to
// another file than before, or to one where there was none.
bool replacedSince(const FileBefore& was)
{
    struct stat now {};
    if (::lstat(was.file.c_str(), &now) != 0)
        return false;
    return !was.existed || now.st_ino != was.inode;
}

// Puts the release files back as they were before this release (never
// cutting through a link or another account's file); false when one of them
// could not be.
bool putBack(const std::vector<FileBefore>& files, const std::string& installation) noexcept
{
    bool all = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        std::error_code ec;
        try {
            if (!it->existed)
                fs::remove(it->file, ec);
            else if (!installation.empty())
                cutSharedFileBack(it->file, it->size, installation);
            else
                fs::resize_file(it->file, it->size, ec);
        } catch (const std::exception&) {
            all = false;
        }
        all = all && !ec;
    }
    return all;
}

} // namespace

// Writes one release file per bundle of the user's work list. Each file is
// appended all or nothing, its records read from the store in one
// transaction; an abstract this release already wrote into it before it
// stopped (after the length the file had when the release began) is not
// written again. Once every file is complete, the work list is noted
// released in one transaction of the store, with the first batch of the
// abstracts taken out: that is the moment the release happens. Should the
// files not all be written, or the store not take that transaction, the
// files are put back as they were and nothing is released. The other
// released abstracts then leave the store, a batch at a time, and the events
// and edit results follow; when any of that fails, the noted work list stays
// for the next release to finish (FinishCutRelease).
bool QuarnRelease::CreateReleaseFile(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    std::string fileList;
    std::vector<int32_t> released;
    std::vector<FileBefore> before;
    bool inStore = true;   // the released abstracts have not left the store yet
    // Held until the files are put back, should they need to be.
    std::optional<OpenFolder> folder;
    try {
        Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
        inprocess::InProcessTables store(inProcess);
        const int32_t lengthA = engine::requiredLayout(shared_).RecordLength(vexRecordTypeA);
        // Refused before any file is written, the release names no
        // abstract: nothing of it is left to finish.
        const auto dropWorkList = [&] {
            try {
                inOneTransaction(inProcess, [&] { store.clearWorkList(settings_.user); });
            } catch (...) {
                // Kept, the next release takes its abstracts up again.
            }
        };

        try {
            folder.emplace(releaseFolder());
        } catch (const WorkingFolderRefused& refused) {
            showMessageBox(refused.missing() ? std::system_category().message(refused.code().value())
                                             : std::string(refused.what()),
                           "Quarnel", MsgButtons::OK, MsgIcon::Stop);
            dropWorkList();
            return false;
        }
        release::FolderLock lock;
        for (;;) {
            const int error = lock.acquire(*folder);
            if (error == 0)
                break;
            const std::string text = std::system_category().message(error);
            if (error == ENOENT || error == ENOTDIR) {
                showMessageBox(text, "Quarnel", MsgButtons::OK, MsgIcon::Stop);
                dropWorkList();
                return false;
            }
            if (showMessageBox("Function: CreateReleaseFile\r\n" + text, "Quarnel", MsgButtons::RetryCancel,
                               MsgIcon::None) != MsgResult::Retry) {
                dropWorkList();
                return false;
            }
        }

        inprocess::AbstractReader readAbstract(store);
        const std::vector<int32_t> bundles = store.workListBundles(settings_.user);
        const int64_t total = store.workListCount(settings_.user);
        int64_t written = 0;
        // Where this release begins each file is noted before it appends to
        // any: a file that already held records (an earlier release, another
        // installation's, or one put there by someone else) keeps them, and
        // only what this release wrote itself before a stop, after that
        // length, is taken as written.
        // A file is noted and listed by its name in the folder's own path,
        // and read and written through the open folder.
        const auto fileOf = [&](int32_t bundleId) {
            return fs::path(settings_.quarnedAbsDir) / release::releaseFileName(bundleId);
        };
        const auto reached = [&](int32_t bundleId) { return folder->through(release::releaseFileName(bundleId)); };
        inOneTransaction(inProcess, [&] {
            store.ensureReleaseJournal();
            for (int32_t bundleId : bundles) {
                const uintmax_t size = release::lengthOf(reached(bundleId), settings_.installationFolder);
                store.noteReleaseFileStart(fileOf(bundleId).string(), settings_.user, static_cast<int64_t>(size));
            }
        });
        for (int32_t bundleId : bundles) {
            const fs::path file = fileOf(bundleId);
            const fs::path through = reached(bundleId);
            const std::vector<int32_t> ids = store.workListIds(std::to_string(bundleId), settings_.user);
            const int64_t start = store.releaseFileStart(file.string(), settings_.user).value_or(0);
            const std::set<int32_t> present = release::abstractsIn(through, lengthA, settings_.crlf,
                                                                   static_cast<uintmax_t>(start), settings_.installationFolder);
            FileBefore was{through};
            struct stat st {};
            was.existed = ::lstat(through.c_str(), &st) == 0;
            was.inode = was.existed ? st.st_ino : 0;
            if (was.existed)
                was.size = release::lengthOf(through, settings_.installationFolder);
            const std::string writing = "Writing the release file " + file.filename().string();
            const auto produce = [&](const ChunkWriter& write) {
                // The records are read in one transaction of the store (not
                // one each), then written in chunks.
                Transaction reading(inProcess);
                std::string chunk;
                for (int32_t id : ids) {
                    if (written++ % kShownEvery == 0)
                        steps_.show(writing, written - 1, total);
                    if (present.count(id))
                        continue;
                    std::optional<std::string> read = readAbstract.read(id);
                    if (!read)
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is no longer in process.");
                    if (read->empty())
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is empty.");
                    const size_t at = chunk.size();
                    chunk += *read;
                    chunk[at] = 'A';
                    if (settings_.crlf)
                        chunk += "\r\n";
                    if (chunk.size() >= kChunkBytes) {
                        write(chunk);
                        chunk.clear();
                    }
                }
                if (!chunk.empty())
                    write(chunk);
                reading.commit();
            };
            try {
                release::appendAllOrNothing(through, produce, settings_.installationFolder);
            } catch (...) {
                // A file in place although its append failed (after the
                // rename) is put back with the others.
                if (replacedSince(was))
                    before.push_back(was);
                throw;
            }
            before.push_back(was);
            fileList += (fileList.empty() ? "" : ", ") + file.string();
            released.insert(released.end(), ids.begin(), ids.end());
        }

        // The moment of the release takes the first batch out of the store
        // with it: a store that refuses to let abstracts go refuses the
        // release as a whole, and the later batches need no more room on
        // the disk than the first took (the log is used again after each).
        steps_.show("Releasing the abstracts");
        const auto firstBatch =
            std::span<const int32_t>(released).first(std::min(released.size(), removalBatch()));
        inOneTransaction(inProcess, [&] {
            store.forgetReleaseFileStarts(settings_.user);
            store.noteWorkListReleased(settings_.user);
            inprocess::AbstractRemover(store).remove(firstBatch);
        });
        inStore = false;
        removeReleased(std::span<const int32_t>(released).subspan(firstBatch.size()), released.size());
        const int32_t left = store.count();
        FinishReleased(released);
        inOneTransaction(inProcess, [&] { store.clearWorkList(settings_.user); });
        strFilenames = fileList;
        iReleased = static_cast<int32_t>(released.size());
        iInprocess = left;
        return true;
    } catch (...) {
        // The box says itself where the abstracts stand (of a lost server
        // connection only what happened): what the release files hold, what
        // has left the store, and what finishes the rest.
        const std::string what = folder ? folder->named(describeCurrentCause()) : describeCurrentCause();
        std::string message = "Error in creating release file.";
        if (inStore) {
            // Nothing released: the files go back to what they held before.
            const bool restored = putBack(before, settings_.installationFolder);
            if (restored)
                try {
                    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
                    // Nothing was released, so nothing of the release is
                    // left to finish: its work list goes with the lengths.
                    inOneTransaction(inProcess, [&] {
                        inprocess::InProcessTables store(inProcess);
                        store.forgetReleaseFileStarts(settings_.user);
                        store.clearWorkList(settings_.user);
                    });
                } catch (...) {
                    // Kept, the lengths still name only what this release
                    // wrote, and the next release takes the list up again.
                }
            const std::string where = restored ? std::string() : standingForBox();
            message += restored ? " Nothing was released; the release files are as they were."
                       : where.empty()
                           ? " Nothing was released; the release files could not all be put back: finishing the "
                             "release completes them without writing an abstract twice."
                           : where;
            strFilenames.clear();
            iReleased = 0;
        } else {
            const std::string where = standingForBox();
            message += where.empty() ? " The abstracts are released; finishing the release takes any still in process "
                                       "out of the in-process store and completes their release events and edit "
                                       "results."
                                     : " The abstracts are released:" + where;
            strFilenames = fileList;
            iReleased = static_cast<int32_t>(released.size());
        }
        ShowErrorBox("SystemModule", "CreateReleaseFile", message, what);
        return false;
    }
}

} // namespace quarnel
