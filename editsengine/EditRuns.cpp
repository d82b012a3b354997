// Runs of a loaded set's edits on the bound records: all of them
// (KZ_RunBatch), those of one field (KZ_RunSingle), or one compiled edit by
// name (KZ_RunEditByName).
//
// For each edit the run decides whether it runs at all (suppression, missing
// fields, SKIPEMPTY, SKIPFAIL), runs its logic, and records the outcome in
// its status bits and counters; a failure or a counted warning adds the
// edit's message. The first failure raised inside (a syntax error, a memo
// that cannot be read) ends the whole run; what was recorded so far stays.

#include "EditSets.h"

#include "AsciiCase.h"
#include "Debugger.h"
#include "EditMessages.h"
#include "Failure.h"
#include "FieldTable.h"
#include "IndexSearch.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "TableLookup.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstring>

namespace ketrel {

namespace {

// LocalNums 482 to 490 are exempt from SKIPEMPTY in edits of several fields.
constexpr int32_t kExemptFirst = 482;
constexpr int32_t kExemptLast = 490;

// Points the run context at one edit for as long as it runs, and clears it
// again on every way out.
class CurrentEditScope {
public:
    CurrentEditScope(KZi_RunContext& run, KZi_MessageFrame& frame, KZi_EditCounters* counters) : run_(run)
    {
        run_.currentFrame = &frame;
        run_.currentEdit = counters;
    }
    ~CurrentEditScope()
    {
        run_.currentFrame = nullptr;
        run_.currentEdit = nullptr;
    }
    CurrentEditScope(const CurrentEditScope&) = delete;
    CurrentEditScope& operator=(const CurrentEditScope&) = delete;

private:
    KZi_RunContext& run_;
};

void setRunningName(KZi_RunContext& run, std::string_view name)
{
    KZi_RunningEditInfo& running = run.runningEdit;
    const size_t n = std::min(name.size(), sizeof running.name - 1);
    std::memset(running.name, 0, sizeof running.name);
    std::memcpy(running.name, name.data(), n);
}

// The same for an edit of a loaded set: its stored form is kept and copied whole.
void setRunningName(KZi_RunContext& run, const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared)
{
    if (prepared == nullptr) {
        setRunningName(run, KZi_EditNameOf(set, edit));
        return;
    }
    if (!prepared->runningNameKept) {
        setRunningName(run, KZi_EditNameOf(set, edit, prepared));
        std::memcpy(prepared->runningName, run.runningEdit.name, sizeof prepared->runningName);
        prepared->runningNameKept = true;
        return;
    }
    static_assert(sizeof prepared->runningName == sizeof run.runningEdit.name);
    std::memcpy(run.runningEdit.name, prepared->runningName, sizeof prepared->runningName);
}

// Blank up to its length or its first NUL, or without a place in a record.
bool fieldIsEmpty(const KZi_Field& field)
{
    if (field.value == nullptr)
        return true;
    for (int32_t i = 0; i < field.length; ++i) {
        const char c = field.value[i];
        if (c == '\0')
            return true;
        if (c != ' ')
            return false;
    }
    return true;
}

// The first field that pre-empts the edit under SKIPEMPTY, -1 when none.
int32_t emptyFieldOf(const KZi_EditSet& set, const KZi_Edit& edit)
{
    for (int32_t i = 0; i < edit.fieldCount; ++i) {
        const int32_t hnd = KZi_EditReference(set, edit, i);
        const KZi_Field* field = KZi_FieldAt(hnd);
        if (field == nullptr)
            continue;
        const bool tested = edit.fieldCount < 2 ||
                            ((field->localNum < kExemptFirst || field->localNum > kExemptLast) &&
                             (field->options & KZi_FIELD_SKIPEMPTY_EXEMPT) == 0);
        if (tested && fieldIsEmpty(*field))
            return hnd;
    }
    return -1;
}

// The first field of the edit that failed a one-field edit, -1 when none.
int32_t failedFieldOf(const KZi_EditSet& set, const KZi_Edit& edit)
{
    for (int32_t i = 0; i < edit.fieldCount; ++i) {
        const int32_t hnd = KZi_EditReference(set, edit, i);
        const KZi_Field* field = KZi_FieldAt(hnd);
        if (field != nullptr && (field->runStatus & KZi_MARK_FAILED) != 0)
            return hnd;
    }
    return -1;
}

// The frame of one edit's run, its LocalNums not cleared: runLogicOf writes
// each of them once (the edit's fields, then zeros).
struct EditFrame {
    union {
        KZi_MessageFrame frame;
    };
    EditFrame()
    {
        frame.messageNumber = 0;
        frame.dateStatus = 0;
    }
};

// The frame an edit runs with: a preloaded edit of a set that keeps its
// prepared edits runs with the one kept there, whose LocalNums stay from run
// to run; any other with `own`.
KZi_MessageFrame& frameOf(const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared, EditFrame& own)
{
    if (prepared == nullptr || !KZi_IsPreloaded(set, edit))
        return own.frame;
    prepared->frame.messageNumber = 0;
    prepared->frame.dateStatus = 0;
    return prepared->frame;
}

// The frame's LocalNums, all 99; the set keeps them (with the frame) while
// the field table stays as it is.
void fillFrameFields(const KZi_EditSet& set, const KZi_Edit& edit, KZi_MessageFrame& frame, KZi_PreparedEdit* prepared)
{
    if (prepared == nullptr) {
        KZi_FillFrameFields(set, edit, frame);
        return;
    }
    const uint64_t generation = KZi_FieldLookupGeneration();
    if (prepared->frameGeneration != generation) {
        KZi_FillFrameFields(set, edit, frame);
        prepared->frameGeneration = generation;
    }
}

int32_t runLogicOf(KZi_RunContext& run, const KZi_EditSet& set, const KZi_Edit& edit, KZi_MessageFrame& frame,
                   KZi_PreparedEdit* prepared)
{
    if (KZi_IsPreloaded(set, edit)) {
        frame.messageNumber = edit.messageNumber;
        fillFrameFields(set, edit, frame, prepared);
        setRunningName(run, set, edit, prepared);
        return KZi_RunLogic(KZi_PreloadedLogic(set, edit, prepared), prepared ? &prepared->decoded : nullptr);
    }
    std::fill(std::begin(frame.localNums), std::end(frame.localNums), 0);
    frame.messageNumber = KZi_ReadCompiledEdit(edit.rowPosition);
    setRunningName(run, KZi_RunningCompiledEdit().name);
    KZi_ReadEditMemo(frame);
    if (KZi_RunningCompiledEdit().memo.empty())
        return KZi_RESULT_PASSED;
    // The buffer is shared with the text queries: run a copy of it.
    const std::string logic = KZi_RunningCompiledEdit().memo;
    return KZi_RunLogic(logic);
}

// `prepared` is what the set keeps of the edit from run to run (null: none).
void runEdit(KZi_RunContext& run, int32_t setHandle, KZi_EditSet& set, int32_t editIndex, KZi_Edit& edit,
             int32_t runFlags, KZi_PreparedEdit* prepared)
{
    if (edit.preempted < 0)
        return;
    EditFrame own;
    KZi_MessageFrame& frame = frameOf(set, edit, prepared, own);
    CurrentEditScope scope(run, frame, &edit.counters);

    if (edit.options != 0) {
        if (edit.options == KZi_OPTION_SUPPRESS) {
            edit.status = KZi_STATUS_SUPPRESSED;
            KZi_DebugSkipNote(setHandle, editIndex, KZi_SKIP_SUPPRESSED, -1);
            return;
        }
        if (((runFlags | edit.options) & KZi_RUN_SKIPEMPTY) != 0) {
            if (const int32_t empty = emptyFieldOf(set, edit); empty >= 0) {
                ++edit.preempted;
                edit.status |= KZi_STATUS_SKIPEMPTY;
                KZi_DebugSkipNote(setHandle, editIndex, KZi_SKIP_EMPTY, empty);
                return;
            }
        }
        if (((runFlags | edit.options) & KZi_RUN_SKIPFAIL) != 0 && edit.fieldCount > 1) {
            if (const int32_t failed = failedFieldOf(set, edit); failed >= 0) {
                ++edit.preempted;
                edit.status |= KZi_STATUS_SKIPFAIL;
                KZi_DebugSkipNote(setHandle, editIndex, KZi_SKIP_FAILED, failed);
                return;
            }
        }
    }
    if ((edit.status & KZi_STATUS_FIELD_SUPPRESSED) != 0) {
        KZi_DebugSkipNote(setHandle, editIndex, KZi_SKIP_FIELD_SUPPRESSED, -1);
        return;
    }
    run.warningsOff = ((runFlags | edit.options) & KZi_RUN_WARNINGS_OFF) != 0 ? 1 : 0;

    const int32_t result = runLogicOf(run, set, edit, frame, prepared);
    switch (result) {
    case KZi_RESULT_FAILED: edit.status |= KZi_STATUS_FAILED; break;
    case KZi_RESULT_PASSED: edit.status |= KZi_STATUS_PASSED; break;
    case KZi_RESULT_WARNING:
        edit.status |= KZi_STATUS_WARNING;
        if ((runFlags & KZi_RUN_WARNINGS_OFF) != 0)
            edit.status |= KZi_STATUS_WARNING_NOT_COUNTED;
        break;
    default: break;
    }
    const bool counted = result == KZi_RESULT_FAILED ||
                         (result == KZi_RESULT_WARNING && (runFlags & KZi_RUN_WARNINGS_OFF) == 0);
    if (edit.fieldCount == 1) {
        if (KZi_Field* field = KZi_FieldAt(KZi_EditReference(set, edit, 0))) {
            if (counted)
                field->runStatus |= KZi_MARK_FAILED;
            else
                field->runStatus &= KZi_MARK_EDITED;
        }
    }
    if (counted)
        KZi_AddEditMessage(result, frame);
}

// What every run does first: no messages, and the set's statuses reduced to
// the marks that outlive a run.
KZi_EditSet* beginRun(int32_t editSetHnd, int32_t* messageCount)
{
    KZi_SettleEditMarks();
    if (messageCount)
        *messageCount = 0;
    KZi_ResetMessages();
    KZi_Run().lastRunSet = editSetHnd;
    return KZi_EditSetOf(editSetHnd);
}

void reduceStatuses(KZi_EditSet& set)
{
    KZi_Edit* edits = KZi_EditsOf(set);
    for (int32_t e = 0; edits != nullptr && e < set.editCount; ++e)
        edits[e].status &= KZi_STATUS_KEPT;
}

bool concernsField(const KZi_EditSet& set, const KZi_Edit& edit, int32_t fieldHnd, int32_t runFlags)
{
    if ((runFlags & KZi_RUN_ALL_OF_FIELD) != 0) {
        for (int32_t i = 0; i < edit.fieldCount; ++i) {
            if (KZi_EditReference(set, edit, i) == fieldHnd)
                return true;
        }
        return false;
    }
    return edit.fieldCount == 1 && KZi_EditReference(set, edit, 0) == fieldHnd;
}

int32_t runBatch(int32_t editSetHnd, int32_t runFlags, int32_t* messageCount)
{
    KZi_EditSet* set = beginRun(editSetHnd, messageCount);
    if (set == nullptr)
        return KZ_ERR_BAD_EDIT_SET;
    const KZi_RecordRunScope recordRun;
    set->lastRunFlags = runFlags;
    set->lastSingleLocalNum = 0;
    reduceStatuses(*set);
    KZi_PreparedEdit* prepared = KZi_PreparedEditsOf(editSetHnd);
    KZi_RunContext& run = KZi_Run();
    // The edit array stays where it is while the set is loaded.
    KZi_Edit* const edits = KZi_EditsOf(*set);
    for (int32_t e = 0; e < set->editCount; ++e) {
        KZi_Edit& edit = edits[e];
        if ((edit.status & KZi_STATUS_MISSING_FIELD) != 0) {
            KZi_DebugSkipNote(editSetHnd, e, KZi_SKIP_MISSING_FIELD, -1);
            continue;
        }
        run.currentEditIndex = e;
        runEdit(run, editSetHnd, *set, e, edit, runFlags, prepared == nullptr ? nullptr : prepared + e);
    }
    if (messageCount)
        *messageCount = KZi_MessageCount();
    return 0;
}

int32_t runSingle(int32_t editSetHnd, int32_t localNum, int32_t runFlags, int32_t* messageCount)
{
    KZi_EditSet* set = beginRun(editSetHnd, messageCount);
    if (set == nullptr)
        return KZ_ERR_SINGLE_BAD_EDIT_SET;
    set->lastRunFlags = runFlags;
    set->lastSingleLocalNum = localNum;
    const int32_t edited = KZi_FieldByLocalPreferPrimary(localNum);
    KZi_Field* editedField = KZi_FieldAt(edited);
    if (editedField == nullptr)
        return KZ_ERR_SINGLE_NO_FIELD;
    const KZi_RecordRunScope recordRun;
    reduceStatuses(*set);
    editedField->runStatus = KZi_MARK_EDITED;
    KZi_PreparedEdit* prepared = KZi_PreparedEditsOf(editSetHnd);

    for (int32_t e = 0; e < set->editCount; ++e) {
        KZi_Edit& edit = *KZi_EditAt(*set, e);
        if ((edit.status & KZi_STATUS_MISSING_FIELD) != 0) {
            KZi_DebugSkipNote(editSetHnd, e, KZi_SKIP_MISSING_FIELD, -1);
            continue;
        }
        if ((edit.options & KZi_OPTION_SUPPRESS) != 0) {
            edit.status |= KZi_STATUS_SUPPRESSED;
            KZi_DebugSkipNote(editSetHnd, e, KZi_SKIP_SUPPRESSED, -1);
            continue;
        }
        if (!concernsField(*set, edit, edited, runFlags)) {
            edit.status |= KZi_STATUS_OTHER_FIELD;
            KZi_DebugSkipNote(editSetHnd, e, KZi_SKIP_OTHER_FIELD, edited);
            continue;
        }
        KZi_Run().currentEditIndex = e;
        runEdit(KZi_Run(), editSetHnd, *set, e, edit, runFlags, prepared == nullptr ? nullptr : prepared + e);
    }
    if (messageCount)
        *messageCount = KZi_MessageCount();
    return 0;
}

int32_t runEditByName(std::string_view name)
{
    const std::string key = quarnel::ascii::upper(name);
    const int64_t position = KZi_IndexedRowPosition(key, "_RE_CEDI.DBF.EDIT_NAME", KZi_MATCH_EXACT);
    if (position <= 0)
        return 1;
    KZi_MessageFrame frame;
    frame.messageNumber = KZi_ReadCompiledEdit(position);
    setRunningName(KZi_Run(), KZi_RunningCompiledEdit().name);
    KZi_ReadEditMemo(frame);

    KZi_ResetMessages();
    // No set is involved: messages of this run name no edit.
    KZi_Run().currentEditIndex = -1;
    KZi_Run().warningsOff = 0;
    CurrentEditScope scope(KZi_Run(), frame, nullptr);
    const KZi_RecordRunScope recordRun;
    const std::string logic = KZi_RunningCompiledEdit().memo;
    const int32_t result = logic.empty() ? KZi_RESULT_PASSED : KZi_RunLogic(logic);
    if (result == KZi_RESULT_FAILED || result == KZi_RESULT_WARNING)
        KZi_AddEditMessage(result, frame);
    return 0;
}

} // namespace

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_RunBatch(int32_t editSetHnd, int32_t runFlags, int32_t* messageCount)
{
    return KZi_Guarded([&] { return runBatch(editSetHnd, runFlags, messageCount); });
}

KZ_API int32_t KZ_RunSingle(int32_t editSetHnd, int32_t localNum, int32_t runFlags, int32_t* messageCount)
{
    return KZi_Guarded([&] { return runSingle(editSetHnd, localNum, runFlags, messageCount); });
}

KZ_API int32_t KZ_RunEditByName(const char* editName)
{
    return KZi_Guarded([&] { return runEditByName(KZi_Text(editName)); });
}
