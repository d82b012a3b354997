#pragma once

#include "Connection.h"
#include "Variant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::inprocess {

// An abstract held for a user in the held store.
struct HeldAbstract {
    int32_t absRefId = 0;
    std::string abstract;
    int32_t editsError = 0;
    std::string heldFor;
    std::string heldBy;
    std::string dateHeld;   // "mm/dd/yyyy"
};

// The comment of the event of an abstract set aside to be held for a user
// ("Held for EVE"): the tracking database's word of what waits for the user
// in a registrar's store until its release moves it into the held store.
std::string heldForComment(const std::string& userId);

// An abstract the event log shows set aside for a user: who set it aside,
// and when (the event's time stamp).
struct SetAsideFor {
    int32_t absRefId = 0;
    std::string by;
    std::string when;
};

// One row of the held store as the pull window lists it.
struct HeldRow {
    int32_t absRefId = 0;
    std::string abstract;
    std::string heldBy;
    std::string dateHeld;
    bool heldByNull = false, dateHeldNull = false;
};

// What a pull reads of a held abstract before it takes it: its record and
// count, and the mark of this hold of it (a fingerprint of the row's record,
// count and holder as they were read), by which the claim tells this row
// from one a later hold of the same abstract wrote.
struct HeldCopy {
    Variant abstract;
    Variant editsError;
    std::string hold;
};

// The tracking database's held store (its tblProcessHeld), the one gate to
// it: abstracts held for a user, seen from every workstation until that
// user pulls them back. Shared by every workstation: an abstract is held at
// most once, and the delete that pulls it back is the claim. Each operation
// is one statement; the callers keep their transactions. Failures raise
// ComError.
class HeldStore {
public:
    explicit HeldStore(Connection& trackDb) : db_(trackDb) {}

    // Holds an abstract; one held already (a cut run wrote it) stays as it is.
    void hold(const HeldAbstract& abstract);
    // The abstracts held for `userId`, by number.
    std::vector<HeldRow> heldFor(const std::string& userId);
    // How many abstracts are held for `userId`.
    int32_t countHeldFor(const std::string& userId);
    // The abstracts the event log shows set aside for `userId` in registrars'
    // stores, by number: each whose last event is its hold for the user
    // (heldForComment) and that is not in the held store. One taken back into
    // process since, which no event says, is among them. None when the log
    // keeps no comments (a tracking database of an earlier version).
    std::vector<SetAsideFor> setAsideFor(const std::string& userId);
    // Keeps every other connection's holds and pulls out of the store until
    // the caller's open transaction ends, so that what it reads of the store
    // meanwhile stays so: an SQLite file's transaction holds the file's
    // write lock from its start already; a server's table gets a lock that
    // lets readers in and makes writers wait.
    void keepOthersOut();
    // Keeps a user's deletion out until the caller's open transaction ends,
    // so that a user isUser finds meanwhile stays one while the caller holds
    // for that user: the deletion keeps the store to itself first
    // (keepOthersOut), and so either has committed before, or waits until
    // the caller's holds are there for it to count. An SQLite file's
    // transaction holds the file's write lock from its start already.
    void keepDeletionsOut();
    // Whether `userId` is a user: a row of the users table, whatever the
    // case of its letters.
    bool isUser(const std::string& userId);
    // The held abstract's record and count; nullopt when it is not held.
    std::optional<HeldCopy> read(int32_t absRefId);
    // Takes a held abstract out of the store while its row is still the hold
    // `hold` marks (HeldCopy::hold) and, for the pull of a reserving token,
    // while that pull's reservation of it stands: true when this call took
    // it, false when it was no longer there (another workstation took it) or
    // a later hold wrote it since, whose row stays as it is. The abstract
    // taken, every pull's reservation of it ends.
    bool claim(int32_t absRefId, const std::string& hold, const std::string& token = {});
    // The user an abstract is held for (its heldfor column), or nullopt when
    // it is not held.
    std::optional<Variant> heldForOf(const Variant& absRefId);
    // Those of `absRefIds` the store holds: for whom, by whom and when
    // (their records left out).
    std::map<int32_t, HeldAbstract> heldAmong(const std::set<int32_t>& absRefIds);
    // Who held each abstract in the store (its HeldBy column), by number.
    std::map<int32_t, Variant> holders();
    // The abstracts of a bundle (registered under it) that the store holds.
    std::set<int32_t> heldOfBundle(int32_t bundleId);

    // ---- the journal of the moves: which abstracts a move (named by a
    // random token its workstation noted before) held or claimed, written in
    // the transaction of the hold or claim itself. After a stop, the
    // workstation that made the move learns from it what its transaction
    // did, even once another workstation has pulled the abstracts since;
    // the held store alone cannot tell a row this move claimed from one
    // another workstation claimed.
    // Makes the journal in a tracking file of an earlier version; a server's
    // that lacks it is refused with the upgrade its owner runs (ComError).
    static void keepJournal(Connection& trackDb);
    void noteMoved(const std::string& token, int32_t absRefId);
    // The abstracts noted under the token (none when there is no journal).
    std::set<int32_t> movedUnder(const std::string& token);
    // Forgets what is noted under the token, its reservations included.
    void forgetMoves(const std::string& token);

    // ---- a pull's reservations: before it reads the rows it is to take, a
    // pull reserves their abstracts under its token (one that says so), in
    // the journal too. A claim that takes an abstract ends every pull's
    // reservation of it, so that a pull stopped before its claim claims
    // none of the abstracts another workstation took since, not even the
    // row of a later hold that is the first hold's byte for byte (the same
    // record and count, held by the same user for the same user the same
    // day). A pull an earlier build noted reserved nothing: its claim goes
    // by the mark alone.
    static std::string reservingToken();
    static bool reserves(const std::string& token);
    void reserve(const std::string& token, const std::vector<int32_t>& absRefIds);

private:
    Connection& db_;
};

} // namespace quarnel::inprocess
