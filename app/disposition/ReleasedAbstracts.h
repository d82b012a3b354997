#pragma once

// An abstract that a release file holds is nobody's work any more. A release
// cut short after its moment (its work list noted released, every abstract
// of it in its release file) leaves abstracts in the store that are already
// released; whatever runs next (the start, Resume In-Process, any command)
// first takes them out, and no command acts on an abstract that a release's
// work list names while it is still in the store. Release alone takes such
// abstracts up: it finishes the release.

#include "DamagedNotes.h"
#include "QuarnRelease.h"

#include <optional>
#include <string>

namespace quarnel::shell {
struct InProcessState;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// Settles what a release cut short left of its work list (the engine:
// after its moment its abstracts leave the store, then their events and
// edit results follow; before it, a list whose files hold nothing of it
// goes; a failure leaves the rest for the next try). "" when no abstract
// a release's work list names is left in the store after that (for Resume:
// none of a release noted released); else why `work` waits, with the cause
// and what finishes the release.
std::string releasedAbstractsWaitBecause(shell::SessionStores& stores, shell::InProcessState& inProcess,
                                         shell::SessionObjects& objects, NoteWork work);
// Why `work` waits while `left` abstracts of a release's work list are in
// the store (-1: the store could not say), its moment `noted` or not, with
// the `cause` that kept them there; what the release files hold is read
// through the bundle engine of `objects`.
std::string releaseWaitsText(shell::SessionObjects& objects, NoteWork work, int64_t left, bool noted,
                             const std::string& cause);

// Where the registrar's last release stands while it did not finish (its
// work list is left in the store): what its release files hold and what has
// left the in-process store; nullopt when none is left unfinished, or when
// the store cannot say.
std::optional<ReleaseStanding> unfinishedRelease(shell::SessionObjects& objects);

} // namespace quarnel::disposition
