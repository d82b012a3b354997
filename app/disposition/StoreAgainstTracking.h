#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::disposition {

class ModSystem;

// The registrar's in-process store held against the tracking database, the
// system of record. A store put back from a backup taken before the
// registrar's last release (or hold, rejection, abort), or a whole
// installation put back from a snapshot that kept an older store, holds
// abstracts that have left it since: released into their bundle's release
// file, rejected into RejAbs.BUN, held in the held store, or aborted with
// their bundle. Left in the store they would be released (or held, or
// rejected) a second time.

// How an abstract the store holds left it, as the tracking database shows.
enum class LeftHow {
    Released,   // its "Relase Abstract" event is logged
    Rejected,   // its "Reject Abstract" event is logged and RejAbs.BUN holds its record
    Held,       // the held store holds it
    Aborted,    // its number was handed out and is no longer registered: its bundle was aborted
};

struct LeftSince {
    int32_t absRefId = 0;
    LeftHow how = LeftHow::Released;
    // What the tracking database holds of it: the day of the event (or of
    // the hold) and the registrar who logged it; for a hold, for whom too.
    // Empty for an abstract no longer registered.
    std::string when, who, heldFor;
};

// The abstracts of the store (in process and set aside) that the tracking
// database shows have left it since. Not among them: the abstracts of this
// registrar's own release noted released (its work list, which finishing
// the release completes: their events are its own), the abstracts set aside
// as held that its release under way (its note) has put into the held store
// already, and those of a
// registration batch on its way in (the store's registration journal), not
// registered yet. The tracking database and RejAbs.BUN are read; a failure
// of the tracking database raises, a RejAbs.BUN that cannot be read
// confirms no rejection.
std::vector<LeftSince> abstractsLeftSince(ModSystem& mod);

// The box's text naming them, by kind, with the day and registrar of what
// the tracking database holds, their reference numbers in runs; empty for
// none.
std::string leftSinceText(const std::vector<LeftSince>& left);

// At the login (after the start's recovery) and before a release: the
// abstracts that have left the store since are taken out of it, in one
// transaction of the store (in process and set aside, with the events
// still noted of them), and named in one box; before that, the
// registrar's stored failures of them that the tracking database holds
// accumulated already (an edits database put back with the store), and
// those of abstracts aborted since, leave the edits database, so that no
// end of a bundle accumulates them again. Nothing else changes: the
// store's status, the release's notes and the stored failures the end of
// the bundle still reports stay as they are. The number taken out; a failure
// (the tracking database out of reach) is told in its box and gives -1,
// the store as it was.
int32_t takeOutWhatLeftSince(ModSystem& mod);

} // namespace quarnel::disposition
