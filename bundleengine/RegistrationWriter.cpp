#include "RegistrationWriter.h"

#include "ModGlobal.h"
#include "Registrations.h"
#include "TrackingRows.h"

#include <climits>
#include <stdexcept>

namespace quarnel::registration {

namespace {

// Forgets the journaled batch: its abstracts stay in the store.
void keepJournaled(Connection& inProcess)
{
    inprocess::InProcessTables store(inProcess);
    inOneTransaction(inProcess, [&] { store.forgetTransferJournal(); });
}

// Undoes the journaled batch: its abstracts leave the store.
void dropJournaled(Connection& inProcess)
{
    inprocess::InProcessTables store(inProcess);
    inOneTransaction(inProcess, [&] { store.dropJournaledTransfer(); });
}

// The first number of the block a stopped run of this bundle took and noted
// in the store, when none of its numbers is registered and the counter is
// past it (a block the tracking database does not show as taken is never
// used); 0 when there is none.
int32_t reservedBlockStillFree(Connection& track, Connection& inProcess, int32_t bundleId, int32_t count)
{
    const std::optional<int32_t> first = inprocess::InProcessTables(inProcess).reservedBlock(bundleId, count);
    if (!first || *first < 1 || *first > INT32_MAX - count)
        return 0;
    const int32_t last = *first + count - 1;
    const bool taken = track.scalar("SELECT COUNT(*) FROM AbsRefID WHERE AbsRefID > ?", {Variant(last)}).toInt32() > 0;
    const bool unused = inprocess::Registrations(track).registeredBetween(Variant(*first), Variant(last)) == 0;
    return taken && unused ? *first : 0;
}

} // namespace

// A batch of abstracts written into the store is one transaction of some
// 40 MB: with the store's large cache (made for the editor's reads) every
// page of it would be allocated and held until the commit; with a small one
// the pages go to the log as the cache fills, as they would with any other
// connection.
RegistrationWriter::SmallPageCache::SmallPageCache(Connection& conn) : c(conn), kept(conn.scalar("PRAGMA cache_size"))
{
    c.execute("PRAGMA cache_size=-2000");
}

RegistrationWriter::SmallPageCache::~SmallPageCache()
{
    try {
        c.execute("PRAGMA cache_size=" + std::to_string(kept.toInt32()));
    } catch (...) {
    }
}

RegistrationWriter::RegistrationWriter(Connection& track, Connection& inProcess)
    : track_(track), inProcess_(inProcess), store_(inProcess), eventSql_(engine::eventInsert(track))
{
    withComment_ = eventSql_.find("comment") != std::string::npos;
    inOneTransaction(inProcess, [&] { store_.ensureTransferJournal(); });
    smallCache_.emplace(inProcess);
    transfer_.emplace(store_);
}

RegistrationWriter::~RegistrationWriter() = default;

void RegistrationWriter::journalBatch(const std::function<void(const Put& put)>& fill)
{
    const Put put = [this](const BuiltAbstract& a) {
        transfer_->journal(a.absRefId);
        transfer_->append(a.absRefId, std::string(a.text));
    };
    inOneTransaction(inProcess_, [&] { fill(put); });
    registrationCheckpoint("register-journaled");
}

void RegistrationWriter::registerBatch(const BatchBuilder& batch)
{
    inOneTransaction(track_, [&] {
        inprocess::Registrations(track_).addAbstracts(batch.registrations());
        insertRows(track_, eventSql_, batch.events(), 1000);
    });
    registrationCheckpoint("register-committed");
}

void RegistrationWriter::keepBatch() { keepJournaled(inProcess_); }

ResumePoint resumePoint(Connection& track, Connection& inProcess, int32_t bundleId, int32_t count)
{
    const inprocess::Registrations::Numbers done = inprocess::Registrations(track).numbersOf(bundleId);
    ResumePoint at;
    at.registered = done.count;
    if (at.registered >= count)
        throw std::runtime_error("The " + std::to_string(count) + " abstracts of bundle " + std::to_string(bundleId) +
                                 " are already registered.");
    at.nextId = at.registered > 0 ? done.low.toInt32() + at.registered : 0;
    if (at.registered > 0 && done.high.toInt32() != at.nextId - 1)
        throw std::runtime_error("The abstracts of bundle " + std::to_string(bundleId) +
                                 " registered so far do not carry consecutive numbers.");
    if (at.registered == 0)
        at.nextId = reservedBlockStillFree(track, inProcess, bundleId, count);
    return at;
}

void completeJournaledBatch(Connection& track, Connection& inProcess)
{
    inprocess::InProcessTables store(inProcess);
    if (!store.hasTransferJournal())
        return;
    const inprocess::InProcessTables::JournaledRange range = store.transferJournalRange();
    if (range.count == 0)
        return;
    // The journal holds one batch, already in the store: its abstracts were
    // registered together or not at all.
    const int32_t registered = inprocess::Registrations(track).registeredBetween(range.low, range.high);
    if (registered > 0)
        keepJournaled(inProcess);
    else
        dropJournaled(inProcess);
}

} // namespace quarnel::registration
