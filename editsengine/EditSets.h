#pragma once

// Loaded edit sets and the runs of their edits.
//
// A set is loaded from the metafile into engine objects of the memory handle
// table: the set itself (tag 10; its handle is the EditSetHnd the host
// holds), its edit array (tag 11), its field references (tag 12), its name
// pool (tag 13) and, when preloaded, its byte-code pool (tag 14).
//
// Ownership: the handle table owns every object; the set's handles are
// released together by KZ_FreeEditSet, or by KZ_Exit with everything else.
// While an edit runs, the run context points at the edit's counters and at a
// message frame on the run's own stack; both pointers are cleared before the
// run returns, on every path.

#include "DecodedLogic.h"
#include "EditRunContext.h"
#include "Metafile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ketrel {

// Result codes of the sets and runs.
enum : int32_t {
    KZ_ERR_SEEK_SET_MEMO = 301,
    KZ_ERR_SEEK_EDIT_LIST = 302,
    KZ_ERR_NO_MEMORY_SET = 303,
    KZ_ERR_NO_MEMORY_ROWS = 304,
    KZ_ERR_NO_MEMORY_REFERENCES = 305,
    KZ_ERR_NO_MEMORY_NAMES = 306,
    KZ_ERR_BAD_EDIT_SET = 307,
    KZ_ERR_SINGLE_BAD_EDIT_SET = 311,
    KZ_ERR_SINGLE_NO_FIELD = 312,
    KZ_ERR_SET_NOT_FOUND = 397,
    KZ_ERR_MEMO_SEEK = 409,
    KZ_ERR_MEMO_TOO_BIG = 410,
    KZ_ERR_EDIT_MEMO_SEEK = 411,
    KZ_ERR_EDIT_MEMO_TOO_BIG = 412,
};

// Load status of KZ_LoadEditSet.
enum : int32_t {
    KZi_LOAD_COMPLETE = 0,
    KZi_LOAD_NOT_PRELOADED = 1,
    KZi_LOAD_NO_MEMORY_SET = 2,
    KZi_LOAD_NO_MEMORY_ROWS = 3,
    KZi_LOAD_NO_MEMORY_LISTS = 4,
    KZi_LOAD_MISSING_FIELD = 5,
};

// Run flags.
inline constexpr int32_t KZi_RUN_SKIPEMPTY = 0x01;
inline constexpr int32_t KZi_RUN_SKIPFAIL = 0x02;
inline constexpr int32_t KZi_RUN_ALL_OF_FIELD = 0x04;
inline constexpr int32_t KZi_RUN_WARNINGS_OFF = 0x80;

// Options word of one edit.
inline constexpr int32_t KZi_OPTIONS_LOADED = 0x200;
inline constexpr int32_t KZi_OPTION_SKIPEMPTY = 0x01;
inline constexpr int32_t KZi_OPTION_SKIPFAIL = 0x02;
inline constexpr int32_t KZi_OPTION_SUPPRESS = 0x08;  // exactly 8: batch; the bit: single-field runs
inline constexpr int32_t KZi_OPTION_NO_WARNING_TEXTS = 0x80;

// Status bits of one edit after a run.
inline constexpr int32_t KZi_STATUS_PASSED = 0x001;
inline constexpr int32_t KZi_STATUS_FAILED = 0x002;
inline constexpr int32_t KZi_STATUS_WARNING = 0x004;
inline constexpr int32_t KZi_STATUS_FIELD_SUPPRESSED = 0x008;
inline constexpr int32_t KZi_STATUS_SKIPEMPTY = 0x010;
inline constexpr int32_t KZi_STATUS_SKIPFAIL = 0x020;
inline constexpr int32_t KZi_STATUS_WARNING_NOT_COUNTED = 0x040;
inline constexpr int32_t KZi_STATUS_OTHER_FIELD = 0x080;
inline constexpr int32_t KZi_STATUS_MISSING_FIELD = 0x100;
inline constexpr int32_t KZi_STATUS_SUPPRESSED = 0x200;
// What survives the start of a run.
inline constexpr int32_t KZi_STATUS_KEPT = KZi_STATUS_FIELD_SUPPRESSED | KZi_STATUS_MISSING_FIELD;

// Run marks of a field (KZi_Field::runStatus).
inline constexpr int32_t KZi_MARK_EDITED = 0x01;
inline constexpr int32_t KZi_MARK_FAILED = 0x02;

inline constexpr int32_t KZi_NOT_PRELOADED = 0xFFFF;
inline constexpr int32_t KZi_LOADED_SET_SLOTS = 128;
inline constexpr std::size_t KZi_MEMO_LIMIT = 9999;

// One edit of a loaded set.
struct KZi_Edit {
    int32_t nameOffset;         // in the name pool
    int8_t fieldCount;          // fields the edit uses (at most 99)
    int32_t status;             // KZi_STATUS_ bits of the last run
    int32_t options;            // options word; 512 after loading
    KZi_EditCounters counters;  // failures and warnings since the load
    int32_t preempted;          // pre-emptions; minus the last missing LocalNum
    int32_t referenceIndex;     // first entry in the field-reference list
    int32_t messageNumber;
    int64_t rowPosition;        // of its _RE_CEDI row in the metafile
    int32_t byteCodeOffset;     // in the byte-code pool; KZi_NOT_PRELOADED
};

// One loaded set.
struct KZi_EditSet {
    char name[51];
    int32_t editCount;
    int32_t namePool;           // handles
    int32_t byteCodePool;
    int32_t referenceList;
    int32_t editArray;
    int64_t namePoolSize;
    int64_t byteCodePoolSize;
    int64_t referenceCount;
    int32_t lastSingleLocalNum; // -1 until the first run, 0 after a batch
    int32_t lastRunFlags;       // -1 until the first run
};

// What a loaded set keeps of each edit from its first run until the set is
// freed: the length of its preloaded logic up to the NUL (the pool does not
// change while the set is loaded) and the logic's decoded form (DecodedLogic.h).
struct KZi_PreparedEdit {
    int64_t logicLength = -1;   // -1 until the first run
    int64_t nameLength = -1;    // of the edit's name; -1 until the first run
    // Where the logic and the name lie in the set's pools (null until first
    // found there); the pools do not move while the set is loaded.
    const char* logicText = nullptr;
    const char* nameText = nullptr;
    KZi_DecodedLogic decoded;
    // The message frame of the edit's runs. Its LocalNums (KZi_FillFrameFields)
    // stay while the field look-up generation they were found in lasts (0: not
    // yet found); the rest is set afresh by each run.
    KZi_MessageFrame frame;
    uint64_t frameGeneration = 0;
    // The running edit's name as each run stores it (0: not yet stored).
    char runningName[sizeof KZi_RunningEditInfo::name] = {};
    bool runningNameKept = false;
};
// The set a handle names, null when it names no loaded set.
KZi_EditSet* KZi_EditSetOf(int32_t editSetHnd);
// Its edits, references and pools (null when it has none).
KZi_Edit* KZi_EditsOf(const KZi_EditSet& set);
const int32_t* KZi_ReferencesOf(const KZi_EditSet& set);
// The edit at the index, null outside the set.
KZi_Edit* KZi_EditAt(const KZi_EditSet& set, int32_t editIndex);
// The edit's name; with `prepared`, its length is found once and kept there.
std::string_view KZi_EditNameOf(const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared = nullptr);
// Whether the edit's byte code is in the set's pool, and that byte code up to
// its NUL (empty when not preloaded). With `prepared`, where it lies and its
// length are found once (KZi_FindPreloadedLogic) and kept there.
inline bool KZi_IsPreloaded(const KZi_EditSet& set, const KZi_Edit& edit)
{
    return set.byteCodePool != 0 && edit.byteCodeOffset != KZi_NOT_PRELOADED && edit.byteCodeOffset >= 0 &&
           edit.byteCodeOffset < set.byteCodePoolSize;
}
std::string_view KZi_FindPreloadedLogic(const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared);
inline std::string_view KZi_PreloadedLogic(const KZi_EditSet& set, const KZi_Edit& edit,
                                           KZi_PreparedEdit* prepared = nullptr)
{
    if (prepared != nullptr && prepared->logicText != nullptr && KZi_IsPreloaded(set, edit))
        return std::string_view(prepared->logicText, static_cast<std::size_t>(prepared->logicLength));
    return KZi_FindPreloadedLogic(set, edit, prepared);
}
// The field handle of the edit's i-th field (from 0), -1 when missing.
int32_t KZi_EditReference(const KZi_EditSet& set, const KZi_Edit& edit, int32_t i);
// The frame's LocalNums: those of the fields the edit's references name, 0
// for a missing one, then zeros up to 99.
void KZi_FillFrameFields(const KZi_EditSet& set, const KZi_Edit& edit, KZi_MessageFrame& frame);

// The prepared edits of a set, one per edit; null when the handle names no
// loaded set.
KZi_PreparedEdit* KZi_PreparedEditsOf(int32_t editSetHnd);

// The compiled edit last read from the metafile (its row and memos).
struct KZi_CompiledEdit {
    std::string name;
    int32_t messageNumber = 0;
    int32_t localNums[KZi_FrameFields] = {};
    int64_t logicBlock = 0;
    int64_t descriptionBlock = 0;
    int64_t helpBlock = 0;
    int64_t fieldListBlock = 0;
    std::string memo;           // the shared logic buffer: logic or text
};
KZi_CompiledEdit& KZi_RunningCompiledEdit();

// Reads the _RE_CEDI row at the metafile position (fails with 409 when it
// lies outside the table) into the running compiled edit; answers its
// message number.
int32_t KZi_ReadCompiledEdit(int64_t rowPosition);
// Reads the running edit's field list into the frame and its logic into the
// memo buffer (411, 412 for the field list; 409, 410 for the logic).
void KZi_ReadEditMemo(KZi_MessageFrame& frame);
// Memo kinds of KZi_GetEditMemo.
inline constexpr int32_t KZi_MEMO_HELP = 1;
inline constexpr int32_t KZi_MEMO_DESCRIPTION = 2;
inline constexpr int32_t KZi_MEMO_LOGIC = 3;
// Reads one memo of the running edit into its memo buffer; -1 when the edit
// has none, else the memo's length. Fails with 409 or 410.
int32_t KZi_GetEditMemo(int32_t kind);

// Re-marks status bit 8 of every recorded set's edits from the current
// field options.
void KZi_MarkSuppressedEdits();

// The data dictionary's row of a LocalNum (through its CLOCAL_NUM index);
// false when it has none.
bool KZi_DictionaryItem(int32_t localNum, KZi_DictionaryRow& item);
// The S name the data dictionary gives for a LocalNum; empty when none.
std::string KZi_DictionarySName(int32_t localNum);

} // namespace ketrel
