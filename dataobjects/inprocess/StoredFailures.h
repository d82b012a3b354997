#pragma once

#include "Connection.h"
#include "SqlStatement.h"
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::inprocess {

// What was decided about an abstract, as its stored failures say
// (their Disposition): in process ("InProcess"; "Inprocess" after a pull
// back), marked for release ("Release"), written to a release file
// ("Released"), all rejected ("Rejected"), or set aside until the release,
// held or rejected ("H", "R"); or lost with its registrar's store ("Lost"):
// the store was missing and a new, empty one made on the administrator's
// word, so the abstract is in no store, and its failures are kept as they
// are but counted as no one's work, reported and accumulated never.
enum class Disposition { InProcess, PulledBack, Release, Released, Rejected, Held, SetAsideRejected, Lost };
const char* textOf(Disposition d);

// The stored edit failures of the abstracts at work (ImportEditResult of the
// edits database), the one gate to them.
//
// The edits database is the installation's, shared by every registrar who
// works on it, while each registrar's abstracts are in a store of their own.
// So each row says whose it is (its UserID, written when the row is stored
// and taken over when another registrar pulls the abstract back), and every
// operation of a gate made for a user sees that user's rows only: one
// registrar's marks, counts, reports and accumulation never touch the rows of
// another's abstracts. Rows stored before the column existed belong to no
// one until a login gives them to their registrar (giveOwnerlessFailures);
// no user sees them meanwhile.
//
// Each operation is one statement (or one statement run per abstract, or per
// few hundred abstracts); the callers keep their transactions. Failures
// raise ComError.
class StoredFailures {
public:
    StoredFailures(Connection& editDb, std::string user) : db_(editDb), user_(std::move(user)) {}

    // Adds what an edits database of an earlier version lacks (the owner
    // and accumulation columns); nothing when it has them or has no
    // ImportEditResult at all.
    static void upgrade(Connection& editDb);
    // Whether the database keeps stored failures (upgraded when it is of an
    // earlier version).
    static bool kept(Connection& editDb);

    // The abstracts whose stored failures say they are still in a store (in
    // process, marked or set aside: not yet written to a release file or
    // all rejected), by whose store it is; rows of no one's (an edits
    // database of an earlier version, without owners) under "". Read without
    // changing the database; nothing from one without stored failures.
    static std::map<std::string, std::set<int32_t>> inStores(Connection& editDb);

    const std::string& user() const { return user_; }
    // The condition (with one parameter, `user()`) that keeps a statement to
    // the user's rows, for statements written elsewhere (the first runs'
    // inserts and look-ups).
    static const char* ownRows() { return "UserID = ?"; }

    // ---- dispositions
    // The Disposition of each row (by row id), as a change may need to put
    // them back.
    using Dispositions = std::vector<std::pair<Variant, Variant>>;
    Dispositions dispositionsOf(const std::vector<int32_t>& absRefIds);
    Dispositions markedDispositions();
    // Puts the saved dispositions back. Rows an abstract was given since
    // they were read (a run of the edits stores new failures with the
    // disposition its first row had then) take the one put back on its
    // first row.
    void restore(const Dispositions& saved);
    void setDisposition(int32_t absRefId, Disposition disposition);
    // The same for many abstracts, a few hundred a statement.
    void setDisposition(const std::vector<int32_t>& absRefIds, Disposition disposition);
    // Every release mark of the user's rows taken back ("Release" becomes
    // "InProcess").
    void unmarkAll();
    // The rows of the pulled abstracts taken over by the user, their
    // disposition "Inprocess": they now serve the user who pulled them. The
    // original failures among them stay in the reports of the bundle of the
    // registrar they are taken from: copied for that registrar, under the
    // abstract's bundle (`bundleOf`, the registrations' word), until that
    // registrar's next accumulation.
    void takeOver(const std::vector<int32_t>& absRefIds, const std::map<int32_t, int32_t>& bundleOf);

    // ---- counts
    bool any();
    // Abstracts marked for release (their failures say "Release") among
    // `inProcess`, the abstracts the store holds: one that has left it (its
    // edit results not yet in step after a failure, until the next command
    // or the next start puts them there) is no longer the registrar's to
    // release.
    int32_t markedAbstracts(const std::set<int32_t>& inProcess);
    std::vector<int32_t> markedIds();
    // Messages still to fix of the abstracts in process.
    int32_t messagesToFix();
    // Failures of one abstract still not fixed.
    int32_t unfixedOf(int32_t absRefId);
    // Whether the abstract is marked for release: its first row says
    // "Release" (one without rows is not).
    bool markedForRelease(int32_t absRefId);
    // The abstracts with stored failures.
    std::vector<int32_t> abstractsWithRows();

    // ---- the end of a bundle: the rows of abstracts no longer at work
    // Notes the abstracts still at work (those in the user's store, set
    // aside included) for the conditions below, in a temporary table of the
    // connection.
    void noteAtWork(const std::set<int32_t>& atWork);
    // The condition of the rows a bundle's end takes: the user's (one
    // parameter, `user()`), of an abstract not at work (as noteAtWork last
    // noted), an accumulation that did not finish included.
    static const char* endedRows();
    // Marks the ended rows in no accumulation yet (at most `rows` of them,
    // the first stored) for an accumulation noted as `batch`; the number
    // marked.
    int32_t markForBatch(const std::string& batch, int32_t rows);
    // The condition (one parameter, the batch) of a batch's rows.
    static const char* batchRows() { return "AccumulateBatch = ?"; }
    // The rows of a batch leave the table. (A row leaving the table leaves
    // its last fix and new value with the copies kept of it, see takeOver.)
    void dropBatch(const std::string& batch);
    // The ended rows leave the table (a bundle's end with nowhere to copy
    // them to).
    void dropEnded();
    // The copies kept for the user's reports of the failures handed over
    // leave (the user's bundle has ended).
    void dropHandedOver();
    // Whether any ended row is left.
    bool anyEnded();
    // The accumulations under way (batch names) that hold rows of these
    // abstracts, whoever's rows they are.
    std::vector<std::string> batchesOf(const std::vector<int32_t>& absRefIds);
    // The abstracts' rows leave the batch (they stay in the table), or leave
    // the table.
    void leaveBatch(const std::string& batch, const std::vector<int32_t>& absRefIds);
    void dropOfBatch(const std::string& batch, const std::vector<int32_t>& absRefIds);
    // An accumulation noted by an earlier version named its rows by the last
    // row id: those of its rows in no batch yet are marked with `batch`.
    void markRowsUpTo(const Variant& lastId, const std::string& batch);
    // Each row of a batch, in the order stored: the columns `columns`
    // names, read by `take`.
    void eachOfBatch(const std::string& batch, const char* columns, const std::function<void(SqlStatement&)>& take);

    // ---- the edit reports of `bundle`: the ended rows of an edit set
    // found by the import-time run ("original" failures), with the bundle's
    // original failures handed over to another registrar (takeOver)
    int32_t originalCount(const Variant& bundle, const Variant& editSet, bool fixedOnly);
    // The abstracts with original failures, by reporting hospital and number.
    std::vector<std::pair<Variant, Variant>> originalAbstracts(const Variant& bundle, const Variant& editSet);
    // An abstract's original failures under one reporting hospital: message,
    // field, edit, fix, old and new values, in the order stored.
    void eachOriginalOf(const Variant& bundle, const Variant& editSet, const Variant& absRefId,
                        const Variant& repHosp, const std::function<void(SqlStatement&)>& take);
    // The disposition of an ended abstract's first row.
    Variant endedDisposition(const Variant& absRefId);
    // The registrar an abstract of the bundle was handed over to (who pulled
    // it back); empty when none.
    Variant handedOverTo(const Variant& bundle, const Variant& absRefId);
    // The original failures by edit name, most frequent first.
    std::vector<std::pair<Variant, int32_t>> originalByEdit(const Variant& bundle);
    // An edit set the user's stored failures, or the copies handed over for
    // the user's reports, were found by (the lowest name), for reports
    // offered before any edit set is loaded.
    Variant anEditSet();

    // ---- rows stored before rows had an owner (see giveOwnerlessFailures)
    // The abstracts with such rows, each with the disposition of its first row.
    std::vector<std::pair<int32_t, Variant>> ownerless();
    // Such rows of the abstract become `owner`'s.
    void giveOwnerless(int32_t absRefId, const std::string& owner);

    // ---- the release
    // The abstracts all of whose stored failures are fixed.
    std::vector<int32_t> fullyFixed();
    void markReleased(const std::vector<int32_t>& absRefIds);

    // ---- an aborted bundle's abstracts
    void dropOf(const std::vector<int32_t>& absRefIds);
    // The user's rows of the abstracts in no accumulation under way leave
    // (abstracts the tracking database shows have left the user's store,
    // whose failures it holds already).
    void dropOwnOf(const std::vector<int32_t>& absRefIds);

    Connection& connection() { return db_; }

private:
    // The parameters of a report query: those of its rows' source, then `more`.
    std::vector<Variant> reportParams(const Variant& bundle, std::vector<Variant> more) const;

    Connection& db_;
    std::string user_;
};

// One stored failure of an abstract, as the edit runs' reconciliation reads
// it: its row id, message text, field-number list, fix flag and disposition.
struct StoredFailure {
    int64_t id = 0;
    std::string text;
    std::string fieldNumbers;
    bool fix = false;
    Variant disposition;
};

// A failure to store, in the table's own terms.
struct NewFailure {
    std::string fieldNumbers, oldValues, fieldNames, message, editName;
    Variant editSet, recordId;
    int32_t absRefId = 0;
    bool status = false;         // not reported by the latest re-run (see the edit runs)
    Variant repHosp;
    bool original = false;       // found by the import-time run of a new bundle
    Variant disposition;         // that of the abstract's first row; "InProcess" when it has none
};

// The edit runs' storing for one user, the statements prepared once and
// reused (a run over a large store writes through one of these).
class FailureWriter {
public:
    FailureWriter(Connection& editDb, std::string user);
    ~FailureWriter();
    FailureWriter(const FailureWriter&) = delete;
    FailureWriter& operator=(const FailureWriter&) = delete;

    // The user's rows of the abstract, in the order they were stored.
    std::vector<StoredFailure> rowsOf(int32_t absRefId);
    // Adds the failures as one statement (written whole or not at all) when
    // they are few, else one statement each in a transaction of their own
    // (nested in the caller's, if any).
    void add(const std::vector<NewFailure>& failures);
    // A failure reported again: a current one.
    void reportedAgain(int64_t id);
    // A failure no longer reported: fixed, with the values its fields hold now.
    void fixed(int64_t id, const std::string& newValues);

private:
    struct Statements;
    Connection& db_;
    Variant user_;
    std::unique_ptr<Statements> st_;
};

} // namespace quarnel::inprocess
