#include "StoreAgainstTracking.h"

#include "EditResultsAccumulation.h"
#include "EndOfBundle.h"
#include "HeldStore.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "MessageBox.h"
#include "ModSystem.h"
#include "Registrations.h"
#include "SessionStores.h"
#include "StoredFailures.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace quarnel::disposition {

namespace {

// The event descriptions, spelt as the event table holds them.
constexpr const char* kReleaseEvent = "Relase Abstract";
constexpr const char* kRejectEvent = "Reject Abstract";

// At most how many runs of reference numbers a line of the box names.
constexpr size_t kRunsShown = 12;

// The day of a time stamp as the log keeps it ("yyyy-mm-dd hh:mm:ss"),
// shown as the program shows dates ("mm/dd/yyyy"); any other text as it
// stands.
std::string dayOf(const Variant& timeStamp)
{
    const std::string text = timeStamp.isNull() ? std::string() : timeStamp.concatText();
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return text.substr(0, 10);
    return text.substr(5, 2) + "/" + text.substr(8, 2) + "/" + text.substr(0, 4);
}

// "1 to 30, 34, 40 to 41", and how many more runs there are.
std::string runsOf(const std::set<int32_t>& ids)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t id : ids)
        if (!runs.empty() && runs.back().second + 1 == id)
            runs.back().second = id;
        else
            runs.emplace_back(id, id);
    std::string text;
    for (size_t i = 0; i < runs.size() && i < kRunsShown; ++i) {
        text += i ? ", " : "";
        text += std::to_string(runs[i].first);
        if (runs[i].second != runs[i].first)
            text += " to " + std::to_string(runs[i].second);
    }
    if (runs.size() > kRunsShown)
        text += " and " + std::to_string(runs.size() - kRunsShown) + " more runs of numbers";
    return text;
}

std::string countOf(size_t n) { return std::to_string(n) + (n == 1 ? " abstract" : " abstracts"); }

// An edits database as old as the store (put back with it) still holds
// the registrar's failures of the abstracts that left: once the abstracts
// are out of the store, the next end of a bundle would accumulate them a
// second time. Those the tracking database holds accumulated as their
// leaving gave them (released, rejected, held), and those of an abstract
// aborted since, leave; the failures of an abstract whose end is still to
// come stay for its reports. Before the store's transaction, so that a stop
// between the two leaves the abstracts in the store for the next login to
// find again.
void dropFailuresHeldAlready(ModSystem& mod, const std::vector<LeftSince>& left)
{
    shell::SessionStores& stores = mod.dispositions().stores();
    if (!stores.gEditDB || !inprocess::StoredFailures::kept(*stores.gEditDB))
        return;
    std::map<LeftHow, std::set<int32_t>> byHow;
    for (const LeftSince& l : left)
        byHow[l.how].insert(l.absRefId);
    std::vector<int32_t> drop(byHow[LeftHow::Aborted].begin(), byHow[LeftHow::Aborted].end());
    const std::pair<LeftHow, inprocess::Disposition> accumulatedAs[] = {
        {LeftHow::Released, inprocess::Disposition::Released},
        {LeftHow::Rejected, inprocess::Disposition::Rejected},
        {LeftHow::Held, inprocess::Disposition::Held},
    };
    for (const auto& [how, disposition] : accumulatedAs)
        for (int32_t id : inprocess::accumulatedAs(*stores.gTrackDB, byHow[how], inprocess::textOf(disposition)))
            drop.push_back(id);
    if (drop.empty())
        return;
    inOneTransaction(*stores.gEditDB, [&] {
        inprocess::StoredFailures(*stores.gEditDB, mod.dispositions().inProcess().gUserId).dropOwnOf(drop);
    });
}

} // namespace

std::vector<LeftSince> abstractsLeftSince(ModSystem& mod)
{
    shell::SessionStores& stores = mod.dispositions().stores();
    const std::string& user = mod.dispositions().inProcess().gUserId;
    std::vector<LeftSince> left;
    if (!stores.gInProcessDB || !stores.gTrackDB)
        return left;
    inprocess::InProcessTables store(*stores.gInProcessDB);
    std::set<int32_t> ids;
    for (int32_t id : store.ids())
        ids.insert(id);
    std::vector<inprocess::SetAsideAbstract> setAside = store.setAsideInOrder();
    for (const inprocess::SetAsideAbstract& r : setAside)
        ids.insert(r.absRefId);
    // This registrar's own release noted released: finishing it takes its
    // abstracts out and completes their events, its own.
    if (store.workListReleased(user))
        for (int32_t id : store.workListIds(user))
            ids.erase(id);
    if (ids.empty())
        return left;
    // A registration batch on its way in is not registered yet.
    std::set<int32_t> comingIn;
    if (store.hasTransferJournal()) {
        const inprocess::InProcessTables::JournaledRange range = store.transferJournalRange();
        if (range.count > 0 && !range.low.isNull() && !range.high.isNull())
            for (int32_t id : ids)
                if (id >= range.low.toInt32() && id <= range.high.toInt32())
                    comingIn.insert(id);
    }

    Connection& track = *stores.gTrackDB;
    inprocess::Registrations registrations(track);
    std::set<int32_t> open = ids;
    for (const auto& [id, event] : registrations.lastEventsOf(open, kReleaseEvent)) {
        left.push_back({id, LeftHow::Released, dayOf(event.timeStamp), event.user.concatText(), {}});
        open.erase(id);
    }
    // This registrar's release under way (its note) moves the abstracts set
    // aside as held into the held store first: one the held store holds as
    // its set-aside row says, held by this registrar, is that release's, and
    // finishing it ends the row.
    std::map<int32_t, inprocess::SetAsideAbstract> ownHolds;
    if (const NoteRead<BundleEnding> ending = readBundleEnding(inProcessFolder(stores));
        ending.whole() && ending->stage == EndStage::Release)
        for (inprocess::SetAsideAbstract& r : setAside)
            if (r.status == inprocess::SetAsideStatus::Held)
                ownHolds.emplace(r.absRefId, std::move(r));
    const auto sameName = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [id, held] : inprocess::HeldStore(track).heldAmong(open)) {
        open.erase(id);
        const auto own = ownHolds.find(id);
        if (own != ownHolds.end() && sameName(held.heldBy, user) &&
            sameName(held.heldFor, own->second.heldFor.isNull() ? std::string() : own->second.heldFor.concatText()))
            continue;
        left.push_back({id, LeftHow::Held, held.dateHeld, held.heldBy, held.heldFor});
    }
    // A reject event alone does not say the abstract left: one set aside to
    // be rejected has it too, and keeps it when it is taken back. Its
    // record in RejAbs.BUN does.
    const std::map<int32_t, inprocess::Registrations::LoggedEvent> rejectEvents =
        registrations.lastEventsOf(open, kRejectEvent);
    std::set<int32_t> withRejectEvent;
    for (const auto& entry : rejectEvents)
        withRejectEvent.insert(entry.first);
    // A file that cannot be read now (a link in its place) confirms none:
    // those abstracts stay, and the rejection that would write to the file
    // names it.
    std::set<int32_t> inRejectedFile;
    try {
        inRejectedFile = mod.rejected().inTheFile(withRejectEvent);
    } catch (const FatalReport&) {
        throw;
    } catch (const std::exception&) {
    }
    for (int32_t id : inRejectedFile) {
        const auto& event = rejectEvents.at(id);
        left.push_back({id, LeftHow::Rejected, dayOf(event.timeStamp), event.user.concatText(), {}});
        open.erase(id);
    }
    for (int32_t id : comingIn)
        open.erase(id);
    // A number the tracking database has handed out and no longer has
    // registered was aborted with its bundle. One it has not handed out yet
    // says the tracking database is the older of the two: that abstract
    // stays, and its release names it.
    const int32_t next = registrations.nextAbstractNumber();
    std::erase_if(open, [&](int32_t id) { return id >= next; });
    const std::map<int32_t, int32_t> registered = registrations.bundlesOf(open);
    for (int32_t id : open)
        if (!registered.count(id))
            left.push_back({id, LeftHow::Aborted, {}, {}, {}});
    return left;
}

std::string leftSinceText(const std::vector<LeftSince>& left)
{
    if (left.empty())
        return {};
    // A line for each kind, day and registrar (and for whom, of a hold).
    std::map<std::tuple<LeftHow, std::string, std::string, std::string>, std::set<int32_t>> lines;
    for (const LeftSince& l : left)
        lines[{l.how, l.when, l.who, l.heldFor}].insert(l.absRefId);
    std::string text = "The tracking database shows that " + countOf(left.size()) +
                       " of your in-process database have left it since it was last used (it was put back from an "
                       "earlier copy):\r";
    for (const auto& [key, ids] : lines) {
        const auto& [how, when, who, heldFor] = key;
        const std::string by = (who.empty() ? std::string() : " by " + who) + (when.empty() ? "" : " on " + when);
        switch (how) {
        case LeftHow::Released:
            text += countOf(ids.size()) + " released" + by;
            break;
        case LeftHow::Rejected:
            text += countOf(ids.size()) + " rejected" + by;
            break;
        case LeftHow::Held:
            text += countOf(ids.size()) + " held for " + heldFor + by;
            break;
        case LeftHow::Aborted:
            text += countOf(ids.size()) + " no longer registered (" + (ids.size() == 1 ? "its" : "their") +
                    " bundle was aborted)";
            break;
        }
        text += ": " + runsOf(ids) + ".\r";
    }
    return text + "They are taken out of your in-process database, and none of them is released, held or rejected "
                  "again. Your other abstracts are as they were.";
}

int32_t takeOutWhatLeftSince(ModSystem& mod)
{
    int32_t taken = 0;
    std::string text;
    const bool done = mod.dispositions().disposition(
        "CheckStoreAgainstTracking", "Checking the in-process database against the tracking database", [&] {
            const std::vector<LeftSince> left = abstractsLeftSince(mod);
            if (left.empty())
                return;
            Connection& in = *mod.dispositions().stores().gInProcessDB;
            inprocess::InProcessTables store(in);
            std::vector<int32_t> ids;
            for (const LeftSince& l : left)
                ids.push_back(l.absRefId);
            const std::set<int32_t> gone(ids.begin(), ids.end());
            dropFailuresHeldAlready(mod, left);
            inOneTransaction(in, [&] {
                inprocess::AbstractRemover(store).remove(ids);
                for (const inprocess::SetAsideAbstract& r : store.setAsideInOrder())
                    if (gone.count(r.absRefId))
                        store.dropSetAside(r.absRefId, r.status);
                store.forgetDueEventsOf(ids);
            });
            taken = static_cast<int32_t>(ids.size());
            text = leftSinceText(left);
        });
    if (!done)
        return -1;
    if (taken > 0)
        showMessageBox(text, std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
    return taken;
}

} // namespace quarnel::disposition
