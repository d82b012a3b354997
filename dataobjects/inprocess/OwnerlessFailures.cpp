/*
 * Settles ownership in two phases: it first works out an owner for each ownerless abstract in a
 * map, reading the tracking database, and then writes the map to the edits database in one
 * transaction. The user's own store is asked first, then the held store, then the disposition of
 * the rows. The first place that claims an abstract decides, even when it yields no owner.
 */
#include "OwnerlessFailures.h"

#include "HeldStore.h"
#include "SqlStatement.h"
#include "StoredFailures.h"

#include <map>
#include <optional>
#include <vector>

namespace quarnel::inprocess {

namespace {

// The one registrar the events name as having released or rejected the
// abstract; none when they name no one or several.
std::optional<std::string> releasedOrRejectedBy(SqlStatement& users, int32_t absRefId)
{
    users.rebind({Variant(absRefId)});
    std::optional<std::string> one;
    while (users.step()) {
        const Variant user = users.column(0);
        // DISTINCT folds repeated events of one user into one row, so a second row means a second
        // name. Events by A and A give A; events by A and B, or one without a user, give none.
        if (user.isNull() || one)
            return std::nullopt;
        one = user.concatText();
    }
    return one;
}

bool leftEveryStore(const Variant& disposition)
{
    if (disposition.isNull() || disposition.isEmpty())
        return false;
    const std::string d = disposition.concatText();
    return d == textOf(Disposition::Released) || d == textOf(Disposition::Rejected) ||
           d == textOf(Disposition::SetAsideRejected);
}

} // namespace

void giveOwnerlessFailures(Connection& editDb, Connection& trackDb, const std::string& user,
                           const std::function<std::set<int32_t>()>& atWork)
{
    StoredFailures failures(editDb, user);
    const std::vector<std::pair<int32_t, Variant>> ownerless = failures.ownerless();
    if (ownerless.empty())
        return;
    const std::set<int32_t> mine = atWork();
    const std::map<int32_t, Variant> holders = HeldStore(trackDb).holders();
    // Prepared once with 0 as a placeholder; releasedOrRejectedBy binds the real number for each
    // abstract. The descriptions are compared literally, in the same spelling as in
    // Registrations::atWork.
    SqlStatement users(trackDb,
                       "SELECT DISTINCT e.\"User\" FROM Abstract_Processing_Event e JOIN Process_Event_Description d "
                       "ON d.Process_Event_Code = e.process_event_code WHERE e.AbsRefID = ? AND d.Event_Description "
                       "IN ('Relase Abstract', 'Reject Abstract')",
                       {Variant(0)});
    std::map<int32_t, std::string> owners;
    for (const auto& [id, disposition] : ownerless) {
        if (mine.count(id)) {
            owners[id] = user;
        } else if (const auto heldBy = holders.find(id); heldBy != holders.end()) {
            // A held abstract whose holder is null or blank stays ownerless: this branch is taken
            // all the same, so its events are not consulted.
            if (!heldBy->second.isNull() && !heldBy->second.concatText().empty())
                owners[id] = heldBy->second.concatText();
        } else if (leftEveryStore(disposition)) {
            if (const std::optional<std::string> by = releasedOrRejectedBy(users, id); by && !by->empty())
                owners[id] = *by;
        }
    }
    inOneTransaction(editDb, [&] {
        for (const auto& [id, owner] : owners)
            failures.giveOwnerless(id, owner);
    });
}

} // namespace quarnel::inprocess
