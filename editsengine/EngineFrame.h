#pragma once

// Engine-wide state and the start/stop of the engine (KZ_Init, KZ_Exit).
//
// The engine is one per process and single-threaded. Each unit that keeps
// module-level state registers lifecycle hooks, run in ascending order:
//   Stop   at KZ_Exit after every object was released, and at KZ_Init
//          before a fresh start: forget every handle and address; allocate
//          nothing (the memory table may be gone).
//   Reset  at KZ_Init once the memory table exists: the empty state; may
//          allocate.
//   Start  at KZ_Init after the metafile was read, when the field-table
//          size is known (the records unit allocates the field table here).
// Register with a namespace-scope object:
//     static ketrel::KZi_HookRegistrar resetRecords(
//         ketrel::KZi_Phase::Reset, ketrel::KZi_ORDER_RECORDS, &resetRecordState);

#include <cstdint>
#include <string>

namespace ketrel {

enum class KZi_Phase { Stop, Reset, Start };

// The order in which KZ_Init resets the units.
constexpr int KZi_ORDER_INTERPRETER = 10;
constexpr int KZi_ORDER_RECORDS = 20;
constexpr int KZi_ORDER_INDEX = 30;
constexpr int KZi_ORDER_EDITSETS = 40;
constexpr int KZi_ORDER_MESSAGES = 50;
constexpr int KZi_ORDER_OTHER = 60;

using KZi_Hook = void (*)();
struct KZi_HookRegistrar {
    KZi_HookRegistrar(KZi_Phase phase, int order, KZi_Hook hook);
};

// Today's date at the last KZ_Init, YYYYMMDD, from the platform clock.
int32_t KZi_Today();
// Size of the shared field table that the Start hooks allocate: the record
// count of _RE_BUFF, at least 20 (20 without a metafile).
int32_t KZi_FieldTableSize();
constexpr int32_t KZi_MIN_FIELD_TABLE = 20;
// Non-zero while edit logic runs.
extern int32_t KZi_InterpreterRunning;
// True when KZ_Init opened a metafile (false after a "NONE" start).
bool KZi_HasMetafile();

} // namespace ketrel
