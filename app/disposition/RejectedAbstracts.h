#pragma once

#include "DispositionRun.h"
#include <set>

namespace quarnel::shell {
struct SessionFolders;
}

namespace quarnel::disposition {

// RejAbs.BUN, the shared file of rejected abstracts, and the rejection of
// every abstract in process into it.
//
// An abstract goes into the file once and leaves its table once: the
// append is noted first in "RejAbs.pending" beside the in-process database
// (the abstract, the file's length before the append, where the abstract
// comes from, and how many reject events it had), so that a process stopped
// after the append is finished by the next start (CompletePendingReject):
// an abstract the file holds after that length leaves its table, gets its
// disposition and, when rejected from the store, its one reject event. The
// file is shared by every user of the installation, so nothing is ever cut
// from it: a record found there is never written again.
// Where a rejected abstract comes from: the store (Reject All, which logs
// its reject event), or the set-aside table at the release (its event was
// logged when it was set aside).
enum class RejectedFrom { Store, SetAside };

// "RejAbs.pending": the abstract, the file's length before its append,
// where it comes from and the reject events it had then.
struct RejectNote {
    int32_t absRefId = 0;
    uintmax_t length = 0;
    RejectedFrom from = RejectedFrom::Store;
    int32_t eventsBefore = 0;   // negative: unknown (a note of an earlier version)
};
NoteRead<RejectNote> readRejectNote(const std::filesystem::path& folder);

class RejectedAbstracts : DispositionPart {
public:
    RejectedAbstracts(DispositionRun& run, shell::SessionFolders& folders) : DispositionPart(run), folders_(folders) {}

    using From = RejectedFrom;

    bool RejectAllAbstracts();
    // Appends one record to the file, whole or not at all.
    void AppendRejectedAbstract(const std::string& record);
    // Appends one abstract's record unless a stopped run already did, then
    // runs `afterAppend` (the abstract leaving its table) with the reject
    // events the abstract had before its append.
    void appendRejectedOnce(int32_t absRefId, const std::string& record, From from,
                            const std::function<void(int32_t eventsBefore)>& afterAppend);
    // Finishes a rejection a stopped process left noted; true when one was.
    bool CompletePendingReject();
    // Forgets a rejection from the store left noted (its abstract aborted
    // with its bundle); true when there was one.
    bool forgetPendingFromStore();
    // The abstract a stopped rejection has appended to the file already
    // while it still stands in its table (the store, or the set-aside
    // rejected rows): the next command's gate or the next start lets it
    // leave its table without writing it again. None when no rejection is
    // on its way so.
    std::optional<int32_t> appendedStillInItsTable();
    std::filesystem::path rejectedAbstractsFile() const;
    // Which of `absRefIds` the file holds a record of (by the reference
    // number each record is stamped with), the file walked a record at a
    // time from its start; none when there is no file.
    std::set<int32_t> inTheFile(const std::set<int32_t>& absRefIds) const;

private:
    using Note = RejectNote;
    // Whether the file holds `record` after `length` bytes.
    bool appendedAfter(uintmax_t length, const std::string& record) const;
    // Whether the file holds, after `length` bytes, a record stamped with
    // the reference number `absRefId`.
    bool appendedAfter(uintmax_t length, int32_t absRefId) const;
    std::string readRejected(uintmax_t from) const;
    uintmax_t rejectedLength() const;
    // `use` given the file as reached through its folder, opened as the
    // installation's working folder (OpenFolder.h); what it throws names
    // the file by its own path.
    template <typename Use>
    auto inItsFolder(const Use& use) const;
    // Disposition "Rejected", and the reject event unless it was logged.
    void rejectedFromStore(int32_t absRefId, int32_t eventsBefore);
    int32_t rejectEvents(int32_t absRefId);
    std::string afterRejectAllFailed(size_t all);

    shell::SessionFolders& folders_;
};

} // namespace quarnel::disposition
