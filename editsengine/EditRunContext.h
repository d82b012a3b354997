#pragma once

// What a run of edits shares with the parts it drives: the interpreter, the
// built-ins that add messages and the message builder. All of it is
// engine-wide and describes the edit being run right now; outside a run the
// pointers are null.
//
// Ownership: the run owns the frame and the edit's counters; it points the
// context at them for the duration of one edit and clears the pointers after.

#include <cstdint>

namespace ketrel {

inline constexpr int32_t KZi_FrameFields = 99;

// What a running edit hands to the message builder.
struct KZi_MessageFrame {
    int32_t messageNumber = 0;
    int32_t localNums[KZi_FrameFields] = {};  // 0 after the last field used
    int32_t dateStatus = 0;                   // filled in by the builder
};

// The edit of a loaded set being run; its counters accumulate from the load on.
struct KZi_EditCounters {
    int32_t failures = 0;
    int32_t warnings = 0;
};

// The compiled edit being read or run, as far as messages show it.
struct KZi_RunningEditInfo {
    char name[51] = {};        // blank-trimmed
    int32_t messageNumber = 0;
    int32_t failureCountShown = 0;  // what %K inserts
};

struct KZi_RunContext {
    int32_t lastRunSet = 0;                   // EditSetHnd of the last batch or single run
    int32_t currentEditIndex = 0;             // stored into each message the edit adds
    KZi_EditCounters* currentEdit = nullptr;  // none outside a set's run
    KZi_MessageFrame* currentFrame = nullptr; // none outside a run
    int32_t warningsOff = 0;                  // the running edit may not save warning texts
    // 0: the edit's own message number; -1: KZi_ErrorText is the message;
    // n > 0: message n. Edit logic sets it; each edit's logic starts at 0.
    int32_t messageOverride = 0;
    // The code the last date check of the edit language left (valid_date);
    // messages word it through %D.
    int32_t lastDateCheck = 0;
    KZi_RunningEditInfo runningEdit;
};

KZi_RunContext& KZi_Run();

} // namespace ketrel
