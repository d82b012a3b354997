#include "KnownWork.h"

#include "HeldStore.h"
#include "Registrations.h"
#include "StoredFailures.h"

namespace quarnel::inprocess {

std::string UsersWork::text() const
{
    if (!failing.empty())
        return "stored edit failures of the user's abstracts in the edits database";
    if (registered.empty())
        return {};
    const size_t n = registered.size();
    return std::to_string(n) + (n == 1 ? " abstract" : " abstracts") +
           " of the user's bundles registered in the tracking database and neither released, rejected nor held "
           "since";
}

KnownWork::KnownWork(Connection* editDb, Connection* trackDb)
{
    const bool trackingFile = trackDb && trackDb->provider() != DbProvider::PostgreSQL;
    // In the held store: no registrar's store holds it, whatever its
    // failures still say until its bundle's results are accumulated.
    std::set<int32_t> inHeldStore;
    if (trackingFile)
        for (const auto& [absRefId, holder] : HeldStore(*trackDb).holders())
            inHeldStore.insert(absRefId);
    std::set<int32_t> owned;   // abstracts with failures of a named user
    if (editDb)
        for (auto& [user, ids] : StoredFailures::inStores(*editDb)) {
            UsersWork& work = known_[user];
            for (int32_t id : ids) {
                if (inHeldStore.count(id))
                    continue;
                work.failing.insert(id);
                if (!user.empty())
                    owned.insert(id);
            }
        }
    if (trackingFile)
        for (auto& [user, ids] : Registrations(*trackDb).atWork()) {
            for (int32_t absRefId : ids) {
                // One with stored failures is where they say: the user's own
                // (among `failing`), or pulled back into another's store.
                if (!owned.count(absRefId))
                    known_[user].registered.insert(absRefId);
            }
        }
}

UsersWork KnownWork::of(const std::string& user, const std::set<int32_t>& held) const
{
    const auto found = known_.find(user);
    if (found == known_.end())
        return {};
    UsersWork left;
    for (int32_t id : found->second.failing)
        if (!held.count(id))
            left.failing.insert(id);
    for (int32_t id : found->second.registered)
        if (!held.count(id))
            left.registered.insert(id);
    return left;
}

WorkByUser KnownWork::all(const std::set<int32_t>& held) const
{
    WorkByUser left;
    for (const auto& [user, work] : known_)
        if (UsersWork w = of(user, held); !w.empty())
            left.emplace(user, std::move(w));
    return left;
}

} // namespace quarnel::inprocess
