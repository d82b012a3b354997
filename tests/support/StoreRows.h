#pragma once

#include "Connection.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

// What the stores hold, read the way a test checks them: with statements of
// the tests' own, not through the program's gates, so that a fault of a gate
// shows. Each read is one query on the connection given, on SQLite and on the
// server alike; a missing row reads as 0 (or "").

// ---- the user's in-process database: the abstracts in process
// (tblProcessHeld)
int32_t inProcessRows(Connection& in);
// 1 when abstract `absRefId` is in process, else 0.
int32_t inProcessRows(Connection& in, int32_t absRefId);
// The numbers of the abstracts in process, ascending.
std::vector<int32_t> inProcessIds(Connection& in);
// The same of the in-process database file `store`, opened for reading.
std::vector<int32_t> inProcessIds(const std::filesystem::path& store);
// The records of the abstracts in process, by number.
std::vector<std::string> inProcessAbstracts(Connection& in);
// The abstracts in process that fail an edit (EditsError not 0).
int32_t erringRows(Connection& in);
// The record of an abstract in process ("" when it is not; a Null record
// raises, as no stored abstract is Null).
std::string abstractText(Connection& in, int32_t absRefId);
// Its count of failures, and the count a mark for release put aside.
int32_t editsError(Connection& in, int32_t absRefId);
int32_t prevEditsError(Connection& in, int32_t absRefId);
// The abstracts in process that pass every edit (EditsError 0).
int32_t passingRows(Connection& in);
// The numbers of those that fail an edit, ascending.
std::vector<int32_t> erringIds(Connection& in);

// ---- the user's in-process database: the abstracts set aside until the
// release (tblProcessHeldTemp)
int32_t setAsideRows(Connection& in);
// 1 when abstract `absRefId` is set aside, else 0.
int32_t setAsideRows(Connection& in, int32_t absRefId);
// Those of one status: "H" held, "R" rejected.
int32_t setAsideRowsWithStatus(Connection& in, const std::string& status);
// Each abstract set aside with its status, by number.
std::vector<std::pair<int32_t, std::string>> setAsideWithStatus(Connection& in);
// The record of an abstract set aside ("" when it is not).
std::string setAsideAbstract(Connection& in, int32_t absRefId);

// ---- the tracking database: the abstracts held for a user (tblProcessHeld
// there, heldfor naming the user)
int32_t heldRows(Connection& track);
// 1 when abstract `absRefId` is held, else 0.
int32_t heldRows(Connection& track, int32_t absRefId);
int32_t heldRowsFor(Connection& track, const std::string& user);
// 1 when abstract `absRefId` is held for `user`, else 0.
int32_t heldRowsFor(Connection& track, const std::string& user, int32_t absRefId);
// The numbers of the held abstracts, ascending.
std::vector<int32_t> heldIds(Connection& track);
// The numbers of the abstracts held for `user`, ascending.
std::vector<int32_t> heldIdsFor(Connection& track, const std::string& user);
// Each held abstract with the user it is held for, by number.
std::vector<std::pair<int32_t, std::string>> heldWithUser(Connection& track);
// The record of a held abstract ("" when it is not held).
std::string heldAbstract(Connection& track, int32_t absRefId);

// ---- the tracking database: the bundles and abstracts registered
// (Bundle_Registration, Abstract_Registration)
int32_t bundleRows(Connection& track);
// 1 when bundle `bundleId` is registered, else 0.
int32_t bundleRows(Connection& track, int32_t bundleId);
int32_t registeredRows(Connection& track);
// The rows of abstract `absRefId` (1 when it is registered once).
int32_t registeredRows(Connection& track, int32_t absRefId);
// The abstracts registered with bundle `bundleId`.
int32_t registeredRowsOfBundle(Connection& track, int32_t bundleId);
// The abstracts registered, each counted once however many rows it has.
int32_t registeredAbstracts(Connection& track);
// The bundles registered, each counted once.
int32_t registeredBundles(Connection& track);
// The numbers registered, ascending.
std::vector<int32_t> registeredIds(Connection& track);

// ---- the tracking database: the abstracts' events
// (Abstract_Processing_Event), named by their description ("Hold Abstract",
// "Relase Abstract", ...)
int32_t eventRows(Connection& track);
// The events of abstract `absRefId`, of every description.
int32_t eventsOf(Connection& track, int32_t absRefId);
int32_t eventsNamed(Connection& track, const std::string& description);
// The events of one abstract of that description.
int32_t eventsNamed(Connection& track, const std::string& description, int32_t absRefId);
// The events an abstract has more than once (pairs of abstract and event),
// which no road may leave.
int32_t repeatedEvents(Connection& track);
// The abstracts that have the event of that description more than once.
int32_t repeatedEvents(Connection& track, const std::string& description);

// ---- the tracking database: the failures accumulated for the reports
// (editresults_accumulate)
int32_t accumulatedRows(Connection& track);
// Those of abstract `absRefId`.
int32_t accumulatedRows(Connection& track, int32_t absRefId);
// Those of bundle `bundleId`.
int32_t accumulatedRowsOfBundle(Connection& track, int32_t bundleId);
// Those found by an import-time run (originalerror not 0).
int32_t accumulatedOriginalFailures(Connection& track);

// ---- the edits database: the stored failures (ImportEditResult)
int32_t storedFailures(Connection& edits);
int32_t storedFailures(Connection& edits, int32_t absRefId);
// The failures found by an import-time run (OriginalError not 0).
int32_t originalFailures(Connection& edits);
// The failures still to correct: in process and not fixed.
int32_t openFailures(Connection& edits);
// The failures whose Disposition is `disposition` (of one abstract).
int32_t failuresWithDisposition(Connection& edits, const std::string& disposition);
int32_t failuresWithDisposition(Connection& edits, const std::string& disposition, int32_t absRefId);
// The failures whose Disposition is set and is not `disposition`.
int32_t failuresWithDispositionOtherThan(Connection& edits, const std::string& disposition);
// The abstracts (counted once each) with a failure of `disposition`.
int32_t abstractsWithDisposition(Connection& edits, const std::string& disposition);
// The copies of a bundle's original failures another registrar took over
// (tblHandedOverFailures), kept for the bundle's reports.
int32_t handedOverFailures(Connection& edits);
// The Disposition of an abstract's first failure ("" when it has none or
// its Disposition is Null).
std::string dispositionOf(Connection& edits, int32_t absRefId);

} // namespace quarnel::test
