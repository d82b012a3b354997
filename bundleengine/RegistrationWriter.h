#pragma once

#include "Connection.h"
#include "InProcessTables.h"
#include "RegistrationBatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Puts registration batches into the stores. No transaction spans the two
// database files: (1) in one transaction of the in-process store, each
// abstract goes into tblProcessHeld and its number into the store's journal
// (tblTransferJournal); (2) the batch's registrations and events go into the
// tracking database in one transaction (multi-row inserts of prepared
// statements); (3) the journal is cleared. A stop leaves at most one batch
// journaled, which completeJournaledBatch finishes. The named crash points
// "register-journaled" (after 1) and "register-committed" (after 2) are
// passed on the way. The same writes serve an SQLite tracking file and a
// server: the provider differences are the connection's.
//
// Ownership: the writer borrows both connections for one registration run.
namespace quarnel::registration {

class RegistrationWriter {
public:
    // Reads whether the event table has its comment column, creates the
    // store's journal in a transaction of its own, holds the store's page
    // cache at the default size until the writer goes (so that a batch's
    // pages go to the log as they fill it) and prepares the store's
    // statements.
    RegistrationWriter(Connection& track, Connection& inProcess);
    ~RegistrationWriter();
    RegistrationWriter(const RegistrationWriter&) = delete;
    RegistrationWriter& operator=(const RegistrationWriter&) = delete;

    bool eventsWithComment() const { return withComment_; }

    using Put = std::function<void(const BuiltAbstract&)>;
    // Step 1. `fill` builds the batch and hands each abstract to `put` as it
    // is made, which writes it into the store at once: a batch is never held
    // in memory whole. A transaction retried (the store locked by another
    // connection) runs `fill` again from its start.
    void journalBatch(const std::function<void(const Put& put)>& fill);
    // Step 2, for the batch step 1 wrote.
    void registerBatch(const BatchBuilder& batch);
    // Step 3: the journal of that batch cleared, its abstracts kept.
    void keepBatch();

private:
    // Holds a connection's page cache small until it goes, then puts back
    // the size it had.
    struct SmallPageCache {
        Connection& c;
        Variant kept;
        explicit SmallPageCache(Connection& conn);
        ~SmallPageCache();
    };

    Connection& track_;
    Connection& inProcess_;
    inprocess::InProcessTables store_;
    std::string eventSql_;
    bool withComment_ = false;
    std::optional<SmallPageCache> smallCache_;
    std::optional<inprocess::TransferWriter> transfer_;
};

// Where a run of a bundle's registration goes on: how many of its abstracts
// are registered, and the number the next one gets: after the last one
// registered; with none registered, the first of the block an earlier run
// took and noted in the store (none of whose numbers is registered); 0 when
// the bundle's block of numbers is still to be taken. Refuses a bundle whose
// `count` abstracts are all registered, or whose registered numbers are not
// consecutive.
struct ResumePoint {
    int32_t registered = 0;
    int32_t nextId = 0;
};
ResumePoint resumePoint(Connection& track, Connection& inProcess, int32_t bundleId, int32_t count);

// Finishes the batch a stopped run left journaled in the store: kept when its
// registrations were committed in the tracking database, taken out of the
// store otherwise (the next run registers it again under the same numbers,
// those of the block the store notes when it was the bundle's first batch).
void completeJournaledBatch(Connection& track, Connection& inProcess);

} // namespace quarnel::registration
