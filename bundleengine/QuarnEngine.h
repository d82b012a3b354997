#pragma once

#include "Connection.h"
#include "NAACCRLayout.h"
#include "OpenFolder.h"
#include "QuarnObjectsApi.h"
#include "QuarnRelease.h"
#include "RegistrationProgress.h"
#include "Registrations.h"
#include "ReleaseProgress.h"
#include "Variant.h"
#include "clsBundle.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel {

struct EngineProcessState;

// The bundle engine: examines and verifies a bundle file, registers the
// bundle and its abstracts in the tracking database, stamps the abstracts and
// moves them into the user's in-process store, files, archives or rejects the
// bundle file, logs processing events and writes the release files.
//
// Ownership: the engine owns its one bundle description (shared with the
// program, which keeps it as its active bundle). The connections, the record
// layout, the event table and the identifying fields of the record read last
// are kept in the process's engine state (EngineProcessState, ModGlobal.h),
// which every engine object alive at the same time shares: setting the
// tracking, in-process or edits connection or the record layout through one
// engine object sets it for all of them. The program makes one engine object
// and keeps it until the process ends.
//
// No member raises an error to its caller: failures are shown through the
// message-box service (the engine's error box, or a message box of the
// member's own that says what went wrong) and the member returns. Members that the program must be able to check return
// whether they succeeded.
// What stopped a registration of abstracts (QuarnEngine::RegisterAbstracts):
// the store whose work failed, named for the registrar ("the in-process
// store <path>", "the tracking database", "the bundle file <path>"), the
// failure's cause (of a lost server connection only what happened), and how
// many of the bundle's abstracts were registered then (-1: not known).
struct RegistrationStop {
    enum class Where { TrackingDatabase, InProcessStore, BundleFile };
    Where where = Where::TrackingDatabase;
    std::string place;
    std::string cause;
    int32_t registered = -1;
    int32_t count = 0;
};

class QUARNOBJECTS_API QuarnEngine {
public:
    QuarnEngine();
    ~QuarnEngine();

    // Bundle ids and registration. Ids are taken and the counter advanced in
    // one write transaction of the tracking database, so two workstations
    // never get the same id and one that dies never blocks the others.
    // NewBundleId returns 0 when no id could be taken (after its report).
    int32_t NewBundleId();
    // Takes the next bundle id and adds the bundle's registration row
    // in one transaction; sets the description's BundleId. False (after the
    // error box) when nothing was registered; BundleId then keeps its value.
    bool RegisterBundle(const std::string& strUser, const std::string& strUserSource = {},
                        const std::string& strComment = {});

    // Examination and verification.
    std::shared_ptr<clsBundle> CreateBundle(const std::string& strBundleName);
    // The bundles whose abstracts are the records of `convertedCopy` (a
    // take-in's version 10 copy, every record ended by CR LF), whatever the
    // name of the file they were registered from: as many, and each
    // abstract's identifying fields as registered equal to those of the
    // record in its place, in order. The same delivery taken in before, by
    // whoever, under whatever name. Found by the names of the first record
    // (Registrations::bundlesBeginningWith), then compared whole. None when
    // the tracking database or the file cannot be read (the take-in's own
    // steps then say why).
    std::vector<inprocess::Registrations::Registered> BundlesRegisteredFrom(const std::string& convertedCopy);
    bool Verify();
    const std::string& FailureReason() const { return failureReason_; }
    void setFailureReason(const std::string& s) { failureReason_ = s; }

    // Files the bundle: "Rejected" copies it into RejBunDir; "Selected" writes
    // the accepted copy and the zip archive and deletes the converted file
    // (any other text does the same with the accepted copy under the
    // bundle's own name).
    // False when filing failed (after its message box).
    bool DisposeBundle(const std::string& Disposition);

    // Registers, stamps and transfers every abstract of the description.
    // False when the run stopped (after its report); what was committed
    // before stays, and a new call continues after the last registered
    // abstract without registering any twice. The progress window is shown
    // whatever blnShowProgress says; the argument stays because it is part of
    // the member's published form, which the program calls with true.
    bool RegisterAbstracts(bool blnShowProgress);
    // What stopped the last RegisterAbstracts; none after one that finished.
    const std::optional<RegistrationStop>& LastRegistrationStop() const { return lastStop_; }
    // Finishes the registration batch that a stopped process left between
    // the in-process store and the tracking database (the batch journaled in
    // the store): kept when its registrations were committed, taken out of
    // the store otherwise, so that the next registration takes it again.
    // False (after the error box) when it could not be done.
    bool CompleteTransfers();
    // Adds the registration row of the record whose identifying
    // fields were read last (PullupAbstractInfo). 0, or -1 after a report.
    int16_t RegisterAbstract(int32_t AbsRefID, const std::string& Abstractor);
    // The record's text, read by the description's own slot rule, with every
    // byte below 32 or from 127 up replaced by a blank. Record numbers are
    // 32-bit so that bundles of more than 32,767 abstracts can be read.
    std::string getAbstract(int32_t RecordNumber);
    std::shared_ptr<clsBundle> GetBundle();
    // Refills the engine's description for a bundle that was registered and
    // filed before (a registration to be completed after the program
    // stopped): its accepted copy in AccBunDir, its record type and version,
    // its line-end rule (the accepted copy has two blanks where the bundle had
    // CR LF) and its count; BundleId set, Status 0. The caller sets the
    // received date and the do-not-release bits again. An accepted copy that
    // is missing or of no whole number of records gives the error box and
    // Status -1.
    std::shared_ptr<clsBundle> ReopenBundle(int32_t BundleId);

    // Settings.
    void setTrackDB(std::shared_ptr<Connection> c);
    const std::string& RawAbsDir() const { return rawAbsDir_; }
    void setRawAbsDir(const std::string& s) { rawAbsDir_ = s; }
    const std::string& AccBunDir() const { return accBunDir_; }
    void setAccBunDir(const std::string& s) { accBunDir_ = s; }
    const std::string& InProcessDir() const { return inProcessDir_; }
    void setInProcessDir(const std::string& s) { inProcessDir_ = s; }
    const std::string& ArchBunDir() const { return archBunDir_; }
    void setArchBunDir(const std::string& s) { archBunDir_ = s; }
    std::shared_ptr<Connection> InProcessDB() const;
    void setInProcessDB(std::shared_ptr<Connection> c);
    const std::string& User() const { return user_; }
    void setUser(const std::string& s) { user_ = s; }
    std::shared_ptr<NAACCRLayout> RecordLayout() const;
    void setRecordLayout(std::shared_ptr<NAACCRLayout> l);

    // Reads the identifying fields of a record into the process's engine
    // state.
    void PullupAbstractInfo(int32_t RecordNumber);
    // Appends one row to the event log.
    void TrackEvent(int32_t iAbsRefId, int16_t EventCode, const Variant& comment = Variant(""));
    // The same, a failure raised to the caller instead of told in a box.
    void logEvent(int32_t iAbsRefId, int16_t EventCode, const Variant& comment = Variant(""));
    std::shared_ptr<Connection> EditDB() const;
    void setEditDB(std::shared_ptr<Connection> c);
    int16_t getTrackEventCode(const std::string& EventDescription);
    std::string getTrackEventDescription(int16_t EventCode);
    // Adds the abstract's row to the in-process store.
    void TransferInProcess(int32_t AbsRefID, const std::string& Abstract);
    // Writes the releasable abstracts into their bundles' release files
    // (through a QuarnRelease, QuarnRelease.h). The counts are 32-bit for
    // bundles of more than 32,767 abstracts. Returns false when the release
    // did not finish (its box was shown): then iReleased counts the abstracts
    // that left the store all the same (0 when the files were put back as
    // they were) and iInprocess those still in it; the next Release finishes
    // what was left.
    //
    // `scope` limits what it takes to those abstracts (the ones in process
    // when the registrar's release began, so that a release completed after
    // a stop never takes abstracts that came into the store since); without
    // one every releasable abstract is taken.
    bool Release(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess,
                 const std::optional<std::set<int32_t>>& scope = std::nullopt);
    // What a release cut short left of its work list, settled without
    // releasing anything more: after its moment (the list noted released:
    // every abstract of it is in its release file) its abstracts still in
    // the store leave it, then their release events and edit results follow,
    // and the list goes; before it, a list whose release files hold nothing
    // of it goes (one whose file grew is left to the next Release). A failure
    // raises, what was done so far staying done.
    void FinishReleasedAbstracts();
    // Where the user's last release stands while its work list is left in
    // the store (it did not finish); nullopt when none is left. A store that
    // cannot be read raises.
    std::optional<ReleaseStanding> LastReleaseStanding();

    const std::string& QuarnedAbsDir() const { return quarnedAbsDir_; }
    void setQuarnedAbsDir(const std::string& s) { quarnedAbsDir_ = s; }
    // The installation's folder: the folders filed and released into are
    // reached as its working folders (OpenFolder.h: no link followed below
    // it, folders of its group), and release files already in the release
    // folder are read only when they belong to its group (SharedFile.h).
    // Unset, the folders are used as their paths lead (a test's engine).
    const std::string& InstallationFolder() const { return installationFolder_; }
    void setInstallationFolder(const std::string& s) { installationFolder_ = s; }
    const std::string& RejAbsDir() const { return rejAbsDir_; }
    void setRejAbsDir(const std::string& s) { rejAbsDir_ = s; }
    const std::string& RejBunDir() const { return rejBunDir_; }
    void setRejBunDir(const std::string& s) { rejBunDir_ = s; }
    bool crlf() const { return crlf_; }
    void setcrlf(bool b) { crlf_ = b; }

    // The registration's progress window (none: nothing is shown). The
    // program's window object outlives the engine's use of it.
    void setProgress(RegistrationProgress* p) { progress_ = p; }
    // At most how many abstracts registration commits at once (at least 1;
    // never more than 5,000).
    void setCommitEvery(int32_t n) { commitEvery_ = n < 1 ? 1 : n; }
    // The window a release shows its progress in (none: nothing is shown);
    // marking every abstract for release shows its own there too. The
    // program's window object outlives the engine's use of it.
    void setReleaseProgress(ReleaseProgress* p) { releaseProgress_ = p; }
    ReleaseProgress* releaseProgress() const { return releaseProgress_; }
    // At most how many released abstracts leave the store in one
    // transaction (at least 1).
    void setRemoveEvery(int32_t n) { removeEvery_ = n < 1 ? 1 : n; }

private:
    clsBundle& bundle();
    template <typename Work>
    auto withRelease(const std::optional<std::set<int32_t>>& scope, Work&& work);
    // The record layout of the process's engine state; error 91 when unset.
    const NAACCRLayout& requiredLayout() const;
    // The slot of one record of the description's file: the record length of
    // its record type, plus 2 with line ends; 0 for a type without length.
    int32_t recordSlot() const;
    int32_t recordLength() const;
    std::string WriteRawAbstractFile(const std::string& acceptedPath);
    bool fileAccepted(bool namedById, std::deque<OpenFolder>& open);
    // The folder `dir` opened as a working folder of the installation of
    // `kind` (openWorkingFolder). Throws WorkingFolderRefused.
    OpenFolder workingFolder(const std::string& dir, const WorkingFolderKind& kind) const;
    // The description's file as the engine reads it: the accepted copy
    // through the folder it was filed into or reopened from, else by name.
    std::filesystem::path bundleFile() const;
    // The current exception's description (describeCurrentException), the
    // accepted copy named there by its own path.
    std::string describeFailure() const;
    std::vector<int32_t> registeredAbstractsIn(const std::string& file, int32_t slot);

    std::shared_ptr<EngineProcessState> shared_;
    std::string failureReason_;
    std::shared_ptr<clsBundle> bundle_;
    // The accepted copy the description names once filed or reopened, held
    // by its open folder: what is read of it is read there, whatever is put
    // in the folder's place meanwhile.
    struct Filed {
        OpenFolder folder;
        std::string fileName;
    };
    std::optional<Filed> filed_;
    std::string rawAbsDir_;
    std::string accBunDir_;
    std::string inProcessDir_;
    std::string archBunDir_;
    std::string quarnedAbsDir_;
    std::string installationFolder_;
    std::string rejAbsDir_;
    std::string rejBunDir_;
    bool crlf_ = false;
    std::string user_;
    RegistrationProgress* progress_ = nullptr;
    std::optional<RegistrationStop> lastStop_;
    int32_t commitEvery_ = 20000;
    ReleaseProgress* releaseProgress_ = nullptr;
    // Each abstract's row is a page of 8 KB, rewritten whole (to zeros) when
    // it leaves: 2,000 of them keep the store's log to some 20 MB.
    int32_t removeEvery_ = 2000;
};

} // namespace quarnel
