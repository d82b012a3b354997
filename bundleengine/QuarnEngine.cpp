#include "QuarnEngine.h"

#include "AbstractStamp.h"
#include "BundleArchive.h"
#include "BundleFile.h"
#include "Clock.h"
#include "ComError.h"
#include "DbErrors.h"
#include "FileNameText.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "ReleaseFile.h"
#include "SqlStatement.h"
#include "VbHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The in-process store's table of the registration batch on its way in.
const char* kTransferJournal = "tblTransferJournal";

// At most this many abstracts are registered in one batch (one transaction
// of each database); a server is sent few statements, not one a row.
constexpr int32_t kBatch = 5000;

// Event descriptions, spelt as the event table holds them.
const char* kRegisterAbstract = "Register Abstract";
const char* kStampAbstract = "Stamp Abstract";
const char* kTransferInProcess = "Transfer InProcess";
const char* kReleaseAbstract = "Relase Abstract";

Connection& required(const std::shared_ptr<Connection>& c, const char* what)
{
    if (!c || !c->isOpen())
        throw ComError(dberr::ObjectClosed, "QuarnObjects", std::string("The ") + what + " connection is not set.");
    return *c;
}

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

// The filing report: a plain box, "Dispose Bundle" followed by the reason.
void disposeBundleBox(const std::string& reason, int32_t number)
{
    // The reason is a sentence of its own, the number after it in brackets.
    showMessageBox("Dispose Bundle: " + reason + " (" + std::to_string(number) + ")");
}

// Statements that add event rows, with or without the optional comment column.
std::string eventInsert(Connection& track)
{
    return ColumnExistsIn("comment", "Abstract_Processing_Event", track)
               ? "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\", comment) "
                 "VALUES (?, ?, ?, ?, ?)"
               : "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\") "
                 "VALUES (?, ?, ?, ?)";
}

std::vector<Variant> eventRow(bool withComment, int32_t absRefId, int16_t code, const std::string& user,
                              const Variant& comment)
{
    std::vector<Variant> row{Variant(absRefId), Variant(code), Variant(dbDateTime(clock().now())), Variant(user)};
    if (withComment)
        row.push_back(comment.isEmpty() ? Variant("") : comment);
    return row;
}

const char* kRegistrationInsert =
    "INSERT INTO Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, MiddleName, PrimarySite, "
    "Laterality, Histology, Behaviour, Abstractor, ReportingHospital, MedicalRecordNo, DxState, DxCounty, "
    "DateOfBirth, Ssn, DateOfDx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::vector<Variant> registrationRow(int32_t absRefId, int32_t bundleId,
                                     const std::array<std::string, kIdentifyingFields.size()>& f)
{
    auto text = [&](IdentifyingField i) { return Variant(stamp::registrationText(f[i])); };
    auto date = [&](IdentifyingField i) {
        const std::string d = stamp::registrationDate(f[i]);
        return d.empty() ? Variant::null() : Variant(d);
    };
    return {Variant(absRefId),    Variant(bundleId),    text(idLastName),     text(idFirstName),
            text(idMiddleName),   text(idPSite),        text(idLateral),      text(idHistTypeICDO3),
            Variant(""),          text(idAbstractor),   text(idRepHosp),      text(idMedRecNum),
            text(idDxState),      text(idDxCounty),     date(idBirthDate),    text(idSocSec),
            date(idDxDate)};
}

// Holds a connection's page cache small until the object goes. A batch of
// abstracts written into the store is one transaction of some 40 MB: with
// the store's large cache (made for the editor's reads) every page of it
// would be allocated and held until the commit; with a small one the pages
// go to the log as the cache fills, as they would with any other connection.
struct SmallPageCache {
    Connection& c;
    Variant kept;
    explicit SmallPageCache(Connection& conn) : c(conn), kept(conn.scalar("PRAGMA cache_size"))
    {
        c.execute("PRAGMA cache_size=-2000");
    }
    ~SmallPageCache()
    {
        try {
            c.execute("PRAGMA cache_size=" + std::to_string(kept.toInt32()));
        } catch (...) {
        }
    }
};

struct ProgressFinish {
    RegistrationProgress* p;
    ~ProgressFinish()
    {
        if (p)
            p->finish();
    }
};

// Forgets the journaled batch: its abstracts stay in the store.
void keepJournaled(Connection& inProcess)
{
    inOneTransaction(inProcess, [&] { inProcess.execute(std::string("DELETE FROM ") + kTransferJournal); });
}

// Undoes the journaled batch: its abstracts leave the store.
void dropJournaled(Connection& inProcess)
{
    inOneTransaction(inProcess, [&] {
        inProcess.execute(std::string("DELETE FROM tblProcessHeld WHERE AbsRefID IN (SELECT AbsRefID FROM ") +
                          kTransferJournal + ")");
        inProcess.execute(std::string("DELETE FROM ") + kTransferJournal);
    });
}

// Runs an "INSERT ... VALUES (?, ...)" for every row, up to `perStatement`
// rows in one statement (a server is sent few statements, not one a row).
void insertRows(Connection& c, const std::string& insert, const std::vector<std::vector<Variant>>& rows,
                size_t perStatement)
{
    const size_t at = insert.rfind("VALUES ");
    const std::string head = insert.substr(0, at + 7), group = insert.substr(at + 7);
    std::unique_ptr<SqlStatement> full;
    for (size_t first = 0; first < rows.size(); first += perStatement) {
        const size_t n = std::min(perStatement, rows.size() - first);
        std::vector<Variant> params;
        for (size_t i = first; i < first + n; ++i)
            params.insert(params.end(), rows[i].begin(), rows[i].end());
        std::string sql = head;
        for (size_t i = 0; i < n; ++i)
            sql += (i ? ", " : "") + group;
        if (n == perStatement) {
            if (!full)
                full = std::make_unique<SqlStatement>(c, sql, params);
            else
                full->rebind(params);
            full->step();
        } else {
            c.execute(sql, params);
        }
    }
}

// The "Reporting Hospital" of the registration window: the first record's
// reporting facility; a bundle whose records name none shows the source it
// was registered under.
std::string reportingHospitalShown(Connection& track, const clsBundle& b, const std::string& firstRecords)
{
    if (!firstRecords.empty())
        return firstRecords;
    return vb::Trim(track.scalar("SELECT UserSource_Code FROM Bundle_Registration WHERE BundleId = ?",
                                 {Variant(b.BundleId())})
                        .concatText());
}

} // namespace

QuarnEngine::QuarnEngine() : shared_(shareEngineProcessState()) {}
QuarnEngine::~QuarnEngine() = default;

bool QuarnEngine::CompleteTransfers()
{
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        if (!inProcess.tableName(kTransferJournal))
            return true;
        SqlStatement range(inProcess, std::string("SELECT COUNT(*), MIN(AbsRefID), MAX(AbsRefID) FROM ") +
                                          kTransferJournal);
        range.step();
        if (range.column(0).toInt32() == 0)
            return true;
        // The journal holds one batch, already in the store: its abstracts
        // were registered together or not at all.
        const Variant low = range.column(1), high = range.column(2);
        const int32_t registered =
            track.scalar("SELECT COUNT(*) FROM Abstract_Registration WHERE AbsRefID BETWEEN ? AND ?", {low, high})
                .toInt32();
        if (registered > 0)
            keepJournaled(inProcess);
        else
            dropJournaled(inProcess);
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

const NAACCRLayout& QuarnEngine::requiredLayout() const
{
    if (!shared_->layout)
        throw ComError(91, "QuarnObjects", "The record layout is not set.");
    return *shared_->layout;
}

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
    try {
        const fs::path file(strBundleName);
        const uintmax_t length = fs::file_size(file);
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
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::system_error(errno, std::generic_category(), "cannot open " + strBundleName);
        const size_t limit = static_cast<size_t>(std::min<uintmax_t>(length, 7000));
        std::string firstLine(limit, '\0');
        in.read(firstLine.data(), static_cast<std::streamsize>(limit));
        if (static_cast<size_t>(in.gcount()) != limit)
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
    const uintmax_t length = fs::file_size(fs::path(b.name()));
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

// The reference numbers carried by the file's records that the tracking
// database already has registered: a file whose abstracts were taken in
// before (an accepted copy or a release file given again).
std::vector<int32_t> QuarnEngine::registeredAbstractsIn(const std::string& file, int32_t slot)
{
    std::vector<int32_t> found;
    const std::shared_ptr<Connection>& track = shared_->trackDB;
    if (!track || !track->isOpen() || recordLength() < stamp::kAbsRefIdStart - 1 + stamp::kAbsRefIdWidth)
        return found;
    SqlStatement lookup(*track, "SELECT 1 FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(0)});
    bundlefile::RecordReader reader(file, slot);
    std::string record;
    while (reader.next(record)) {
        const int32_t id = stamp::absRefIdOf(record);
        if (id == 0)
            continue;
        lookup.rebind({Variant(id)});
        if (lookup.step())
            found.push_back(id);
    }
    return found;
}

std::shared_ptr<clsBundle> QuarnEngine::ReopenBundle(int32_t BundleId)
{
    clsBundle& b = bundle();
    const fs::path accepted = fs::path(accBunDir_) / release::bundleFileName('A', BundleId);
    b.setname(accepted.string());
    b.setBundleId(BundleId);
    b.setStatus(-1);
    try {
        const uintmax_t length = fs::file_size(accepted);
        std::string first;
        {
            std::ifstream in(accepted, std::ios::binary);
            first.resize(static_cast<size_t>(std::min<uintmax_t>(length, 7000)));
            in.read(first.data(), static_cast<std::streamsize>(first.size()));
        }
        b.setRecordType(vb::UCase(first.substr(0, 1)));
        b.setVersion(first.size() >= 19 ? first.substr(18, 1) : std::string());
        const int32_t lengthOfType = recordLength();
        if (lengthOfType == 0 || length == 0)
            throw std::runtime_error(accepted.string() + " holds no records of a known type.");
        // Blanks where the line ends were: every slot of the longer form ends
        // with two blanks.
        bool blankEnds = length % static_cast<uintmax_t>(lengthOfType + 2) == 0;
        if (blankEnds) {
            bundlefile::RecordReader reader(accepted, lengthOfType + 2);
            std::string record;
            while (blankEnds && reader.next(record))
                blankEnds = record.compare(static_cast<size_t>(lengthOfType), 2, "  ") == 0;
        }
        if (!blankEnds && length % static_cast<uintmax_t>(lengthOfType) != 0)
            throw std::runtime_error(accepted.string() + " holds no whole number of records.");
        b.setcrlf(blankEnds);
        b.setNumberOfAbstracts(static_cast<int32_t>(length / static_cast<uintmax_t>(recordSlot())));
        b.setTimeStamp(clock().now());
        b.setFileDate(lastWritten(accepted));
        b.setSource("");
        b.setStatus(0);
    } catch (...) {
        ShowErrorBox("clsBundle", "ReopenBundle", "Selected file does not exist / Error in reading the selected file.",
                     describeCurrentException());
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
            track.execute("INSERT INTO Bundle_Registration (BundleId, FileName, FileDate, Abstractor, Source_Code, "
                          "TimeStamp, Disposition, UserSource_Code, comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {Variant(newId), Variant(fileNameAsText(baseName(b.name()))),
                           Variant(dbDateTime(b.FileDate())),
                           Variant(strUser), Variant(b.Source()), Variant(dbDateTime(b.TimeStamp())),
                           Variant("Selected"), Variant(strUserSource), Variant(strComment)});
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

bool QuarnEngine::DisposeBundle(const std::string& Disposition)
{
    clsBundle& b = bundle();
    const std::string fileName = baseName(b.name());
    try {
        if (Disposition == "Rejected") {
            archive::copyFile(b.name(), fs::path(rejBunDir_) / fileName);
            return true;
        }
        return fileAccepted(Disposition == "Selected");
    } catch (const ComError& e) {
        disposeBundleBox(e.description(), e.number());
    } catch (const std::system_error& e) {
        disposeBundleBox(e.what(), e.code().value());
    } catch (const std::exception& e) {
        disposeBundleBox(e.what(), vb::ErrInvalidCall);
    }
    return false;
}

// Files an accepted bundle. Nothing received is deleted before what replaces
// it is safely stored: the accepted copy first, then the zip archive (or,
// when it cannot be written, a plain copy in the archive folder), and only
// then the converted file. The accepted copy is named by the bundle id
// ("Selected"), or for any other disposition text by the bundle's own name.
bool QuarnEngine::fileAccepted(bool namedById)
{
    clsBundle& b = bundle();
    const std::string fileName = baseName(b.name());
    const int32_t id = b.BundleId();
    if (b.Status() != 0)
        throw std::runtime_error("The bundle " + b.name() + " did not pass verification; it can only be rejected.");
    if (id < 1)
        throw std::runtime_error("The bundle has no bundle id: it is not registered.");
    const fs::path accepted =
        fs::path(accBunDir_) / (namedById ? release::bundleFileName('A', id) : fileName);
    const fs::path zipPath = fs::path(archBunDir_) / release::bundleFileName('Z', id);
    for (const fs::path& p : {accepted, zipPath})
        if (fs::exists(p))
            throw std::runtime_error(p.string() + " already exists; it belongs to another bundle and is left as it is.");

    WriteRawAbstractFile(accepted.string());

    try {
        archive::zipOneFile(b.name(), fileName, zipPath);
    } catch (const std::exception& e) {
        // The bundle as taken in is kept beside the archives instead, under
        // its own name unless an earlier bundle's kept copy has that name.
        fs::path kept = fs::path(archBunDir_) / fileName;
        if (fs::exists(kept))
            kept = fs::path(archBunDir_) / (release::bundleFileName('Z', id).substr(0, 8) + "-" + fileName);
        archive::copyFile(b.name(), kept);
        disposeBundleBox(std::string(e.what()) + " The bundle is kept as " + kept.string() + ".", vb::ErrInvalidCall);
    }
    fs::remove(fs::path(b.name()));
    b.setname(accepted.string());
    return true;
}

// ---------------------------------------------------------------- abstracts

std::string QuarnEngine::getAbstract(int32_t RecordNumber)
{
    try {
        std::string record = bundlefile::readSlot(bundle().name(), RecordNumber, recordSlot());
        stamp::blankControlBytes(record);
        return record;
    } catch (...) {
        ShowErrorBox("SystemModule", "getAbstract", "Error while reteriving the abstracts from file.",
                     describeCurrentException());
        return {};
    }
}

void QuarnEngine::PullupAbstractInfo(int32_t RecordNumber)
{
    try {
        const auto places = stamp::identifyingPlaces(requiredLayout());
        const std::string record = bundlefile::readSlot(bundle().name(), RecordNumber, recordSlot());
        stamp::readIdentifying(record, places, shared_->identifying);
    } catch (...) {
        ShowErrorBox("SystemModule", "PullupAbstractInfo",
                     "Selected file does not exist / Error in reading the selected file.", describeCurrentException());
    }
}

int16_t QuarnEngine::RegisterAbstract(int32_t AbsRefID, const std::string&)
{
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        retryWhileLocked([&] {
            track.execute(kRegistrationInsert,
                          registrationRow(AbsRefID, bundle().BundleId(), shared_->identifying));
        });
        return 0;
    } catch (...) {
        ShowErrorBox("DbModule", "RegisterAbstracts",
                     "Error while registering the abstract " + std::to_string(AbsRefID) + ".",
                     describeCurrentException());
        return -1;
    }
}

void QuarnEngine::TrackEvent(int32_t iAbsRefId, int16_t EventCode, const Variant& comment)
{
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        const std::string insert = eventInsert(track);
        const bool withComment = insert.find("comment") != std::string::npos;
        retryWhileLocked([&] { track.execute(insert, eventRow(withComment, iAbsRefId, EventCode, user_, comment)); });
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
        retryWhileLocked([&] {
            inProcess.execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                              {Variant(AbsRefID), Variant(Abstract.substr(0, length))});
        });
    } catch (...) {
        ShowErrorBox("DbModule", "TransferInProcess", "Error in Transferring abstracts in InProcessDb.",
                     describeCurrentException());
    }
}

// Registers, stamps and transfers the abstracts in batches. No transaction
// spans two database files: a batch's stamped abstracts go into the
// in-process store with their numbers in its journal (tblTransferJournal),
// are then registered in the tracking database (registrations and events in
// one transaction), and the journal is cleared. A run that stops leaves at
// most one batch journaled, which CompleteTransfers (run first here, and by
// the completion of a take-in at start-up) keeps when its registrations were
// committed and takes out of the store when they were not. The first batch
// takes the bundle's block of reference numbers in a transaction of its own:
// a stop after it leaves numbers unused, never a number given twice. The
// next run finds how many of the bundle's abstracts are registered and goes
// on with the next record and the next number of the same block.
bool QuarnEngine::RegisterAbstracts(bool)
{
    ProgressFinish finish{progress_};
    clsBundle& b = bundle();
    std::vector<std::string> stampFailures;
    try {
        Connection& track = required(shared_->trackDB, "tracking");
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        const NAACCRLayout& layout = requiredLayout();
        const int32_t count = b.NumberOfAbstracts();
        const int32_t bundleId = b.BundleId();
        if (b.Status() != 0 || count < 1)
            throw std::runtime_error("The bundle " + b.name() + " did not pass verification; it has no abstracts to "
                                     "register.");
        if (track.scalar("SELECT COUNT(*) FROM Bundle_Registration WHERE BundleId = ?", {Variant(bundleId)})
                .toInt32() != 1)
            throw std::runtime_error("The bundle " + std::to_string(bundleId) + " is not registered.");
        if (!CompleteTransfers())
            return false;

        int32_t registered = 0;
        int32_t nextId = 0;
        {
            SqlStatement done(track, "SELECT COUNT(*), MIN(AbsRefID), MAX(AbsRefID) FROM Abstract_Registration "
                                     "WHERE BundleId = ?", {Variant(bundleId)});
            done.step();
            registered = done.column(0).toInt32();
            if (registered >= count)
                throw std::runtime_error("The " + std::to_string(count) + " abstracts of bundle " +
                                         std::to_string(bundleId) + " are already registered.");
            nextId = registered > 0 ? done.column(1).toInt32() + registered : 0;
            if (registered > 0 && done.column(2).toInt32() != nextId - 1)
                throw std::runtime_error("The abstracts of bundle " + std::to_string(bundleId) +
                                         " registered so far do not carry consecutive numbers.");
        }

        const int16_t codeRegister = getTrackEventCode(kRegisterAbstract);
        const int16_t codeStamp = getTrackEventCode(kStampAbstract);
        const int16_t codeTransfer = getTrackEventCode(kTransferInProcess);
        const auto places = stamp::identifyingPlaces(layout);
        const stamp::StampPlaces stampAt = stamp::stampPlaces(layout);
        const size_t lengthA = static_cast<size_t>(layout.RecordLength(vexRecordTypeA));
        const int32_t slot = recordSlot();
        // Records too short to carry the reference number (type C) would all
        // reach the store unstamped: refused once, before anything is written.
        if (recordLength() < stamp::kAbsRefIdStart - 1 + stamp::kAbsRefIdWidth)
            throw std::runtime_error("The records of type " + b.RecordType() + " (" +
                                     std::to_string(recordLength()) +
                                     " characters) are too short to carry an abstract reference number.");
        const std::string today = mmddyyyy(clock().now());
        auto& fields = shared_->identifying;

        bundlefile::RecordReader reader(b.name(), slot);
        std::string record;
        if (progress_) {
            reader.seekRecord(1);
            if (reader.next(record))
                stamp::readIdentifying(record, places, fields);
            progress_->show({reportingHospitalShown(track, b, stamp::registrationText(fields[idRepHosp])),
                             b.RecordType(), count, b.Version()});
            progress_->setStatus(" Registering the bundle and its abstarcts.", 0);
        }
        int32_t shownPercent = 0;

        const std::string eventSql = eventInsert(track);
        const bool withComment = eventSql.find("comment") != std::string::npos;
        inOneTransaction(inProcess, [&] {
            inProcess.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kTransferJournal +
                              " (AbsRefID INTEGER NOT NULL PRIMARY KEY)");
        });
        SmallPageCache smallCache(inProcess);
        SqlStatement journal(inProcess, std::string("INSERT INTO ") + kTransferJournal + " (AbsRefID) VALUES (?)",
                             {Variant(0)});
        SqlStatement transfer(inProcess,
                              "INSERT INTO tblProcessHeld (AbsRefID, Abstract, SortFieldValue) VALUES (?, ?, '')",
                              {Variant(0), Variant("")});
        std::vector<std::vector<Variant>> registrations, events;

        for (int32_t first = registered + 1; first <= count;) {
            if (nextId == 0)
                nextId = takeCounter(track, "AbsRefID", "AbsRefID", count);
            const int32_t batchFirstId = nextId;
            int32_t last = first - 1;
            // The batch's records are read, stamped and written into the
            // store one at a time; their registration rows and events are
            // kept for the tracking database, which is held only while they
            // are inserted.
            inOneTransaction(inProcess, [&] {
                registrations.clear();
                events.clear();
                stampFailures.clear();
                reader.seekRecord(first);
                last = first - 1;
                while (last < count && last - first + 1 < std::min(commitEvery_, kBatch)) {
                    const int32_t i = ++last;
                    const int32_t id = batchFirstId + (i - first);
                    if (!reader.next(record))
                        throw std::runtime_error("The bundle " + b.name() + " ends before record " +
                                                 std::to_string(i) + ".");
                    stamp::readIdentifying(record, places, fields);
                    registrations.push_back(registrationRow(id, bundleId, fields));
                    stamp::blankControlBytes(record);
                    try {
                        stamp::stampAbstract(record, id, b.ReceivedDate(), today, b.DoNotReleaseFlag(), stampAt);
                    } catch (const std::exception& e) {
                        // Reported after the batch; the abstract goes on unstamped.
                        stampFailures.push_back(e.what());
                    }
                    journal.rebind({Variant(id)});
                    journal.step();
                    transfer.rebind({Variant(id), Variant(record.substr(0, lengthA))});
                    transfer.step();
                    std::vector<Variant> event = eventRow(withComment, id, codeRegister, user_, Variant(""));
                    for (int16_t code : {codeStamp, codeTransfer}) {
                        events.push_back(event);
                        event[1] = Variant(code);
                    }
                    events.push_back(std::move(event));
                }
            });
            registrationCheckpoint("register-journaled");
            inOneTransaction(track, [&] {
                insertRows(track, kRegistrationInsert, registrations, 500);
                insertRows(track, eventSql, events, 1000);
            });
            registrationCheckpoint("register-committed");
            keepJournaled(inProcess);

            for (const std::string& failure : stampFailures)
                ShowErrorBox("ModSystemModule", "StampAbstract", "Error while stamping abstract", failure);
            nextId = batchFirstId + (last - first + 1);
            if (progress_) {
                for (int32_t i = first; i <= last && shownPercent != 100; ++i) {
                    const auto percent = static_cast<int32_t>(vb::roundHalfEven(100.0 * i / count));
                    if (percent != shownPercent) {
                        shownPercent = percent;
                        progress_->setStatus(" Registering the bundle and its abstarcts.", percent);
                    }
                }
                progress_->bringToFront();
            }
            first = last + 1;
        }
        return true;
    } catch (...) {
        ShowErrorBox("DbModule", "RegisterAbstracts",
                     "Error while registering the abstracts of bundle " + std::to_string(b.BundleId()) +
                         ". The abstracts registered before stay registered; registering again goes on with the next.",
                     describeCurrentException());
        return false;
    }
}

// ---------------------------------------------------------------- release

bool QuarnEngine::Release(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    strFilenames.clear();
    iReleased = 0;
    iInprocess = 0;
    if (CreateAbstBundRelation(strFilenames, iReleased, iInprocess))
        return true;
    // The count of what is still in process, when the store can say.
    try {
        iInprocess = required(shared_->inProcessDB, "in-process")
                         .scalar("SELECT COUNT(*) FROM tblProcessHeld")
                         .toInt32();
    } catch (...) {
    }
    return false;
}

namespace {

std::optional<std::string> importEditResult(const std::shared_ptr<Connection>& edits)
{
    if (!edits || !edits->isOpen())
        return std::nullopt;
    return edits->tableName("ImportEditResult");
}

} // namespace

bool QuarnEngine::CreateAbstBundRelation(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    try {
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        Connection& track = required(shared_->trackDB, "tracking");
        // What an earlier release that stopped part-way left behind: the
        // abstracts it took out of the store are finished, the rest of its
        // work list goes.
        FinishCutRelease();

        const auto inScope = [this](int32_t id) { return !releaseScope_ || releaseScope_->count(id) > 0; };
        if (const auto results = importEditResult(shared_->editDB)) {
            const std::vector<int32_t> fixed =
                idList(*shared_->editDB, "SELECT AbsRefID FROM " + quoteIdentifier(*results) +
                                                   " GROUP BY AbsRefID HAVING SUM(Fix <> 0) = COUNT(*)");
            inOneTransaction(inProcess, [&] {
                for (int32_t id : fixed)
                    if (inScope(id))
                        inProcess.execute("UPDATE tblProcessHeld SET EditsError = 0 WHERE AbsRefID = ?",
                                          {Variant(id)});
            });
        }

        std::vector<int32_t> releasable =
            idList(inProcess, "SELECT DISTINCT AbsRefID FROM tblProcessHeld WHERE EditsError = 0");
        std::erase_if(releasable, [&](int32_t id) { return !inScope(id); });
        if (releasable.empty()) {
            iInprocess = inProcess.scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32();
            return true;
        }

        struct Relation {
            int32_t absRefId;
            int32_t bundleId;
            std::string fileName;
        };
        std::vector<Relation> relations;
        std::map<int32_t, std::string> fileNames;
        for (int32_t id : releasable) {
            const Variant bundleId =
                track.scalar("SELECT DISTINCT BundleId FROM Abstract_Registration WHERE AbsRefID = ?", {Variant(id)});
            if (bundleId.isEmpty() || bundleId.isNull()) {
                showMessageBox("Bundle ID for Abstract, AbsRefID = " + std::to_string(id) + " not found.", "Quarnel",
                               MsgButtons::OK, MsgIcon::Stop);
                return false;
            }
            const int32_t bid = bundleId.toInt32();
            if (!fileNames.count(bid)) {
                const Variant name = track.scalar(
                    "SELECT DISTINCT FileName FROM Bundle_Registration WHERE BundleId = ?", {Variant(bid)});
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
            SqlStatement add(inProcess, "INSERT INTO Temp (AbsRefID, BundleId, FileName, User) VALUES (?, ?, ?, ?)",
                             {Variant(0), Variant(""), Variant(""), Variant("")});
            for (const Relation& r : relations) {
                add.rebind({Variant(r.absRefId), Variant(std::to_string(r.bundleId)), Variant(r.fileName),
                            Variant(user_)});
                add.step();
            }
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
void QuarnEngine::FinishReleased(const std::vector<int32_t>& ids)
{
    if (ids.empty())
        return;
    Connection& track = required(shared_->trackDB, "tracking");
    const int16_t releaseCode = getTrackEventCode(kReleaseAbstract);
    SqlStatement logged(track, "SELECT 1 FROM Abstract_Processing_Event WHERE AbsRefID = ? AND "
                               "process_event_code = ?", {Variant(0), Variant(0)});
    const std::string eventSql = eventInsert(track);
    const bool withComment = eventSql.find("comment") != std::string::npos;
    inOneTransaction(track, [&] {
        for (int32_t id : ids) {
            logged.rebind({Variant(id), Variant(releaseCode)});
            if (!logged.step())
                track.execute(eventSql, eventRow(withComment, id, releaseCode, user_, Variant("")));
        }
    });
    if (const auto results = importEditResult(shared_->editDB)) {
        Connection& edits = *shared_->editDB;
        inOneTransaction(edits, [&] {
            for (int32_t id : ids)
                edits.execute("UPDATE " + quoteIdentifier(*results) + " SET Disposition = 'Released' WHERE AbsRefID = ?",
                              {Variant(id)});
        });
    }
}

// A release cut short after its abstracts left the store (the process
// stopped, or the tracking or edits database failed) leaves its work list in
// Temp: the abstracts of it that are out of the store and in their release
// file get their events and edit results now. The list then goes; abstracts
// still in the store are taken up again by this release.
void QuarnEngine::FinishCutRelease()
{
    Connection& inProcess = required(shared_->inProcessDB, "in-process");
    std::map<int32_t, std::vector<int32_t>> cut;   // bundle id -> abstracts out of the store
    {
        SqlStatement st(inProcess, "SELECT DISTINCT AbsRefID, CAST(BundleId AS INTEGER) FROM Temp WHERE User = ? AND "
                                   "AbsRefID NOT IN (SELECT AbsRefID FROM tblProcessHeld)",
                        {Variant(user_)});
        while (st.step())
            cut[st.column(1).toInt32()].push_back(st.column(0).toInt32());
    }
    std::vector<int32_t> finished;
    if (!cut.empty()) {
        const int32_t lengthA = requiredLayout().RecordLength(vexRecordTypeA);
        for (const auto& [bundleId, ids] : cut) {
            if (bundleId < 0 || bundleId > 9999999)
                continue;
            const std::set<int32_t> present =
                release::abstractsIn(fs::path(quarnedAbsDir_) / release::releaseFileName(bundleId), lengthA, crlf_);
            for (int32_t id : ids)
                if (present.count(id))
                    finished.push_back(id);
        }
    }
    FinishReleased(finished);
    inOneTransaction(inProcess, [&] { inProcess.execute("DELETE FROM Temp WHERE User = ?", {Variant(user_)}); });
}

namespace {

// A release file as it was before this release appended to it.
struct FileBefore {
    fs::path file;
    bool existed = false;
    uintmax_t size = 0;
};

// Puts the release files back as they were before this release; false when
// one of them could not be.
bool putBack(const std::vector<FileBefore>& files) noexcept
{
    bool all = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        std::error_code ec;
        if (it->existed)
            fs::resize_file(it->file, it->size, ec);
        else
            fs::remove(it->file, ec);
        all = all && !ec;
    }
    return all;
}

} // namespace

// Writes one release file per bundle of the user's work list. Each file is
// appended all or nothing; an abstract the file already holds (from a release
// that stopped after writing it) is not written again. Once every file is
// complete, the released abstracts leave the store in one transaction: that
// is the moment the release happens. Should the files not all be written, or
// the store not take the change, the files are put back as they were and
// nothing is released. The events and edit results follow; when they fail,
// the work list stays for the next release to finish (FinishCutRelease).
bool QuarnEngine::CreateReleaseFile(std::string& strFilenames, int32_t& iReleased, int32_t& iInprocess)
{
    std::string fileList;
    std::vector<int32_t> released;
    std::vector<FileBefore> before;
    bool inStore = true;   // the released abstracts have not left the store yet
    try {
        Connection& inProcess = required(shared_->inProcessDB, "in-process");
        const int32_t lengthA = requiredLayout().RecordLength(vexRecordTypeA);

        release::FolderLock lock;
        for (;;) {
            const int error = lock.acquire(quarnedAbsDir_);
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

        SqlStatement readAbstract(inProcess, "SELECT Abstract FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)});
        const std::vector<int32_t> bundles =
            idList(inProcess, "SELECT DISTINCT CAST(BundleId AS INTEGER) FROM Temp WHERE User = ?", {Variant(user_)});
        for (int32_t bundleId : bundles) {
            const fs::path file = fs::path(quarnedAbsDir_) / release::releaseFileName(bundleId);
            const std::vector<int32_t> ids = idList(
                inProcess, "SELECT DISTINCT AbsRefID FROM Temp WHERE BundleId = ? AND User = ?",
                {Variant(std::to_string(bundleId)), Variant(user_)});
            const std::set<int32_t> present = release::abstractsIn(file, lengthA, crlf_);
            FileBefore was{file, fs::exists(file), 0};
            if (was.existed)
                was.size = fs::file_size(file);
            release::appendAllOrNothing(file, [&](const ChunkWriter& write) {
                for (int32_t id : ids) {
                    if (present.count(id))
                        continue;
                    readAbstract.rebind({Variant(id)});
                    if (!readAbstract.step())
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is no longer in process.");
                    std::string record = readAbstract.column(0).concatText();
                    if (record.empty())
                        throw std::runtime_error("The abstract " + std::to_string(id) + " is empty.");
                    record[0] = 'A';
                    if (crlf_)
                        record += "\r\n";
                    write(record);
                }
            });
            before.push_back(was);
            fileList += (fileList.empty() ? "" : ", ") + file.string();
            released.insert(released.end(), ids.begin(), ids.end());
        }

        int32_t left = 0;
        inOneTransaction(inProcess, [&] {
            SqlStatement drop(inProcess, "DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(0)});
            for (int32_t id : released) {
                drop.rebind({Variant(id)});
                drop.step();
            }
            left = inProcess.scalar("SELECT COUNT(*) FROM tblProcessHeld").toInt32();
        });
        inStore = false;
        FinishReleased(released);
        inOneTransaction(inProcess, [&] { inProcess.execute("DELETE FROM Temp WHERE User = ?", {Variant(user_)}); });
        strFilenames = fileList;
        iReleased = static_cast<int32_t>(released.size());
        iInprocess = left;
        return true;
    } catch (...) {
        const std::string what = describeCurrentException();
        if (inStore) {
            // Nothing released: the files go back to what they held before.
            const bool restored = putBack(before);
            ShowErrorBox("SystemModule", "CreateReleaseFile",
                         restored ? std::string("Error in creating release file. Nothing was released; the release "
                                                "files are as they were.")
                                  : std::string("Error in creating release file. Nothing was released; the release "
                                                "files could not all be put back, and the next release completes "
                                                "them."),
                         what);
            strFilenames.clear();
            iReleased = 0;
        } else {
            ShowErrorBox("SystemModule", "CreateReleaseFile",
                         "Error in creating release file. The abstracts are released; their release events and edit "
                         "results are completed by the next release.",
                         what);
            strFilenames = fileList;
            iReleased = static_cast<int32_t>(released.size());
        }
        return false;
    }
}

} // namespace quarnel
