#include "QuarnEngine.h"

#include "AbstractStamp.h"
#include "BundleArchive.h"
#include "BundleFile.h"
#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "EngineConnections.h"
#include "FileNameText.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "PlainFile.h"
#include "QuarnRelease.h"
#include "ReferenceNumber.h"
#include "RegistrationBatch.h"
#include "Registrations.h"
#include "RegistrationWriter.h"
#include "ReleaseFile.h"
#include "SqlStatement.h"
#include "TrackingRows.h"
#include "VbHelpers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;
using engine::eventInsert;
using engine::eventRow;
using engine::required;

namespace {

// At most this many abstracts are registered in one batch (one transaction
// of each database); a server is sent few statements, not one a row.
constexpr int32_t kBatch = 5000;

// Event descriptions, spelt as the event table holds them.
const char* kRegisterAbstract = "Register Abstract";
const char* kStampAbstract = "Stamp Abstract";
const char* kTransferInProcess = "Transfer InProcess";

// The part of a path after its last folder separator ("\" or "/").
std::string baseName(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

clsBundle::DateTime lastWritten(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    return std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

// The first `limit` bytes of a bundle file (all of a shorter one) and, in
// `length`, its length: the file the name holds, never a link's target
// (PlainFile.h).
std::string headOf(const fs::path& file, size_t limit, uintmax_t& length)
{
    const int fd = openPlainFileForReading(file);
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    length = static_cast<uintmax_t>(st.st_size);
    std::string head(static_cast<size_t>(std::min<uintmax_t>(length, limit)), '\0');
    // Freshly opened: read from its start.
    head.resize(readUpTo(fd, head.data(), head.size(), file));
    return head;
}

// The filing report: a plain box, "Dispose Bundle" followed by the reason.
void disposeBundleBox(const std::string& reason, int32_t number)
{
    // Set apart from the caption by a colon; the number after a blank.
    showMessageBox("Dispose Bundle: " + reason + " " + std::to_string(number));
}

struct ProgressFinish {
    RegistrationProgress* p;
    ~ProgressFinish()
    {
        if (p)
            p->finish();
    }
};

// The "Reporting Hospital" of the registration window: the first record's
// reporting facility; a bundle whose records name none shows the source it
// was registered under.
std::string reportingHospitalShown(Connection& track, const clsBundle& b, const std::string& firstRecords)
{
    if (!firstRecords.empty())
        return firstRecords;
    return vb::Trim(inprocess::Registrations(track).userSourceOf(b.BundleId()).concatText());
}

// The registration window once records `first` to `last` of `count` are
// registered: each record's percentage that differs from the one shown
// before, until 100, then the window brought to the front.
void showRegistered(RegistrationProgress& progress, int32_t first, int32_t last, int32_t count, int32_t& shownPercent)
{
    for (int32_t i = first; i <= last && shownPercent != 100; ++i) {
        const auto percent = static_cast<int32_t>(vb::roundHalfEven(100.0 * i / count));
        if (percent != shownPercent) {
            shownPercent = percent;
            progress.setStatus(" Registering the bundle and its abstarcts.", percent);
        }
    }
    progress.bringToFront();
}

} // namespace

QuarnEngine::QuarnEngine() : shared_(shareEngineProcessState()) {}
QuarnEngine::~QuarnEngine() = default;

bool QuarnEngine::CompleteTransfers()
{
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        registration::completeJournaledBatch(track, inProcess);
        return true;
    } catch (...) {
        ShowErrorBox("DbModule", "CompleteTransfers",
                     "Error while completing the transfer of registered abstracts into the in-process store.",
                     describeCurrentException());
        return false;
    }
}

clsBundle& QuarnEngine::bundle()
{
    if (!bundle_)
        bundle_ = std::make_shared<clsBundle>();
    return *bundle_;
}

std::shared_ptr<clsBundle> QuarnEngine::GetBundle() { return std::make_shared<clsBundle>(); }

// ---------------------------------------------------------------- settings

const NAACCRLayout& QuarnEngine::requiredLayout() const { return engine::requiredLayout(*shared_); }

void QuarnEngine::setTrackDB(std::shared_ptr<Connection> c)
{
    shared_->trackDB = std::move(c);
    ReadTrackEvents();
}
std::shared_ptr<Connection> QuarnEngine::InProcessDB() const { return shared_->inProcessDB; }
void QuarnEngine::setInProcessDB(std::shared_ptr<Connection> c) { shared_->inProcessDB = std::move(c); }
std::shared_ptr<Connection> QuarnEngine::EditDB() const { return shared_->editDB; }
void QuarnEngine::setEditDB(std::shared_ptr<Connection> c) { shared_->editDB = std::move(c); }
std::shared_ptr<NAACCRLayout> QuarnEngine::RecordLayout() const { return shared_->layout; }
void QuarnEngine::setRecordLayout(std::shared_ptr<NAACCRLayout> l) { shared_->layout = std::move(l); }

// ---------------------------------------------------------------- examination

int32_t QuarnEngine::recordLength() const
{
    const int32_t type = bundlefile::recordTypeNumber(bundle_ ? bundle_->RecordType() : std::string());
    return type == 0 ? 0 : requiredLayout().RecordLength(type);
}

int32_t QuarnEngine::recordSlot() const
{
    const int32_t length = recordLength();
    return length == 0 ? 0 : length + (bundle_->crlf() ? 2 : 0);
}

std::shared_ptr<clsBundle> QuarnEngine::CreateBundle(const std::string& strBundleName)
{
    clsBundle& b = bundle();
    b.setname(strBundleName);
    filed_.reset();
    try {
        const fs::path file(strBundleName);
        uintmax_t length = 0;
        std::string firstLine = headOf(file, 7000, length);
        if (length < 1021) {
            // Too short to hold one record of any type: rejected for its size
            // rather than left with the previous bundle's status.
            b.setRecordType("Unknown");
            b.setVersion("Unknown");
            b.setNumberOfAbstracts(0);
            b.setSource("Unknown");
            b.setTimeStamp(clock().now());
            b.setFileDate(lastWritten(file));
            b.setcrlf(false);
            b.setStatus(-1);
            failureReason_ = "size";
            return bundle_;
        }
        if (firstLine.size() != static_cast<size_t>(std::min<uintmax_t>(length, 7000)))
            throw std::runtime_error("cannot read " + strBundleName);
        const size_t cr = firstLine.find('\r');
        b.setcrlf(cr != std::string::npos);
        if (cr != std::string::npos)
            firstLine.resize(cr + 1);
        b.setRecordType(vb::UCase(firstLine.substr(0, 1)));
        b.setVersion(firstLine.size() >= 19 ? firstLine.substr(18, 1) : std::string());

        if (!Verify()) {
            b.setStatus(-1);
            return bundle_;
        }
        b.setStatus(0);
        const int32_t slot = recordSlot();
        if (length / static_cast<uintmax_t>(slot) > INT32_MAX)
            throw ComError(vb::ErrOverflow, "QuarnObjects", "The bundle holds too many records.");
        b.setNumberOfAbstracts(static_cast<int32_t>(length / static_cast<uintmax_t>(slot)));
        b.setTimeStamp(clock().now());
        b.setFileDate(lastWritten(file));
        b.setSource("");
    } catch (...) {
        // A file that could not be examined is never taken for the previous
        // bundle's accepted one.
        b.setStatus(-1);
        ShowErrorBox("clsBundle", "setBundleInfo", "Selected file does not exist / Error in reading the selected file.",
                     describeCurrentException());
    }
    return bundle_;
}

bool QuarnEngine::Verify()
{
    clsBundle& b = bundle();
    bool passed = true;
    failureReason_.clear();
    uintmax_t length = 0;
    headOf(fs::path(b.name()), 0, length);
    const int32_t slot = recordSlot();
    // A type without a record length has no slot to divide by; it fails the
    // record-type rule below in any case.
    if (length < 1525 || (slot > 0 && length % static_cast<uintmax_t>(slot) != 0)) {
        failureReason_ = "size";
        passed = false;
    }
    if (b.RecordType() != "C" && b.RecordType() != "A") {
        failureReason_ += "|recordtype";
        passed = false;
    }
    if (passed && !registeredAbstractsIn(b.name(), slot).empty()) {
        failureReason_ = "|registered";
        passed = false;
    }
    return passed;
}

std::vector<inprocess::Registrations::Registered> QuarnEngine::BundlesRegisteredFrom(const std::string& convertedCopy)
{
    std::vector<inprocess::Registrations::Registered> same;
    const std::shared_ptr<Connection>& track = shared_->trackDB;
    if (!track || !track->isOpen() || !shared_->layout)
        return same;
    try {
        const fs::path file(convertedCopy);
        uintmax_t length = 0;
        const std::string head = headOf(file, 16384, length);
        const size_t end = head.find("\r\n");
        if (end == std::string::npos || length % (end + 2) != 0)
            return same;
        const auto slot = static_cast<int32_t>(end + 2);
        const auto places = stamp::identifyingPlaces(requiredLayout());
        const auto text = [](const Variant& v) { return v.isNull() ? std::string() : v.concatText(); };
        // The row registration makes of a record, without its two numbers.
        std::array<std::string, kIdentifyingFields.size()> fields;
        const auto rowOf = [&](const std::string& record) {
            stamp::readIdentifying(record, places, fields);
            return engine::registrationRow(0, 0, fields);
        };
        // The bundles whose first abstract has the first record's names, and
        // of those the ones whose every abstract is the record in its place.
        const std::vector<Variant> first = rowOf(head.substr(0, end));
        inprocess::Registrations registrations(*track);
        for (const inprocess::Registrations::Registered& bundle :
             registrations.bundlesBeginningWith(text(first[2]), text(first[3]))) {
            bundlefile::RecordReader reader(file, slot);
            inprocess::Registrations::IdentifyingRows rows(*track, bundle.bundleId);
            std::vector<Variant> stored;
            std::string record;
            bool equal = true;
            while (equal && reader.next(record)) {
                const std::vector<Variant> row = rowOf(record);
                equal = rows.next(stored) && stored.size() + 2 == row.size() &&
                        std::equal(stored.begin(), stored.end(), row.begin() + 2,
                                   [&](const Variant& a, const Variant& b) { return text(a) == text(b); });
            }
            if (equal && !rows.next(stored))
                same.push_back(bundle);
        }
    } catch (const std::exception&) {
        same.clear();
    }
    return same;
}

// The reference numbers carried by the file's records that the tracking
// database already has registered: a file whose abstracts were taken in
// before (an accepted copy or a release file given again).
std::vector<int32_t> QuarnEngine::registeredAbstractsIn(const std::string& file, int32_t slot)
{
    std::vector<int32_t> found;
    const std::shared_ptr<Connection>& track = shared_->trackDB;
    if (!track || !track->isOpen() || recordLength() < inprocess::kReferenceNumberColumn - 1 + inprocess::kReferenceNumberWidth)
        return found;
    inprocess::Registrations::Lookup lookup(*track);
    bundlefile::RecordReader reader(file, slot);
    std::string record;
    while (reader.next(record)) {
        const int32_t id = inprocess::referenceNumberOrZero(record);
        if (id == 0)
            continue;
        if (lookup.registered(id))
            found.push_back(id);
    }
    return found;
}

std::shared_ptr<clsBundle> QuarnEngine::ReopenBundle(int32_t BundleId)
{
    clsBundle& b = bundle();
    const std::string name = release::bundleFileName('A', BundleId);
    const fs::path accepted = fs::path(accBunDir_) / name;
    b.setname(accepted.string());
    b.setBundleId(BundleId);
    b.setStatus(-1);
    filed_.reset();
    try {
        filed_.emplace(Filed{workingFolder(accBunDir_, workingfolders::kAccepted), name});
        const fs::path file = bundleFile();
        uintmax_t length = 0;
        const std::string first = headOf(file, 7000, length);
        b.setRecordType(vb::UCase(first.substr(0, 1)));
        b.setVersion(first.size() >= 19 ? first.substr(18, 1) : std::string());
        const int32_t lengthOfType = recordLength();
        if (lengthOfType == 0 || length == 0)
            throw std::runtime_error(accepted.string() + " holds no records of a known type.");
        // Blanks where the line ends were: every slot of the longer form ends
        // with two blanks.
        bool blankEnds = length % static_cast<uintmax_t>(lengthOfType + 2) == 0;
        if (blankEnds) {
            bundlefile::RecordReader reader(file, lengthOfType + 2);
            std::string record;
            while (blankEnds && reader.next(record))
                blankEnds = record.compare(static_cast<size_t>(lengthOfType), 2, "  ") == 0;
        }
        if (!blankEnds && length % static_cast<uintmax_t>(lengthOfType) != 0)
            throw std::runtime_error(accepted.string() + " holds no whole number of records.");
        b.setcrlf(blankEnds);
        b.setNumberOfAbstracts(static_cast<int32_t>(length / static_cast<uintmax_t>(recordSlot())));
        b.setTimeStamp(clock().now());
        b.setFileDate(lastWritten(file));
        b.setSource("");
        b.setStatus(0);
    } catch (...) {
        ShowErrorBox("clsBundle", "ReopenBundle", "Selected file does not exist / Error in reading the selected file.",
                     describeFailure());
    }
    return bundle_;
}

// ---------------------------------------------------------------- bundle ids and registration

int32_t QuarnEngine::NewBundleId()
{
    try {
        return takeCounter(required(shared_->trackDB, "tracking"), "BundleID", "BundleId", 1);
    } catch (...) {
        ShowErrorBox("DbModule", "getBundleId", "Error in Database reading while getting the latest BundleId.",
                     describeCurrentException());
        return 0;
    }
}

bool QuarnEngine::RegisterBundle(const std::string& strUser, const std::string& strUserSource,
                                 const std::string& strComment)
{
    clsBundle& b = bundle();
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        const int32_t id = takeCounter(track, "BundleID", "BundleId", 1, [&](int32_t newId) {
            // The name goes in as text, so that the database holds it once as UTF-8.
            inprocess::Registrations(track).addBundle(
                {newId, Variant(fileNameAsText(baseName(b.name()))), Variant(dbDateTime(b.FileDate())),
                 Variant(strUser), Variant(b.Source()), Variant(dbDateTime(b.TimeStamp())), Variant("Selected"),
                 Variant(strUserSource), Variant(strComment)});
        });
        b.setBundleId(id);
        return true;
    } catch (...) {
        ShowErrorBox("DbModule", "RegisterBundle", "Error in Database reading while getting the latest BundleId.",
                     describeCurrentException());
        return false;
    }
}

// ---------------------------------------------------------------- filing

std::string QuarnEngine::WriteRawAbstractFile(const std::string& acceptedPath)
{
    clsBundle& b = bundle();
    if (b.RecordType() == "A" && !b.crlf())
        archive::copyFile(b.name(), acceptedPath);
    else
        archive::writeAcceptedCopy(b.name(), acceptedPath, recordLength(), recordSlot(), b.NumberOfAbstracts());
    return baseName(acceptedPath);
}

OpenFolder QuarnEngine::workingFolder(const std::string& dir, const WorkingFolderKind& kind) const
{
    return openWorkingFolder(installationFolder_, dir, kind);
}

fs::path QuarnEngine::bundleFile() const
{
    if (filed_)
        return filed_->folder.through(filed_->fileName);
    return bundle_ ? fs::path(bundle_->name()) : fs::path();
}

std::string QuarnEngine::describeFailure() const
{
    const std::string cause = describeCurrentException();
    return filed_ ? filed_->folder.named(cause) : cause;
}

bool QuarnEngine::DisposeBundle(const std::string& Disposition)
{
    clsBundle& b = bundle();
    const std::string fileName = baseName(b.name());
    // The folders filed into, held open while they are written; a message
    // names them by their own paths. (A deque keeps each where it is.)
    std::deque<OpenFolder> open;
    const auto named = [&](std::string text) {
        for (const OpenFolder& folder : open)
            text = folder.named(std::move(text));
        return text;
    };
    try {
        if (Disposition == "Rejected") {
            const OpenFolder& rejected = open.emplace_back(workingFolder(rejBunDir_, workingfolders::kRejected));
            archive::copyFile(b.name(), rejected.through(fileName));
            return true;
        }
        return fileAccepted(Disposition == "Selected", open);
    } catch (const ComError& e) {
        disposeBundleBox(named(e.description()), e.number());
    } catch (const std::system_error& e) {
        disposeBundleBox(named(e.what()), e.code().value());
    } catch (const std::exception& e) {
        disposeBundleBox(named(e.what()), vb::ErrInvalidCall);
    }
    return false;
}

// Files an accepted bundle. Nothing received is deleted before what replaces
// it is safely stored: the accepted copy first, then the zip archive (or,
// when it cannot be written, a plain copy in the archive folder), and only
// then the converted file. The accepted copy is named by the bundle id
// ("Selected"), or for any other disposition text by the bundle's own name.
bool QuarnEngine::fileAccepted(bool namedById, std::deque<OpenFolder>& open)
{
    clsBundle& b = bundle();
    const std::string fileName = baseName(b.name());
    const int32_t id = b.BundleId();
    if (b.Status() != 0)
        throw std::runtime_error("The bundle " + b.name() + " did not pass verification; it can only be rejected.");
    if (id < 1)
        throw std::runtime_error("The bundle has no bundle id: it is not registered.");
    const OpenFolder& acceptedFolder = open.emplace_back(workingFolder(accBunDir_, workingfolders::kAccepted));
    const OpenFolder& archiveFolder = open.emplace_back(workingFolder(archBunDir_, workingfolders::kArchive));
    // Anything under the name, a link too, is another's.
    const auto taken = [](const OpenFolder& folder, const std::string& name) {
        struct stat st {};
        return ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const std::string acceptedName = namedById ? release::bundleFileName('A', id) : fileName;
    const std::string zipName = release::bundleFileName('Z', id);
    for (const auto& [folder, name] : {std::pair(&acceptedFolder, acceptedName), std::pair(&archiveFolder, zipName)})
        if (taken(*folder, name))
            throw std::runtime_error((folder->path() / name).string() +
                                     " already exists; it belongs to another bundle and is left as it is.");
    const fs::path accepted = acceptedFolder.through(acceptedName);
    const fs::path zipPath = archiveFolder.through(zipName);

    // The archive is packed on a thread of its own while the accepted copy
    // is written: both only read the bundle. An archive packed for a copy
    // that then failed is removed with it, so that the bundle can be filed
    // again.
    std::exception_ptr packing;
    std::thread packer([source = b.name(), fileName, zipPath, &packing] {
        try {
            archive::zipOneFile(source, fileName, zipPath);
        } catch (...) {
            packing = std::current_exception();
        }
    });
    try {
        WriteRawAbstractFile(accepted.string());
    } catch (...) {
        packer.join();
        std::error_code ignored;
        if (!packing)
            fs::remove(zipPath, ignored);
        throw;
    }
    packer.join();

    try {
        if (packing)
            std::rethrow_exception(packing);
    } catch (const std::exception& e) {
        // The bundle as taken in is kept beside the archives instead, under
        // its own name unless an earlier bundle's kept copy has that name.
        std::string kept = fileName;
        if (taken(archiveFolder, kept))
            kept = zipName.substr(0, 8) + "-" + fileName;
        archive::copyFile(b.name(), archiveFolder.through(kept));
        disposeBundleBox(archiveFolder.named(e.what()) + " The bundle is kept as " +
                             (archiveFolder.path() / kept).string() + ".",
                         vb::ErrInvalidCall);
    }
    fs::remove(fs::path(b.name()));
    b.setname((acceptedFolder.path() / acceptedName).string());
    filed_.emplace(Filed{std::move(open.front()), acceptedName});
    open.pop_front();
    return true;
}

// ---------------------------------------------------------------- abstracts

std::string QuarnEngine::getAbstract(int32_t RecordNumber)
{
    try {
        std::string record = bundlefile::readSlot(bundleFile(), RecordNumber, recordSlot());
        stamp::blankControlBytes(record);
        return record;
    } catch (...) {
        ShowErrorBox("SystemModule", "getAbstract", "Error while reteriving the abstracts from file.",
                     describeFailure());
        return {};
    }
}

void QuarnEngine::PullupAbstractInfo(int32_t RecordNumber)
{
    try {
        const auto places = stamp::identifyingPlaces(requiredLayout());
        const std::string record = bundlefile::readSlot(bundleFile(), RecordNumber, recordSlot());
        stamp::readIdentifying(record, places, shared_->identifying);
    } catch (...) {
        ShowErrorBox("SystemModule", "PullupAbstractInfo",
                     "Selected file does not exist / Error in reading the selected file.", describeFailure());
    }
}

int16_t QuarnEngine::RegisterAbstract(int32_t AbsRefID, const std::string&)
{
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        retryWhileLocked([&] {
            inprocess::Registrations(track).addAbstract(
                engine::registrationRow(AbsRefID, bundle().BundleId(), shared_->identifying));
        });
        return 0;
    } catch (...) {
        ShowErrorBox("DbModule", "RegisterAbstracts",
                     "Error while registering the abstract " + std::to_string(AbsRefID) + ".",
                     describeCurrentException());
        return -1;
    }
}

void QuarnEngine::logEvent(int32_t iAbsRefId, int16_t EventCode, const Variant& comment)
{
    Connection& track = required(shared_->trackDB, "tracking");
    const std::string insert = eventInsert(track);
    const bool withComment = insert.find("comment") != std::string::npos;
    retryWhileLocked([&] { track.execute(insert, eventRow(withComment, iAbsRefId, EventCode, user_, comment)); });
}

void QuarnEngine::TrackEvent(int32_t iAbsRefId, int16_t EventCode, const Variant& comment)
{
    try {
        logEvent(iAbsRefId, EventCode, comment);
    } catch (...) {
        ShowErrorBox("DbModule", "TrackEvent", "Error in Database reading while setting TrackEvent.",
                     describeCurrentException());
    }
}

int16_t QuarnEngine::getTrackEventCode(const std::string& EventDescription)
{
    try {
        const auto& events = shared_->events;
        if (events.empty())
            throw std::runtime_error("The processing events are not loaded.");
        for (const TrackEventEntry& e : events)
            if (e.description == EventDescription)
                return vb::CInt(Variant(e.code));
    } catch (...) {
        ShowErrorBox("DbModule", "getTrackEventCode", "Error in Database reading while getting Track Event Code.",
                     describeCurrentException());
    }
    return 0;
}

std::string QuarnEngine::getTrackEventDescription(int16_t EventCode)
{
    try {
        const auto& events = shared_->events;
        if (events.empty())
            throw std::runtime_error("The processing events are not loaded.");
        for (const TrackEventEntry& e : events)
            if (vb::Val(e.code) == EventCode)
                return e.description;
    } catch (...) {
        ShowErrorBox("DbModule", "getTrackEventDescription",
                     "Error in Database reading while getting Track Event Code.", describeCurrentException());
    }
    return {};
}

void QuarnEngine::TransferInProcess(int32_t AbsRefID, const std::string& Abstract)
{
    try {
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        const size_t length = static_cast<size_t>(requiredLayout().RecordLength(vexRecordTypeA));
        inprocess::InProcessTables store(inProcess);
        retryWhileLocked([&] { store.appendTransferred(AbsRefID, Abstract.substr(0, length)); });
    } catch (...) {
        ShowErrorBox("DbModule", "TransferInProcess", "Error in Transferring abstracts in InProcessDb.",
                     describeCurrentException());
    }
}

// Registers, stamps and transfers the abstracts in batches: each batch is
// built from the bundle's records (BatchBuilder) and written journaled
// through the in-process store (RegistrationWriter), so that a run that
// stops leaves at most one batch between the databases, which
// CompleteTransfers (run first here, and by the completion of a take-in at
// start-up) keeps when its registrations were committed and takes out of the
// store when they were not. The first batch takes the bundle's block of
// reference numbers in a transaction of its own and notes it in the store:
// a stop between the two leaves numbers unused, never a number given twice.
// The next run finds how many of the bundle's abstracts are registered and
// goes on with the next record and the next number of the same block (with
// none registered, from the block's first number).
bool QuarnEngine::RegisterAbstracts(bool)
{
    ProgressFinish finish{progress_};
    clsBundle& b = bundle();
    lastStop_.reset();
    // The store each step works on, so that a failure names it; a lost
    // server connection is always the tracking database's.
    using Where = RegistrationStop::Where;
    Where at = Where::BundleFile;
    int32_t registered = -1;
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        const NAACCRLayout& layout = requiredLayout();
        const int32_t count = b.NumberOfAbstracts();
        const int32_t bundleId = b.BundleId();
        if (b.Status() != 0 || count < 1)
            throw std::runtime_error("The bundle " + b.name() + " did not pass verification; it has no abstracts to "
                                     "register.");
        at = Where::TrackingDatabase;
        if (inprocess::Registrations(track).bundleRows(bundleId) != 1)
            throw std::runtime_error("The bundle " + std::to_string(bundleId) + " is not registered.");
        at = Where::InProcessStore;
        registration::completeJournaledBatch(track, inProcess);
        at = Where::TrackingDatabase;
        const registration::ResumePoint resume = registration::resumePoint(track, inProcess, bundleId, count);
        registered = resume.registered;

        registration::BatchSettings settings;
        settings.bundleId = bundleId;
        settings.eventCodes = {getTrackEventCode(kRegisterAbstract), getTrackEventCode(kStampAbstract),
                               getTrackEventCode(kTransferInProcess)};
        settings.identifying = stamp::identifyingPlaces(layout);
        settings.stampAt = stamp::stampPlaces(layout);
        settings.abstractLength = static_cast<size_t>(layout.RecordLength(vexRecordTypeA));
        // Records too short to carry the reference number (type C) would all
        // reach the store unstamped: refused once, before anything is written.
        at = Where::BundleFile;
        if (recordLength() < inprocess::kReferenceNumberColumn - 1 + inprocess::kReferenceNumberWidth)
            throw std::runtime_error("The records of type " + b.RecordType() + " (" +
                                     std::to_string(recordLength()) +
                                     " characters) are too short to carry an abstract reference number.");
        settings.receivedDate = b.ReceivedDate();
        settings.today = mmddyyyy(clock().now());
        settings.doNotRelease = b.DoNotReleaseFlag();
        settings.user = user_;
        auto& fields = shared_->identifying;

        bundlefile::RecordReader reader(bundleFile(), recordSlot());
        std::string record;
        if (progress_) {
            reader.seekRecord(1);
            if (reader.next(record))
                stamp::readIdentifying(record, settings.identifying, fields);
            at = Where::TrackingDatabase;
            progress_->show({reportingHospitalShown(track, b, stamp::registrationText(fields[idRepHosp])),
                             b.RecordType(), count, b.Version()});
            progress_->setStatus(" Registering the bundle and its abstarcts.", 0);
        }
        int32_t shownPercent = 0;

        at = Where::InProcessStore;
        registration::RegistrationWriter writer(track, inProcess);
        settings.eventsWithComment = writer.eventsWithComment();
        registration::BatchBuilder batch(std::move(settings), fields);
        inprocess::InProcessTables store(inProcess);
        int32_t nextId = resume.nextId;
        for (int32_t first = resume.registered + 1; first <= count;) {
            if (nextId == 0) {
                // Noted at once, so that a run stopped before its first batch
                // is registered goes on with the same numbers.
                at = Where::TrackingDatabase;
                nextId = takeCounter(track, "AbsRefID", "AbsRefID", count);
                at = Where::InProcessStore;
                inOneTransaction(inProcess, [&] { store.noteReservedBlock(bundleId, nextId, count); });
            }
            int32_t last = first - 1;
            writer.journalBatch([&](const registration::RegistrationWriter::Put& put) {
                batch.start(nextId);
                at = Where::BundleFile;
                reader.seekRecord(first);
                last = first - 1;
                while (last < count && last - first + 1 < std::min(commitEvery_, kBatch)) {
                    ++last;
                    at = Where::BundleFile;
                    if (!reader.next(record))
                        throw std::runtime_error("The bundle " + b.name() + " ends before record " +
                                                 std::to_string(last) + ".");
                    at = Where::InProcessStore;
                    put(batch.add(record));
                }
                at = Where::InProcessStore;
            });
            at = Where::TrackingDatabase;
            writer.registerBatch(batch);
            registered = last;
            at = Where::InProcessStore;
            writer.keepBatch();

            for (const std::string& failure : batch.stampFailures())
                ShowErrorBox("ModSystemModule", "StampAbstract", "Error while stamping abstract", failure);
            nextId += batch.size();
            if (progress_)
                showRegistered(*progress_, first, last, count, shownPercent);
            first = last + 1;
        }
        inOneTransaction(inProcess, [&] { store.forgetReservedBlock(); });
        return true;
    } catch (...) {
        RegistrationStop stop;
        stop.where = at;
        try {
            throw;
        } catch (const ServerConnectionGone&) {
            stop.where = Where::TrackingDatabase;
        } catch (...) {
        }
        stop.place = stop.where == Where::InProcessStore
                         ? "the in-process store" + (shared_->inProcessDB ? " " + shared_->inProcessDB->dataSource()
                                                                          : std::string())
                     : stop.where == Where::BundleFile ? "the bundle file " + b.name()
                                                       : std::string("the tracking database");
        // Of a lost server connection only what happened: the take-in says
        // where its abstracts stand.
        stop.cause = filed_ ? filed_->folder.named(describeCurrentCause()) : describeCurrentCause();
        stop.registered = registered;
        stop.count = b.NumberOfAbstracts();
        lastStop_ = stop;
        ShowErrorBox("DbModule", "RegisterAbstracts",
                     "Error while registering the abstracts of bundle " + std::to_string(b.BundleId()) + " in " +
                         stop.place + ". The abstracts registered before stay registered; registering again goes on "
                                      "with the next.",
                     stop.cause);
        return false;
    }
}

// ---------------------------------------------------------------- release

// Runs `work` on a release of the engine's settings, limited to `scope`.
template <typename Work>
auto QuarnEngine::withRelease(const std::optional<std::set<int32_t>>& scope, Work&& work)
{
    const QuarnRelease::Settings settings{user_,  quarnedAbsDir_,   crlf_,       scope,
                                          installationFolder_, releaseProgress_, removeEvery_};
    QuarnRelease release(*shared_, settings, [this](const std::string& d) { return getTrackEventCode(d); });
    return work(release);
}

bool QuarnEngine::Release(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess,
                          const std::optional<std::set<int32_t>>& scope)
{
    return withRelease(scope, [&](QuarnRelease& r) { return r.Release(strFilenames, iReleased, iInprocess); });
}

void QuarnEngine::FinishReleasedAbstracts()
{
    withRelease(std::nullopt, [](QuarnRelease& r) { r.FinishLeftWorkList(); });
}

std::optional<ReleaseStanding> QuarnEngine::LastReleaseStanding()
{
    return withRelease(std::nullopt, [](QuarnRelease& r) { return r.Standing(); });
}

} // namespace quarnel
