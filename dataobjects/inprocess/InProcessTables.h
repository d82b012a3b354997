#pragma once

#include "Connection.h"
#include "SqlStatement.h"
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quarnel::inprocess {

// Why an abstract is set aside until the release: held for a user, or
// rejected. The store spells it "H" or "R" (letterOf), and so does the
// disposition of its stored failures; a row of any other letter (the
// program writes none) is only ever dropped.
enum class SetAsideStatus { Held, Rejected, Other };
const char* letterOf(SetAsideStatus status);
SetAsideStatus setAsideStatusOf(const std::string& letter);

// An abstract set aside until the release.
struct SetAsideAbstract {
    int32_t absRefId = 0;
    SetAsideStatus status = SetAsideStatus::Held;
    std::string abstract;
    int32_t editsError = 0;
    Variant heldFor;   // Null for a rejected abstract
    std::string heldBy;
    std::string dateHeld;   // "mm/dd/yyyy"
};

// An abstract's number and its count of failures, in the working order.
struct AbstractCount {
    int32_t absRefId = 0;
    int32_t editsError = 0;
};

// A value of the one-row status record.
enum class StatusField { Held, SortField, ActiveBundleId, Released, TextEdit };

// The user's in-process database, the one gate to it: the abstracts in
// process (tblProcessHeld), those set aside until the release
// (tblProcessHeldTemp), the status record (AbsStatus), the release's work
// list (Temp) and the journals the crash safety keeps in the store
// (tblTransferJournal for a registration batch, tblReservedBlock for the
// numbers a registration took, tblDispositionJournal for a disposition,
// tblEventJournal for the events of abstracts set aside).
//
// Every operation is one statement, or one prepared statement run per
// abstract, so that the callers keep their transactions as they are: what
// must commit together is theirs to say. Failures raise ComError.
//
// The working order of the abstracts is their sort value, then their number.
class InProcessTables {
public:
    explicit InProcessTables(Connection& db) : db_(db) {}

    // ---- abstracts in process
    bool isEmpty();
    int32_t count();
    bool contains(int32_t absRefId);
    // The record of abstract `absRefId`; Empty when it is not in process
    // (Null when its record is).
    Variant abstractText(int32_t absRefId);
    // The first record in the working order ("" when none).
    std::string firstInWorkingOrder();
    // The numbers in no order promised (the database's own).
    std::vector<int32_t> ids();
    // The numbers in the order the abstracts were stored.
    std::vector<int32_t> idsInStoredOrder();
    std::vector<int32_t> idsInWorkingOrder();
    // The abstracts that fail an edit, in the working order.
    std::vector<int32_t> erringIdsInWorkingOrder();
    // The abstracts in process and those set aside: the abstracts still at
    // work in this store.
    std::set<int32_t> idsAtWork();
    // The abstracts with no failure left: the releasable ones.
    std::vector<int32_t> releasableIds();
    std::vector<AbstractCount> countsInWorkingOrder();
    // Numbers and counts by number; the records are read one at a time
    // (AbstractReader), so that a large store is never held in memory whole.
    std::vector<AbstractCount> countsByNumber();

    // Stores an abstract's record; false when the abstract is not in process.
    bool writeAbstract(int32_t absRefId, const std::string& record);
    void setErrorCount(int32_t absRefId, int32_t editsError);
    void clearErrorCount(int32_t absRefId);
    // Whether the store holds an abstract marked for release, as far as it
    // alone can tell: its count moved to PrevEditsError (Marked), a count of
    // its own (Unmarked), or neither (no count to tell by, or not in process).
    enum class StoreMark { Marked, Unmarked, CannotTell };
    StoreMark storeMark(int32_t absRefId);
    // The count of a re-run on an abstract marked for release: the mark
    // holds (EditsError stays 0) and the count waits in PrevEditsError.
    void setMarkedErrorCount(int32_t absRefId, int32_t editsError);
    // A mark for release: the count moves to PrevEditsError (an abstract
    // marked already keeps the count it had before).
    void markForRelease(int32_t absRefId);
    void markAllForRelease();
    // The same for the abstracts numbered `first` to `last`.
    void markRangeForRelease(int32_t first, int32_t last);
    // Every mark taken back: the counts come back from PrevEditsError.
    void unmarkAll();
    // Takes an abstract in (a row already there stays as it is).
    void takeIn(int32_t absRefId, const Variant& abstract, const Variant& editsError);
    // Appends an abstract a registration transferred, with no sort value yet.
    void appendTransferred(int32_t absRefId, const std::string& abstract);
    // Removes an abstract; the number of rows removed.
    int32_t remove(int32_t absRefId);

    // The sort values of the abstracts (of `absRefId` alone when given),
    // each computed from its record by `valueOf`, in one transaction; a
    // value already stored is left as it is.
    void computeSortValues(std::optional<int32_t> absRefId,
                           const std::function<std::string(const std::string& record)>& valueOf);

    // ---- set aside until the release
    void setAside(const SetAsideAbstract& abstract);
    int32_t setAsideCount();
    int32_t setAsideCount(SetAsideStatus status);
    std::vector<int32_t> setAsideIds(SetAsideStatus status);
    // In the order they were set aside.
    std::vector<SetAsideAbstract> setAsideInOrder();
    // The abstracts of `status` back in process (an abstract in process
    // already stays as it is), then out of the set-aside table: two
    // statements, for the caller's one transaction.
    void takeBack(SetAsideStatus status);
    void dropSetAside(int32_t absRefId, SetAsideStatus status);
    void dropAllSetAside();

    // ---- the status record (the first row of AbsStatus)
    bool hasStatusRow();
    Variant status(StatusField field);
    void setStatus(StatusField field, const Variant& value);

    // ---- the release's work list: the releasable abstracts of a user with
    // the bundle each came in and its release file
    // (WorkListWriter adds to it.)
    // The bundles of the user's work list.
    std::vector<int32_t> workListBundles(const std::string& user);
    std::vector<int32_t> workListIds(const std::string& bundleId, const std::string& user);
    // The numbers of the user's work list, of every bundle, and how many.
    std::vector<int32_t> workListIds(const std::string& user);
    int64_t workListCount(const std::string& user);
    // The rows of the user's work list whose abstracts have left the store:
    // (number, bundle) pairs of a release cut after its files were written.
    std::vector<std::pair<int32_t, int32_t>> workListOutOfStore(const std::string& user);
    // How many abstracts of the user's work list are still in the store, in
    // process or set aside.
    int64_t workListInStore(const std::string& user);
    // The work list goes, with its note of the moment of its release.
    void clearWorkList(const std::string& user);
    // The moment of a release (the journal of release files made first,
    // ensureReleaseJournal): every abstract of the user's work list is in its
    // release file, so each is released, whether or not it has left the
    // store yet (the released abstracts leave it a batch at a time).
    void noteWorkListReleased(const std::string& user);
    bool workListReleased(const std::string& user);

    // ---- the journal of a registration batch on its way in
    void ensureTransferJournal();
    bool hasTransferJournal();
    // Count, lowest and highest number of the journaled batch.
    struct JournaledRange {
        int32_t count = 0;
        Variant low, high;
    };
    JournaledRange transferJournalRange();
    // Forgets the journal: its abstracts stay in the store.
    void forgetTransferJournal();
    // Undoes the journaled batch: its abstracts leave the store, then the
    // journal is emptied (two statements, for the caller's one transaction).
    void dropJournaledTransfer();

    // ---- the block of numbers a bundle's registration took from the
    // tracking database, noted until its abstracts are registered, so that
    // a run stopped before the first was registered goes on with the block
    // (tblReservedBlock, one row at the most).
    void noteReservedBlock(int32_t bundleId, int32_t firstId, int32_t count);
    // The first number of the block noted for `bundleId` of `count` numbers.
    std::optional<int32_t> reservedBlock(int32_t bundleId, int32_t count);
    void forgetReservedBlock();

    // ---- the journal of a disposition: the token of a disposition whose
    // change of the store committed
    void ensureDispositionJournal();
    bool hasDispositionJournal();
    void noteDisposition(const std::string& token);
    bool dispositionNoted(const std::string& token);
    void forgetDispositions();

    // ---- the events of abstracts set aside one at a time ("Hold Abstract",
    // "Reject Abstract") still to be written to the tracking database's
    // event log (tblEventJournal, made on demand): each noted in the
    // transaction that sets its abstract aside, with the number of such
    // events the abstract had then (logged and noted), and forgotten once
    // written, so that each is written once
    struct DueEvent {
        int64_t row = 0;
        int32_t absRefId = 0;
        std::string event;
        int32_t eventsBefore = 0;
    };
    void noteDueEvent(int32_t absRefId, const std::string& event, int32_t eventsBefore);
    // In the order noted.
    std::vector<DueEvent> dueEvents();
    int32_t dueEventCount(int32_t absRefId, const std::string& event);
    void forgetDueEvent(int64_t row);
    // Those of the abstracts an abort forgets.
    void forgetDueEventsOf(std::span<const int32_t> absRefIds);

    // ---- where this user's release began each release file: the length a
    // file had before the release that is under way first appended to it,
    // so that a release finished after a stop knows which records of the
    // file it wrote itself (those after that length)
    void ensureReleaseJournal();
    // The noted length of `file`; nullopt when none is noted.
    std::optional<int64_t> releaseFileStart(const std::string& file, const std::string& user);
    void noteReleaseFileStart(const std::string& file, const std::string& user, int64_t length);
    void forgetReleaseFileStarts(const std::string& user);

    // ---- the write-ahead log
    // Copies the log into the store and cuts it back to nothing, after work
    // that wrote much (each transaction of it bounded, so that the log never
    // held more than one of them).
    void checkpoint();

    // ---- the store's file, as a login checks it
    // The statements that make the tables made on first use (CREATE TABLE
    // IF NOT EXISTS): with the store's schema, what the program makes in it.
    static std::vector<std::string> tablesMadeOnFirstUse();
    // True for the name of the table of the abstracts' own rows (the bulk of
    // a large store, left out of a quick check).
    static bool isAbstractsTable(const std::string& tableName);
    // Reads the working order whole (its index, not the abstracts), so that a
    // damaged index is found.
    void readWorkingOrder();

    Connection& connection() { return db_; }

private:
    Connection& db_;
};

// Reads abstracts' records one at a time, the statement prepared once.
class AbstractReader {
public:
    explicit AbstractReader(InProcessTables& store);
    // The record, or nullopt when the abstract is not in process.
    std::optional<std::string> read(int32_t absRefId);
    // The record as stored (Null included), or nullopt likewise.
    std::optional<Variant> value(int32_t absRefId);

private:
    SqlStatement st_;
};

// Stores counts of failures one abstract at a time, prepared once.
class ErrorCountWriter {
public:
    explicit ErrorCountWriter(InProcessTables& store);
    void write(int32_t absRefId, int32_t editsError);

private:
    SqlStatement st_;
};

// Removes abstracts one at a time, prepared once (a release, an abort).
class AbstractRemover {
public:
    explicit AbstractRemover(InProcessTables& store);
    // Removes the abstracts from the set-aside table first, then from the
    // store, one statement each, the way an abort forgets a bundle.
    void forget(std::span<const int32_t> absRefIds);
    // Removes the abstracts from the store.
    void remove(std::span<const int32_t> absRefIds);

private:
    SqlStatement setAside_;
    SqlStatement inProcess_;
};

// Adds abstracts to the release's work list, prepared once.
class WorkListWriter {
public:
    explicit WorkListWriter(InProcessTables& store);
    void add(int32_t absRefId, const std::string& bundleId, const std::string& fileName, const std::string& user);

private:
    SqlStatement st_;
};

// Appends a registration batch: each abstract's number into the journal and
// its record into the store, prepared once.
class TransferWriter {
public:
    explicit TransferWriter(InProcessTables& store);
    void journal(int32_t absRefId);
    void append(int32_t absRefId, std::string abstract);

private:
    SqlStatement journal_;
    SqlStatement transfer_;
};

} // namespace quarnel::inprocess
