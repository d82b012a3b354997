#pragma once

#include "Connection.h"
#include "EditsApi.h"
#include "NAACCRLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// State that every object of the library shares, and the helpers around it.
//
// Ownership: one state per process, as the engine it drives is one per
// process; both are used from one thread at a time (docs/ARCHITECTURE.md).
// It holds shared
// references to the layout and the edits database connection the program
// lent, and the one shared EditSet. Engine record buffers, the layout binding
// and the loaded set live inside the engine until the process ends.
namespace quarnel::edits {

class EditSet;

// One field of the exchange layout as the engine walks it.
struct EngineField {
    int32_t LocalNum = 0;
    int16_t start = 0;
    int16_t length = 0;
    int16_t FieldHnd = 0;
};

// The active edit configuration. Every EditSet object is a view of these
// values.
struct SharedConfig {
    int32_t handle = 0;
    std::string AppDefault;
    std::string DebugEdit;
    int16_t LastRunOption = 0;
    std::string EditSetName;
    std::string DisplayName;
    std::string ConfigName;
    std::string LastField;
    bool RunOnOpen = false;
    bool RunOnSave = false;
    bool RunSingle = false;
    bool RunMulti = false;
    bool RunOnMove = false;
    std::string LowerBDt;
    std::string UpperDXDt;
    std::string UpperFUDt;
    bool Default = false;
    int32_t ExeOption = 0;
    int32_t CurEditSet = 0;
    int32_t LocalNum = 0;
    int32_t NumEdits = 0;
    bool Unsaved = false;
};

struct SharedState {
    std::shared_ptr<NAACCRLayout> layout;
    std::shared_ptr<Connection> editDB;
    int32_t workRecord = -1;
    int32_t globalRecord = -1;
    // Entries 1 to n; entry 0 holds nothing. A table whose last index is 1
    // and whose entry 1 is zeroed stands for "no fields".
    std::vector<EngineField> fieldTable = std::vector<EngineField>(2);
    // Entries of the field table in order of their start column, and the
    // widest entry, so that the fields overlapping a column range are found
    // without a walk over the whole table (see setFieldTable).
    std::vector<size_t> fieldsByStart;
    int32_t widestField = 0;
    // The column ranges openFieldRanges was last given and the engine fields
    // they opened, in opening order: a run prepares the same ranges for every
    // record, so the overlap search is done once per field table and ranges.
    // The engine's handle of the exempt field is found with them; both are
    // forgotten when the field table is replaced or the engine restarted.
    std::vector<std::pair<int16_t, int16_t>> openedRanges;
    std::vector<int32_t> openedFields;
    int32_t exemptField = -1;
    // Entries 1 to n; absent until an Initialize has listed the sets.
    std::optional<std::vector<std::string>> editSetNames;
    SharedConfig config;
    std::shared_ptr<EditSet> editSet;

    // What a run needs in order to mean anything: every step of Initialize
    // done on a started engine, and the configured set loaded. A run without
    // them would report no errors for any record.
    bool engineReady = false;
    bool setLoaded = false;
    int32_t setLoadCode = 0;
};

// Replaces the engine field table (entries 1 to n) and its start-column order.
void setFieldTable(std::vector<EngineField> table);
// Forgets the fields openFieldRanges found (the engine was restarted).
void forgetOpenedFields();

// The process's shared state.
VEXEDITS_API SharedState& shared();
// Forgets the shared state (the engine itself is not touched).
VEXEDITS_API void resetShared();

// The date-bound text of the global-values record: three mmddccyy dates in
// columns 1, 9 and 17, each cut to 8 characters, blank where shorter.
VEXEDITS_API std::string dateBoundText(const std::string& lower, const std::string& upperDx, const std::string& upperFu);

// The error box of the library (module, procedure, message); the last line
// carries `systemError`, the description of the run-time error that led here
// (empty when there is none). It never ends the program.
VEXEDITS_API void ReportError(const std::string& module, const std::string& procedure, const std::string& message,
                              const std::string& systemError = {});

// NAACCR item number of the layout field that starts in `column`, or -1
// after a message box when none does.
VEXEDITS_API int16_t StrtToFieldNum(int16_t column);

// Opens every engine field overlapping the columns start .. start+length-1 to
// the edits, and makes "EOD--Extension Prost Path" exempt from the empty-field
// test. Does nothing when the engine field table is empty.
VEXEDITS_API void SetFieldOptions(int16_t start, int16_t length);

// SetFieldOptions for several column ranges at once, with the same end state
// in the engine as one call per range: each overlapping field is opened
// once, and the exempt field is looked up once. Nothing for no ranges.
void openFieldRanges(const std::vector<std::pair<int16_t, int16_t>>& ranges);

// The record layout lent by the program; error 91 when none was set.
NAACCRLayout& requireLayout(const char* source);
// The edits database connection lent by the program; error 91 when none was set.
Connection& requireEditDB(const char* source);

// Text as a fixed-width field: cut to `width` or padded with blanks.
std::string fixedWidth(const std::string& s, size_t width);

// A 32-bit engine value stored in a 16-bit member: error 6 when out of range.
int16_t toInt16Checked(int32_t v, const char* source);

// The text a zero-terminated engine buffer holds.
std::string bufferText(const char* buf, size_t size);

} // namespace quarnel::edits
