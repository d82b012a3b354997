#pragma once

// What a run of edits shares with the parts it drives: the interpreter, the
// built-ins that add messages and the message builder. All of it is
// engine-wide and describes the edit being run right now; outside a run the
// pointers are null.
//
// Ownership: the run owns the frame and the edit's counters; it points the
// context at them for the duration of one edit and clears the pointers after.

#include <cstdint>
#include <limits>

namespace ketrel {

inline constexpr int32_t KZi_FrameFields = 99;

// The work bound of one record's run (KZ_RunBatch, KZ_RunSingle,
// KZ_RunEditByName): the tokens read, statements, loop passes, rows scanned,
// variables searched and bytes copied of all its edits together. Each edit
// also has its own bound (KZi_DefaultStepLimit); past either, the running
// edit ends with the step error. A step takes a few hundredths of a
// microsecond, so a record's run stays within about a second at worst; real
// edit sets use a small fraction of it.
inline constexpr int64_t KZi_DefaultRecordStepLimit = 40'000'000;
// Bytes copied, scanned or cleared count one step per this many.
inline constexpr int64_t KZi_BytesPerStep = 256;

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
    // The code the last date check of the running edit's logic left
    // (valid_date; 0 when it made none); messages word it through %D.
    int32_t lastDateCheck = 0;
    KZi_RunningEditInfo runningEdit;
    // Work charged since the record's run began; outside a record run
    // (logic run on its own) only the edit's bound applies.
    bool recordRunActive = false;
    int64_t recordSteps = 0;
    int64_t recordStepLimit = KZi_DefaultRecordStepLimit;
};

KZi_RunContext& KZi_Run();

// The work of the running edit so far, and where the nearer of its two
// bounds (the edit's own, what is left of the record's) lies. The
// interpreter sets both when an edit's logic starts and adds the edit's work
// to the record's when it ends; outside a run nothing is bounded.
struct KZi_WorkMeter {
    int64_t used = 0;
    int64_t end = std::numeric_limits<int64_t>::max();
};
extern KZi_WorkMeter KZi_Work;

// Ends the running edit with the step error of the bound it passed.
[[noreturn]] void KZi_WorkBoundPassed();

// Charges work to the running edit and to the record's run: one step per
// token read, statement or loop pass, per row a look-up or walk reads, per
// few variables searched, and per KZi_BytesPerStep bytes copied. Past a
// bound the edit ends with the step error (a syntax error, 801). Costs
// nothing to speak of while no logic runs.
inline void KZi_ChargeSteps(int64_t steps)
{
    if ((KZi_Work.used += steps) > KZi_Work.end)
        KZi_WorkBoundPassed();
}
inline void KZi_ChargeBytes(int64_t bytes) { KZi_ChargeSteps(bytes / KZi_BytesPerStep); }

// A record's run: the work of every edit run inside it counts together.
class KZi_RecordRunScope {
public:
    KZi_RecordRunScope()
    {
        KZi_Run().recordRunActive = true;
        KZi_Run().recordSteps = 0;
    }
    ~KZi_RecordRunScope() { KZi_Run().recordRunActive = false; }
    KZi_RecordRunScope(const KZi_RecordRunScope&) = delete;
    KZi_RecordRunScope& operator=(const KZi_RecordRunScope&) = delete;
};

} // namespace ketrel
