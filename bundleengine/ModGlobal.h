#pragma once

#include "Connection.h"
#include "NAACCRLayout.h"
#include "QuarnObjectsApi.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The state the bundle engine library holds once for the whole process, and
// its module helpers.
//
// Ownership: the connections and the record layout are the program's; the
// process's engine state keeps shared references to them for as long as an
// engine object lives (the program's one engine lives until the process ends).
namespace quarnel {

// The identifying fields of an abstract, in the order they are read and
// registered.
inline constexpr std::array<const char*, 14> kIdentifyingFields = {
    "LastName", "FirstName", "MiddleName", "BirthDate", "SocSec",   "DxDate",    "Lateral",
    "HistTypeICDO3", "Abstractor", "DxState", "DxCounty", "MedRecNum", "PSite", "RepHosp"};
enum IdentifyingField : size_t {
    idLastName, idFirstName, idMiddleName, idBirthDate, idSocSec, idDxDate, idLateral,
    idHistTypeICDO3, idAbstractor, idDxState, idDxCounty, idMedRecNum, idPSite, idRepHosp
};

struct TrackEventEntry {
    std::string code;          // held as text, compared as a number
    std::string description;   // compared exactly
};

// The engine library's state for the whole process: every QuarnEngine object
// alive at the same time reads and writes this one state, so a setting made
// through one is seen through the others. It comes into being with the first
// engine object and goes with the last one, so an engine made after all the
// others are gone starts with nothing set.
struct EngineProcessState {
    std::shared_ptr<Connection> trackDB;
    std::shared_ptr<Connection> inProcessDB;
    std::shared_ptr<Connection> editDB;
    std::shared_ptr<NAACCRLayout> layout;
    std::vector<TrackEventEntry> events;
    // The identifying fields of the record read last.
    std::array<std::string, kIdentifyingFields.size()> identifying;
};

// The process's engine state, made when no engine object holds it; each
// QuarnEngine keeps the reference it is given here.
QUARNOBJECTS_API std::shared_ptr<EngineProcessState> shareEngineProcessState();
// The process's engine state while an engine object lives; null otherwise.
QUARNOBJECTS_API std::shared_ptr<EngineProcessState> liveEngineProcessState();

// The engine's error box, the program's error box (errorBoxText,
// MessageBox.h); it never ends the program. `systemError` is the description of the failure
// that led to it (empty when there is none).
QUARNOBJECTS_API void ShowErrorBox(const std::string& moduleName, const std::string& procedureName,
                                   const std::string& message, const std::string& systemError = {});

// Whether `table` on `conn` has a column of that name (letter case ignored).
// A table that does not exist raises its error to the caller.
QUARNOBJECTS_API bool ColumnExistsIn(const std::string& column, const std::string& table, Connection& conn);

// The lock flag of a one-row counter table of the tracking database (the
// process's engine state's): 1 when this call set it (or, for UnlockTable,
// cleared it), 0 when it was already set, no engine object lives or anything
// failed. The engine's own counters do not depend on the
// flag: they are taken inside a write transaction (takeCounter).
QUARNOBJECTS_API int16_t LockTable(const std::string& table);
QUARNOBJECTS_API int16_t UnlockTable(const std::string& table);

// Loads the event table of the process's engine state from
// Process_Event_Description of its tracking connection, replacing the one
// loaded before; nothing while no engine object lives.
QUARNOBJECTS_API void ReadTrackEvents();

// Points of a registration where a test may stop the process
// ("register-journaled": the batch is in the store, its numbers in the
// store's journal, not yet registered; "register-committed": registered in
// the tracking database, the journal not yet cleared). Nothing happens
// unless a test installs a hook (named crash points, CrashPoints.h).
QUARNOBJECTS_API void registrationCheckpoint(const char* name);

// Takes `count` consecutive ids from the one-row counter table `table`
// (column `column`) of the tracking database and advances the counter past
// them, in one write transaction: returns the first id. Two connections
// never receive the same id, and a process that dies in the middle leaves the
// counter as it was. `insideTransaction` runs in the same transaction after
// the counter has been advanced (for writes that must stand or fall with it).
QUARNOBJECTS_API int32_t takeCounter(Connection& track, const std::string& table, const std::string& column,
                                     int32_t count, const std::function<void(int32_t first)>& insideTransaction = {});

// Local date-times as the tracking database holds them ("YYYY-MM-DD HH:MM:SS")
// and dates as the record holds them ("mmddyyyy").
QUARNOBJECTS_API std::string dbDateTime(std::chrono::system_clock::time_point t);
QUARNOBJECTS_API std::string mmddyyyy(std::chrono::system_clock::time_point t);

} // namespace quarnel
