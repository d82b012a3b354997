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

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The event description, spelt as the event table holds it.
const char* kReleaseAbstract = "Relase Abstract";

} // namespace

QuarnRelease::QuarnRelease(EngineProcessState& state, const Settings& settings,
                           std::function<int16_t(const std::string&)> eventCode)
    : shared_(state), settings_(settings), eventCode_(std::move(eventCode))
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
        // abstracts it took out of the store are finished, the rest of its
        // work list goes.
        FinishCutRelease();

        const auto inScope = [this](int32_t id) { return !settings_.scope || settings_.scope->count(id) > 0; };
        if (auto failures = storedFailures(shared_.editDB, settings_.user)) {
            const std::vector<int32_t> fixed = failures->fullyFixed();
            inOneTransaction(inProcess, [&] {
                for (int32_t id : fixed)
                    if (inScope(id))
                        store.clearErrorCount(id);
            });
        }

        std::vector<int32_t> releasable = store.releasableIds();
        std::erase_if(releasable, [&](int32_t id) { return !inScope(id); });
        if (releasable.empty()) {
            iInprocess = store.count();
            return true;
        }

        struct Relation {
            int32_t absRefId;
            int32_t bundleId;
            std::string fileName;
        };
        std::vector<Relation> relations;
        std::map<int32_t, std::string> fileNames;
        inprocess::Registrations registrations(track);
        for (int32_t id : releasable) {
            const Variant bundleId = registrations.bundleOf(id);
            if (bundleId.isEmpty() || bundleId.isNull()) {
                showMessageBox("Bundle ID for Abstract, AbsRefID = " + std::to_string(id) + " not found.", "Quarnel",
                               MsgButtons::OK, MsgIcon::Stop);
                return false;
            }
            const int32_t bid = bundleId.toInt32();
            if (!fileNames.count(bid)) {
                const Variant name = registrations.distinctFileNameOf(bid);
                if (name.isEmpty() || name.isNull()) {
                    showMessageBox("File name for bundle id = " + std::to_string(bid) +
                                       " not found in tracking database.",
                                   "Quarnel", MsgButtons::OK, MsgIcon::Stop);
                    return false;
                }
                // The work list is of the in-process store, which keeps bytes
                // as they are: the name as the file system spells it.
                fileNames[bid] = fileNameFromText(name.concatText());
            }
            relations.push_back({id, bid, fileNames[bid]});
        }
        inOneTransaction(inProcess, [&] {
            inprocess::WorkListWriter add(store);
            for (const Relation& r : relations)
                add.add(r.absRefId, std::to_string(r.bundleId), r.fileName, settings_.user);
        });
    } catch (...) {
        ShowErrorBox("SystemModule", "CreateAbstBundRelation", "Error while creating Abstract Bundle Relation.",
                     describeCurrentException());
        return false;
    }
    return CreateReleaseFile(strFilenames, iReleased, iInprocess);
}

// The release events and the "Released" edit results of abstracts that have
// left the store into a release file; either is written once only.
void QuarnRelease::FinishReleased(const std::vector<int32_t>& ids)
{
    if (ids.empty())
        return;
    Connection& track = engine::required(shared_.trackDB, "tracking");
    const int16_t releaseCode = eventCode_(kReleaseAbstract);
    SqlStatement logged(track, "SELECT 1 FROM Abstract_Processing_Event WHERE AbsRefID = ? AND "
                               "process_event_code = ?", {Variant(0), Variant(0)});
    const std::string eventSql = engine::eventInsert(track);
    const bool withComment = eventSql.find("comment") != std::string::npos;
    inOneTransaction(track, [&] {
        for (int32_t id : ids) {
            logged.rebind({Variant(id), Variant(releaseCode)});
            if (!logged.step())
                track.execute(eventSql, engine::eventRow(withComment, id, releaseCode, settings_.user, Variant("")));
        }
    });
    if (auto failures = storedFailures(shared_.editDB, settings_.user))
        inOneTransaction(*shared_.editDB, [&] { failures->markReleased(ids); });
}

// A release cut short after its abstracts left the store (the process
// stopped, or the tracking or edits database failed) leaves its work list in
// Temp: the abstracts of it that are out of the store and in their release
// file get their events and edit results now. The list then goes; abstracts
// still in the store are taken up again by this release.
void QuarnRelease::FinishCutRelease()
{
    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
    inprocess::InProcessTables store(inProcess);
    std::map<int32_t, std::vector<int32_t>> cut;   // bundle id -> abstracts out of the store
    for (const auto& [id, bundleId] : store.workListOutOfStore(settings_.user))
        cut[bundleId].push_back(id);
    std::vector<int32_t> finished;
    if (!cut.empty()) {
        const int32_t lengthA = engine::requiredLayout(shared_).RecordLength(vexRecordTypeA);
        for (const auto& [bundleId, ids] : cut) {
            if (bundleId < 0 || bundleId > 9999999)
                continue;
            const std::set<int32_t> present =
                release::abstractsIn(fs::path(settings_.quarnedAbsDir) / release::releaseFileName(bundleId), lengthA,
                                     settings_.crlf, 0, settings_.installationFolder);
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
    fs::path file;
    bool existed = false;
    uintmax_t size = 0;
};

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
// appended all or nothing; an abstract this release already wrote into it
// before it stopped (after the length the file had when the release began)
// is not written again. Once every file is
// complete, the released abstracts leave the store in one transaction: that
// is the moment the release happens. Should the files not all be written, or
// the store not take the change, the files are put back as they were and
// nothing is released. The events and edit results follow; when they fail,
// the work list stays for the next release to finish (FinishCutRelease).
bool QuarnRelease::CreateReleaseFile(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    std::string fileList;
    std::vector<int32_t> released;
    std::vector<FileBefore> before;
    bool inStore = true;   // the released abstracts have not left the store yet
    try {
        Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
        inprocess::InProcessTables store(inProcess);
        const int32_t lengthA = engine::requiredLayout(shared_).RecordLength(vexRecordTypeA);

        release::FolderLock lock;
        for (;;) {
            const int error = lock.acquire(settings_.quarnedAbsDir);
            if (error == 0)
                break;
            const std::string text = std::system_category().message(error);
            if (error == ENOENT || error == ENOTDIR) {
                showMessageBox(text, "Quarnel", MsgButtons::OK, MsgIcon::Stop);
                return false;
            }
            if (showMessageBox("Function: CreateReleaseFile\r\n" + text, "Quarnel", MsgButtons::RetryCancel,
                               MsgIcon::None) != MsgResult::Retry)
                return false;
        }

        inprocess::AbstractReader readAbstract(store);
        const std::vector<int32_t> bundles = store.workListBundles(settings_.user);
        // Where this release begins each file is noted before it appends to
        // any: a file that already held records (an earlier release, another
        // installation's, or one put there by someone else) keeps them, and
        // only what this release wrote itself before a stop, after that
        // length, is taken as written.
        const auto fileOf = [&](int32_t bundleId) {
            return fs::path(settings_.quarnedAbsDir) / release::releaseFileName(bundleId);
        };
        inOneTransaction(inProcess, [&] {
            store.ensureReleaseJournal();
            for (int32_t bundleId : bundles) {
                const fs::path file = fileOf(bundleId);
                const uintmax_t size = release::lengthOf(file, settings_.installationFolder);
                store.noteReleaseFileStart(file.string(), settings_.user, static_cast<int64_t>(size));
            }
        });
        for (int32_t bundleId : bundles) {
            const fs::path file = fileOf(bundleId);
            const std::vector<int32_t> ids = store.workListIds(std::to_string(bundleId), settings_.user);
            const int64_t start = store.releaseFileStart(file.string(), settings_.user).value_or(0);
            const std::set<int32_t> present = release::abstractsIn(file, lengthA, settings_.crlf,
                                                                   static_cast<uintmax_t>(start), settings_.installationFolder);
            std::error_code ec;
            FileBefore was{file, fs::exists(fs::symlink_status(file, ec)), 0};
            if (was.existed)
                was.size = release::lengthOf(file, settings_.installationFolder);
            release::appendAllOrNothing(file, [&](const ChunkWriter& write) {
                for (int32_t id : ids) {
                    if (present.count(id))
                        continue;
                    std::optional<std::string> read = readAbstract.read(id);
                    if (!read)
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is no longer in process.");
                    std::string record = std::move(*read);
                    if (record.empty())
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is empty.");
                    record[0] = 'A';
                    if (settings_.crlf)
                        record += "\r\n";
                    write(record);
                }
            }, settings_.installationFolder);
            before.push_back(was);
            fileList += (fileList.empty() ? "" : ", ") + file.string();
            released.insert(released.end(), ids.begin(), ids.end());
        }

        int32_t left = 0;
        inOneTransaction(inProcess, [&] {
            inprocess::AbstractRemover(store).remove(released);
            store.forgetReleaseFileStarts(settings_.user);
            left = store.count();
        });
        inStore = false;
        FinishReleased(released);
        inOneTransaction(inProcess, [&] { store.clearWorkList(settings_.user); });
        strFilenames = fileList;
        iReleased = static_cast<int32_t>(released.size());
        iInprocess = left;
        return true;
    } catch (...) {
        // The box says itself where the abstracts stand: of a lost server
        // connection only what happened.
        const std::string what = describeCurrentCause();
        if (inStore) {
            // Nothing released: the files go back to what they held before.
            const bool restored = putBack(before, settings_.installationFolder);
            if (restored)
                try {
                    Connection& inProcess = engine::required(shared_.inProcessDB, "in-process");
                    inOneTransaction(inProcess, [&] {
                        inprocess::InProcessTables(inProcess).forgetReleaseFileStarts(settings_.user);
                    });
                } catch (...) {
                    // Kept, the lengths still name only what this release wrote.
                }
            ShowErrorBox("SystemModule", "CreateReleaseFile",
                         restored ? std::string("Error in creating release file. Nothing was released; the release "
                                                "files are as they were.")
                                  : std::string("Error in creating release file. Nothing was released; the release "
                                                "files could not all be put back: finishing the release completes "
                                                "them without writing an abstract twice."),
                         what);
            strFilenames.clear();
            iReleased = 0;
        } else {
            ShowErrorBox("SystemModule", "CreateReleaseFile",
                         "Error in creating release file. The abstracts are released; finishing the release "
                         "completes their release events and edit results.",
                         what);
            strFilenames = fileList;
            iReleased = static_cast<int32_t>(released.size());
        }
        return false;
    }
}

} // namespace quarnel
