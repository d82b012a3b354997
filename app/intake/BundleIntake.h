#pragma once

#include "EndOfBundle.h"
#include "IntakeJournal.h"
#include "ZipExtraction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quarnel {
class OpenFolder;
class PlainFileRefused;
class clsBundle;
}
namespace quarnel::shell {
struct InProcessState;
class RawFile;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::intake {

// What the take-in reads from and does to the bundle selection window.
class BundleSelectionView {
public:
    virtual ~BundleSelectionView() = default;
    virtual std::string dateText() const = 0;        // mskDate, "mm/dd/yyyy"
    virtual std::string sourceText() const = 0;      // cmbSource
    virtual std::string comments() const = 0;        // txtComments
    virtual bool outOfState() const = 0;             // chkOutOfState
    virtual bool va() const = 0;                     // chkVA
    virtual bool driveA() const = 0;                 // optDriveA
    virtual std::string listFolder() const = 0;      // the folder File1 lists
    virtual void setListFolder(const std::string& folder) = 0;
    virtual std::string chosenName() const = 0;      // lblSelFileName
    // optDefault selected (the raw folder listed) and the list re-read.
    virtual void showRawFolder() = 0;
    virtual void hideWindow() = 0;
    virtual void unloadWindow() = 0;
};

// What the take-in reads of a rejected bundle, for frmBundReject.
struct RejectReasons {
    bool size = false, reservepos = false, recordtype = false, version = false, registered = false;
    std::string recordTypeText;      // "Not Readable" when empty
    std::string abstractsText;       // "Not Readable" when 0
    std::string versionText;         // "Not Readable" when empty
};
RejectReasons rejectReasonsOf(const std::string& failureReason, const clsBundle& bundle);

// The conversion library's calls used by the take-in (Morvet by default).
class BundleConversion {
public:
    virtual ~BundleConversion() = default;
    virtual int32_t get_record_type(const std::string& path) = 0;
    virtual int32_t get_file_version(const std::string& path) = 0;
    virtual int32_t set_output_size(int32_t length, int32_t lineEndKind, int32_t version) = 0;
    virtual int32_t convert_file_to_10(const std::string& input, const std::string& output) = 0;
};
std::unique_ptr<BundleConversion> morvetConversion();

// The program around the take-in: the editor window, the pointer, the
// processing after intake, the rejection window, the menus.
struct IntakeHooks {
    std::function<void(bool)> setEditorEnabled;
    std::function<void(bool)> setBusy;
    std::function<void(bool)> setOriginalRun;
    std::function<void()> ProcessLoadedBundle;
    std::function<void(const RejectReasons&)> showRejectReasons;
    std::function<void()> SetMnuStatus;
    std::function<void()> yield;
};

// The message for a bundle whose first record (ended by a line end) is not
// as long as its record type and layout version say; "" when it is, or when
// the file has no line ends (its length is checked by the conversion).
std::string recordLengthProblem(const std::filesystem::path& file);

// Why the converted copy could not be written into `folder` (the "temp"
// folder beside the raw file; `makingFolder` the error of its creation): the
// folder missing or not writable, with the system's reason, or the disk too
// full for the converted copy of `inputRecords` records.
std::string outputProblem(const std::filesystem::path& folder, const std::error_code& makingFolder,
                          uintmax_t inputRecords);

// The text of a conversion result of 0 or less.
std::string conversionProblemText(int32_t result);

// The message for a raw file that is not taken in because it cannot be
// opened as the raw folder's own plain file: the text of result 0 ("Can't
// open input file."), a line end, and the file's name with what it is (a
// link, a pipe, a second name) or why it could not be opened (for a file
// the user may not read, its owner, group and mode).
std::string rawFileProblemText(const PlainFileRefused& refused);

// The OK command of the bundle selection window: checks the inputs, unpacks
// a zipped file, converts the chosen file into a version 10 copy in "temp"
// beside it, and hands the copy to the bundle engine, which registers and
// files it (then its abstracts are registered into the in-process store) or
// rejects it (its reasons are shown). The raw file as received is removed
// only once the bundle is filed and its abstracts registered, or once it is
// filed as rejected (then it is kept in the rejected-bundle folder as
// "<name>.received"). A note beside the in-process database records how far
// a take-in got, so that CompletePendingIntake can finish or undo it.
class BundleIntake {
public:
    BundleIntake(shell::SessionStores& stores, const shell::SessionFolders& folders, shell::InProcessState& inProcess,
                 shell::SessionObjects& objects, BundleSelectionView& view, IntakeHooks hooks,
                 BundleConversion* conversion = nullptr);
    ~BundleIntake();

    void cmdOk_Click();

    // State kept for the program (gReceivedDate, gDoNotRelease, gBundle).
    const std::string& receivedDate() const { return gReceivedDate_; }
    int16_t doNotRelease() const { return gDoNotRelease_; }
    std::shared_ptr<clsBundle> bundle() const { return gBundle_; }

    UnzipLimits unzipLimits;

private:
    bool checkInputs();
    // The take-in's note, written before the raw file `name` of `rawFolder`
    // leaves it for the take-in folder `work`: a stop from then on leaves a
    // note that names the file, or nothing moved. The converted copy, in
    // `work`, as the note names it.
    disposition::IntakeNote beginTakeIn(const OpenFolder& rawFolder, const std::string& name, const OpenFolder& work);
    // The raw file `name` of the raw folder `rawFolder`, held in the take-in
    // folder `work` (HeldRawFile.h), taken in, as its note (beginTakeIn)
    // says. `converted`: the converted copy as the bundle engine reaches it
    // (through its open folder).
    void takeIn(const OpenFolder& rawFolder, const std::string& name, const OpenFolder& work,
                const std::filesystem::path& converted, disposition::IntakeNote note);
    // What became of the chosen bundle: registered and filed as accepted,
    // rejected and filed as such, or neither (nothing filed; the engine's
    // box said why).
    enum class ChosenBundle { Selected, Rejected, NotFiled };
    ChosenBundle RegisterChosenBundle(const std::string& path, const std::string& comments, std::string source,
                                      disposition::IntakeNote& note);
    // The OK command's error report; for a take-in under way, with what was
    // kept and what finishes it.
    void reportError(const std::string& description, int32_t number);

    // How far the take-in under way came: begun (its note written, nothing
    // filed yet), its bundle filed, or every abstract registered.
    enum class TakeInReached { None, Begun, Filed, Registered };
    TakeInReached reached_ = TakeInReached::None;
    std::filesystem::path takingIn_;   // its raw file

    shell::SessionStores& stores_;
    const shell::SessionFolders& folders_;
    shell::InProcessState& inProcess_;
    shell::SessionObjects& objects_;
    BundleSelectionView& view_;
    IntakeHooks hooks_;
    std::unique_ptr<BundleConversion> ownConversion_;
    BundleConversion* conversion_;
    std::string gReceivedDate_;
    int16_t gDoNotRelease_ = 0;
    std::shared_ptr<clsBundle> gBundle_;
};

// Completes or undoes a take-in that a stopped process left (its note):
// a bundle not yet filed is unregistered and its raw file kept; a filed one
// gets the rest of its abstracts registered and its raw file removed.
// Returns true when a note was found.
bool CompletePendingIntake(shell::SessionStores& stores, shell::InProcessState& inProcess,
                           shell::SessionObjects& objects);

// Finishes a take-in left unfinished in this run (its note standing whole)
// before a command that would begin other work on the store (a take-in, a
// pull): completed when its bundle was filed, else undone; a box says which
// (or the engine's box why it could not be completed yet), and the command
// stops. False when no such take-in stood.
bool finishUnfinishedTakeIn(shell::SessionStores& stores, shell::InProcessState& inProcess,
                            shell::SessionObjects& objects, const std::function<void()>& setMnuStatus);

// Drops the registration of a bundle a take-in of this registrar's store
// made and left for good: the store's active bundle, registered under the
// registrar's user id with no abstract registered, while the store holds
// nothing and no take-in note stands (its take-in stopped before an
// abstract was registered, and its note was removed since, as the box about
// a damaged note allows). Its accepted copy and archive go with it; its raw
// file is still in the raw folder. A colleague's take-in, or this
// registrar's on another workstation, is never this store's active bundle.
// True when one was dropped; a tracking database out of reach leaves it for
// the next time.
bool dropAbandonedRegistration(shell::SessionStores& stores, shell::InProcessState& inProcess,
                               shell::SessionObjects& objects);

// Removes the user's own take-in folders that a stopped take-in left in the
// raw folder `rawFolder` of the installation in `installation` ("temp." or
// "temp1." and six characters, made by this account, with the converted copy
// or unpacked members in them), except one a take-in under way holds and the
// one the take-in note names. A raw folder the take-in would refuse
// (RawFolder.h) is left alone. Returns the number removed.
// What such a folder held out of the raw folder goes back there first
// (an archive not marked unpacked, a take-in's raw file; the members of an
// unpacking that went past its mark), checked by `sameAs` against the
// registered bundles: a file of registered records goes beside its name,
// with a box naming the bundle (HeldRawFile.h).
int removeLeftTakeInFolders(const std::filesystem::path& installation, const std::filesystem::path& rawFolder,
                            const std::filesystem::path& inProcessFolder, const SameRecords& sameAs = {});

// Names in one box the take-in folders in `rawFolders` of accounts that
// have left the installation in `installation` (gone, or no longer of its
// group) that hold, or may hold, a delivery out of the raw folder
// (heldDeliveriesIn), with the administrator's command that gives each to
// this account: its next start then puts the files back. Nothing of them is
// read or changed. The one the take-in note in `inProcessFolder` names is
// left to the note.
void nameDepartedHeldDeliveries(const std::filesystem::path& installation,
                                const std::vector<std::filesystem::path>& rawFolders,
                                const std::filesystem::path& inProcessFolder);

// The take-in's steps of the recovery at the start (RecoverAtStart), with
// `processTakenIn` as the processing after intake.
disposition::TakeInRecovery takeInRecovery(shell::SessionStores& stores, const shell::SessionFolders& folders,
                                           shell::InProcessState& inProcess, shell::SessionObjects& objects,
                                           std::function<void()> processTakenIn);

// Holds a take-in's own folder while the take-in uses it, so that the start
// of another copy of the program on the same account leaves it alone.
class TakeInFolderHold {
public:
    explicit TakeInFolderHold(const std::filesystem::path& folder);
    ~TakeInFolderHold();
    TakeInFolderHold(const TakeInFolderHold&) = delete;
    TakeInFolderHold& operator=(const TakeInFolderHold&) = delete;

private:
    int fd_ = -1;
};

// The accepted copy's file name: "A", the seven-digit bundle id, ".BUN".
std::string acceptedCopyName(int32_t bundleId);



} // namespace quarnel::intake
