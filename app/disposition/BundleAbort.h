#pragma once

#include "DispositionRun.h"
#include "OpenFolder.h"

namespace quarnel {
class Connection;
}
namespace quarnel::shell {
struct SessionFolders;
}

namespace quarnel::disposition {

class HeldAbstracts;
class RejectedAbstracts;
struct AbortReached;

// The bundle's file to put back: its accepted copy, and where it goes.
struct AbortPutBack {
    std::filesystem::path accepted, target;
};

// The note of an abort ("Abort.pending"): the bundle and its file to put
// back. A note whose bundle file is neither back at its target nor can be
// put back from its accepted copy is read as damaged: finishing that abort
// would take the bundle apart with no file of it left. A target whose folder
// is gone or fails the raw folder's check is read, with the accepted copy
// at hand: the start puts the file back elsewhere (CompletePendingAbort).
struct AbortNote {
    int32_t bundleId = 0;
    AbortPutBack putBack;
};
// `installation`: the program folder whose working folders the note may name
// the files in (notedFile).
NoteRead<AbortNote> readAbortNote(const std::filesystem::path& folder, const std::filesystem::path& installation);

// Why the bundle's file cannot be put back as `target` (a path in a raw
// bundle folder of the installation `installation`): a folder stands under
// its name, or a file this account may not replace (another account's, in a
// folder with the sticky bit). "" when it can, or when the folder itself is
// refused (the abort says so by the folder's refusal).
std::string putBackRefusal(const std::filesystem::path& installation, const std::filesystem::path& target);

// The file that stands under `target` now, which the put-back would
// replace, and the question the registrar answers before it is: plain for a
// file of the registrar's own, and for another account's saying whose it is
// and that it has not been taken in (a delivery, it may be). None when
// nothing stands there (or its folder is refused: the abort says so).
struct ReplacedByPutBack {
    FileIdentity identity;
    std::string question;
};
std::optional<ReplacedByPutBack> fileReplacedByPutBack(const std::filesystem::path& installation,
                                                       const std::filesystem::path& target);

// Whether the note of an abort in `folder` is of an abort done but for its
// note: its bundle no longer registered in `track`. The registration goes
// only once the file is put back and the bundle's rows are out of every
// store, so nothing of it is left to finish, whatever the store holds since
// and wherever its file has gone (taken in again, perhaps). False when no
// note stands, or the tracking database cannot tell.
bool abortNoteDone(const std::filesystem::path& folder, const std::filesystem::path& installation, Connection& track);

// The abort of a bundle taken in.
class BundleAbort : DispositionPart {
public:
    BundleAbort(DispositionRun& run, HeldAbstracts& held, RejectedAbstracts& rejected, shell::SessionFolders& folders)
        : DispositionPart(run), held_(held), rejected_(rejected), folders_(folders)
    {
    }

    using PutBack = AbortPutBack;
    // Puts the bundle's file back, then removes what the intake of bundle
    // `bundleId` left in the three databases, then its filed copies (the
    // accepted copy and the zip archive; the file put back stays). Noted
    // first ("Abort.pending": the bundle and the file to put back), so that
    // a stop anywhere is finished at the next start (CompletePendingAbort);
    // every step can run again, and the accepted copy, which the put-back is
    // made from, goes last. Nothing is done when the file is neither at its
    // target already nor can be put back from the accepted copy. The notes of
    // the work it undoes (a Hold All or Reject All of the bundle's abstracts,
    // a batch or an abstract on its way out of the store) go once it is
    // noted: no later start takes them for its own. An abort the bundle no
    // longer allows (WhatMayRun), or whose file would go back into a folder
    // that is gone or fails the raw folder's check, is refused in a box.
    // The put-back replaces nothing at its target but `replacing`, the file
    // the registrar chose in Save As to replace there, and that only while
    // the name still leads to it: a file that has come under the name since
    // stays, and the bundle's goes beside it (a box says so). The choice is
    // not noted: a start that finishes the abort replaces nothing but the
    // bundle's own file.
    void AbortBundle(int32_t bundleId, const std::function<void(const std::string&)>& progress,
                     const PutBack& putBack, const std::optional<FileIdentity>& replacing = std::nullopt);
    // Finishes an abort a stopped process left; true when one was noted.
    // Should the folder of its target be gone or fail the raw folder's check
    // (a raw folder chosen for that run, since removed, renamed or given to
    // another group), the file goes back into the raw folder set at login
    // (else the installation's), under a name no file there has, noted
    // anew first, and a box says where; nothing is written in the folder
    // refused. When neither can take it, the abort stops as any other
    // stopped abort, its box naming each folder's refusal.
    bool CompletePendingAbort();
    // Ends the note of an abort that was done but for its note (and perhaps
    // the removal of its filed copies; abortNoteDone), whether its file is
    // still at hand or has been taken in again since, by the registrar or a
    // colleague, and whatever the store holds since: nothing is left to
    // finish, and the file is never put back a second time. The filed
    // copies left go with the note; a note that cannot be removed is named
    // in a box. The start and the gate before each command end it so, so
    // that it never stops work. True when the abort was done; a note whose
    // bundle is still registered stays (read as damaged without its file).
    bool endFinishedAbort();

private:
    // `rawFolders`: where the file goes back should the folder of its
    // target be gone or refused (none: that stops the abort). `resumed`:
    // the abort of a stopped run, noted already.
    void takeApart(int32_t bundleId, const std::function<void(const std::string&)>& progress, const PutBack& putBack,
                   const std::optional<FileIdentity>& replacing, const std::vector<std::filesystem::path>& rawFolders,
                   bool resumed);
    // Ends the program with the box of an abort stopped by `cause`: whether
    // it is noted (as its note stands, whatever failed after its rename),
    // where the bundle stands and what finishes it.
    [[noreturn]] void stopped(int32_t bundleId, AbortReached& reached, const std::filesystem::path& accepted,
                              std::filesystem::path placed, const std::string& cause, bool serverGone);
    // What a stopped run's abort, finished now, had done before, as far as
    // the stores can still be read: `placed` is where the note puts the file
    // back from the accepted copy `accepted`.
    void readWhereItStands(int32_t bundleId, AbortReached& reached, const std::filesystem::path& accepted,
                           const std::filesystem::path& placed);

    HeldAbstracts& held_;
    RejectedAbstracts& rejected_;
    shell::SessionFolders& folders_;
};

} // namespace quarnel::disposition
