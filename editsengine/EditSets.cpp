// Loading and freeing edit sets, and reading compiled edits from the
// metafile. The runs themselves are in EditRuns.cpp.

#include "EditSets.h"

#include "AsciiCase.h"
#include "Debugger.h"
#include "EditMessages.h"
#include "EngineFrame.h"
#include "EngineVariables.h"
#include "Failure.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileReader.h"
#include "TableLookup.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ketrel {

namespace {

// Handles of the sets now loaded, 0 marking a free slot. loadEditSet takes the first free slot,
// KZ_FreeEditSet gives it back, and KZi_MarkSuppressedEdits walks the sets listed here.
int32_t loadedSets[KZi_LOADED_SET_SLOTS] = {};
// One buffer for the edit last read from the metafile. KZi_ReadCompiledEdit replaces it whole and
// KZi_GetEditMemo refills its memo, so a caller that needs a text beyond the next read has to copy
// it.
KZi_CompiledEdit runningCompiled;
// By set handle: what its edits' runs keep.
std::unordered_map<int32_t, std::vector<KZi_PreparedEdit>> preparedEdits;

bool equalNoCase(std::string_view a, std::string_view b)
{
    return quarnel::ascii::equalsNoCase(a, b);
}

void forgetSets()
{
    std::fill(std::begin(loadedSets), std::end(loadedSets), 0);
    preparedEdits.clear();
    runningCompiled = KZi_CompiledEdit{};
    KZi_DropEditMarks();
}

// Allocates one object of the set; a refused request answers 0 instead of
// ending the load, so that the load can report it with its own code.
int32_t allocOrZero(int32_t tag, int64_t size)
{
    int32_t handle = 0;
    // A refused allocation may leave its own error text, so the text from before is kept and put
    // back; the load then reports the refusal with its own code.
    const std::string errorText = KZi_ErrorText();
    const int32_t code = KZi_Catch([&]() -> int32_t {
        // At least one byte is asked for, so an empty pool still gets a handle and 0 can only mean
        // a refusal.
        handle = KZi_alloc(KZi_Class::Engine, tag, false, std::max<int64_t>(size, 1));
        return 0;
    });
    if (code != 0) {
        KZi_SetErrorText(errorText);
        return 0;
    }
    return handle;
}

void releaseSet(KZi_EditSet* set, int32_t setHandle)
{
    // The parts go first because their handles are stored in the set's own object, which cannot be
    // read once it is freed. Parts that a broken-off load never reached still hold 0.
    if (set != nullptr) {
        for (int32_t h : {set->byteCodePool, set->referenceList, set->editArray, set->namePool})
            KZi_Free(h);
    }
    KZi_Free(setHandle);
    // The prepared edits point into the pools just freed. They must go too, or a later set given
    // the same handle and the same number of edits would pick them up.
    preparedEdits.erase(setHandle);
}

// The "ES" unit of the set in _RE_COMP.
bool findSetUnit(std::string_view setName, KZi_ComponentRow& unit)
{
    const std::string key = "ES" + std::string(setName);
    std::string row;
    // Reads the table from row 0 until no row is left; the first row whose trimmed 52-character
    // name matches without regard to case wins. For a set DEMO the key is ESDEMO.
    for (int64_t k = 0; KZi_ReadFixedRow(KZi_FixedTable::Components, k, row); ++k) {
        if (equalNoCase(KZi_Trimmed(row, 0, 52), key)) {
            unit = KZi_DecodeComponentRow(row);
            return true;
        }
    }
    return false;
}

// Reads decimal fields of the compiled edit list, never past its end.
class ListReader {
public:
    // Keeps a reference, not a copy, so the list must outlive the reader.
    explicit ListReader(const std::string& bytes) : bytes_(bytes) {}
    bool number(size_t width, int64_t& out)
    {
        // Compared by subtraction because pos_ never passes the size, while pos_ + width could
        // wrap for a huge width. A refused read leaves the position where it was.
        if (width > bytes_.size() - pos_)
            return false;
        out = KZi_ParseNumber(bytes_, pos_, width);
        pos_ += width;
        return true;
    }
    bool text(size_t width, std::string& out)
    {
        if (width > bytes_.size() - pos_)
            return false;
        out = bytes_.substr(pos_, width);
        pos_ += width;
        return true;
    }
    size_t position() const { return pos_; }
    bool seek(size_t pos)
    {
        // The position is absolute, and the very end is allowed: the logic of the last edit may
        // stop exactly there.
        if (pos > bytes_.size())
            return false;
        pos_ = pos;
        return true;
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

[[noreturn]] void badEditList()
{
    // Does not return, so readEditList can use a value right after its check. The set is not
    // released here; loadEditSet does that, either before calling this or after catching the
    // failure.
    KZi_Fail(KZ_ERR_SEEK_EDIT_LIST, "In KZi_LoadIEdSet: Error Seeking Memo\n");
}

// Reads the compiled edit list into the set's edits, names, references and
// byte code (step by step as the list is laid out; every count and length is
// checked against the list and the pools).
void readEditList(KZi_EditSet& set, const std::string& list, int32_t& loadStatus)
{
    KZi_Edit* edits = KZi_EditsOf(set);
    auto* names = KZi_As<char>(set.namePool);
    auto* references = KZi_As<int32_t>(set.referenceList);
    auto* byteCode = KZi_As<char>(set.byteCodePool);
    // These three run along the name pool, the reference list and the byte code pool. Each edit
    // stores their values as its own offsets before its data moves them on.
    int64_t nameFill = 0;
    int64_t referencesTaken = 0;
    int64_t byteCodeUsed = 0;

    ListReader in(list);
    for (int32_t k = 0; k < set.editCount; ++k) {
        KZi_Edit& edit = edits[k];
        int64_t headerLength = 0, nameLength = 0, messageNumber = 0, fieldCount = 0, logicLength = 0;
        std::string name;
        if (!in.number(4, headerLength) || headerLength < 0)
            badEditList();
        // The header length counts from behind its own four digits. With a two-letter name and one
        // field it is 2+2+4+2+8+4 = 22, so in the first edit the header ends at 26; with 10 bytes
        // of logic the next edit starts at 36.
        const size_t headerEnd = in.position() + static_cast<size_t>(headerLength);
        // The field count may not exceed the 99 LocalNums of a message frame, which also keeps it
        // within the int8_t it is stored in.
        if (!in.number(2, nameLength) || nameLength < 0 || !in.text(static_cast<size_t>(nameLength), name) ||
            !in.number(4, messageNumber) || !in.number(2, fieldCount) || fieldCount < 0 ||
            fieldCount > KZi_FrameFields)
            badEditList();

        edit.referenceIndex = static_cast<int32_t>(referencesTaken);
        edit.nameOffset = static_cast<int32_t>(nameFill);
        edit.counters = KZi_EditCounters{};
        edit.preempted = 0;
        edit.options = KZi_OPTIONS_LOADED;
        // Room is checked for the untrimmed name and a closing NUL before anything is copied.
        if (nameFill + nameLength + 1 > set.namePoolSize)
            badEditList();
        name = KZi_Trimmed(name, 0, name.size());
        // Only the trimmed name is copied and no NUL is written, so the end of the name relies on
        // the pool being zero-filled. A five-character name "ABC  " puts 3 bytes into a slot of 6.
        std::memcpy(names + nameFill, name.data(), name.size());
        nameFill += nameLength + 1;
        edit.messageNumber = static_cast<int32_t>(messageNumber);
        edit.fieldCount = static_cast<int8_t>(fieldCount);

        if (referencesTaken + fieldCount > set.referenceCount)
            badEditList();
        for (int64_t f = 0; f < fieldCount; ++f) {
            int64_t localNum = 0;
            if (!in.number(8, localNum))
                badEditList();
            const int32_t local = static_cast<int32_t>(localNum);
            int32_t field = KZi_FieldByLocalAny(local);
            // Entries of released layouts carry LocalNum -1 too; they are no field.
            if (const KZi_Field* found = KZi_FieldAt(field); found != nullptr && found->isFree())
                field = -1;
            // A missing field takes its place as -1 too, so that the i-th field of the edit stays
            // at referenceIndex + i.
            references[referencesTaken++] = field;
            if (field >= 0)
                continue;
            // Replaces a "not preloaded" status set before the list was read. The set still loads;
            // only this edit is kept from running.
            loadStatus = KZi_LOAD_MISSING_FIELD;
            // The negative count makes runEdit return at once: a missing LocalNum 305 leaves -305.
            // With several missing fields the last one stays here, while the error text names the
            // first, since it is written only while empty.
            edit.preempted = -local;
            edit.status |= KZi_STATUS_MISSING_FIELD;
            if (KZi_ErrorText().empty())
                KZi_SetErrorText("Missing field \"" + KZi_DictionarySName(local) + "\" in edit \"" + name + "\"");
        }
        // The fields read may not pass the declared header end. If they stop short of it, the seek
        // skips the rest, so the logic is found by the header length alone.
        if (!in.number(4, logicLength) || logicLength < 0 || in.position() > headerEnd || !in.seek(headerEnd))
            badEditList();

        const size_t logicAt = in.position();
        if (!in.seek(logicAt + static_cast<size_t>(logicLength)))
            badEditList();
        // Logic that does not fit with its NUL is not an error: the edit is marked as not
        // preloaded and its run reads the logic from the metafile. The fill stays put, so a
        // shorter edit further on may still fit.
        if (byteCode != nullptr && byteCodeUsed + logicLength + 1 <= set.byteCodePoolSize) {
            std::memcpy(byteCode + byteCodeUsed, list.data() + logicAt, static_cast<size_t>(logicLength));
            byteCode[byteCodeUsed + logicLength] = '\0';
            edit.byteCodeOffset = static_cast<int32_t>(byteCodeUsed);
            byteCodeUsed += logicLength + 1;
        } else {
            edit.byteCodeOffset = KZi_NOT_PRELOADED;
        }
    }
}

// Finds the set's unit, allocates the set, reads its row numbers, then sizes the pools and fills
// them from the compiled list. Once the set is allocated, each failure releases it before it is
// raised. Some outcomes return through finish with a code, others end in KZi_Fail.
int32_t loadEditSet(int32_t* handleOut, std::string_view setName, int32_t* loadStatusOut, int32_t preload)
{
    int32_t loadStatus = KZi_LOAD_COMPLETE;
    // Hands the results to the caller, where either pointer may be null, and lists a non-zero
    // handle. It has to run before KZi_Fail, which does not come back, or the caller would not see
    // the status.
    auto finish = [&](int32_t handle, int32_t result) {
        if (handleOut)
            *handleOut = handle;
        if (loadStatusOut)
            *loadStatusOut = loadStatus;
        if (handle != 0) {
            int32_t* slot = std::find(std::begin(loadedSets), std::end(loadedSets), 0);
            if (slot != std::end(loadedSets))
                *slot = handle;
        }
        return result;
    };
    if (loadStatusOut)
        *loadStatusOut = loadStatus;
    // Must be empty before the list is read, because readEditList names a missing field only when
    // no text is there yet.
    KZi_SetErrorText({});

    std::string blankFirst;
    KZi_GetEngineVar("BLANKFIRSTMONTHDIGIT", blankFirst);
    // Settled anew by each load: "Y" or "y" turns it on, any other value turns it off.
    KZi_Marks().blankFirstMonthDigit = equalNoCase(blankFirst, "Y");

    // Without a metafile or its component table the result is 0, as for success, but so is the
    // handle; callers have to look at the handle.
    if (!KZi_HasMetafile() || !KZi_Tables().comp.present())
        return finish(0, 0);
    KZi_ComponentRow unit;
    if (!findSetUnit(setName, unit))
        return finish(0, KZ_ERR_SET_NOT_FOUND);

    const int32_t setHandle = allocOrZero(KZi_Tag::EditSet, sizeof(KZi_EditSet));
    if (setHandle == 0) {
        loadStatus = KZi_LOAD_NO_MEMORY_SET;
        finish(0, 0);
        KZi_Fail(KZ_ERR_NO_MEMORY_SET);
    }
    // Only two fields are set here. The code below takes handles and counts it has not yet set as
    // 0, so it depends on the new object being zero-filled.
    auto* set = KZi_As<KZi_EditSet>(setHandle);
    set->lastSingleLocalNum = -1;
    set->lastRunFlags = -1;

    // The set's row in _RE_EDSE, and its list of compiled edit rows.
    std::string row;
    KZi_EditSetRow setRow;
    bool found = false;
    for (int64_t k = 0; KZi_ReadFixedRow(KZi_FixedTable::EditSets, k, row); ++k) {
        setRow = KZi_DecodeEditSetRow(row);
        const size_t n = std::min(setRow.name.size(), sizeof set->name - 1);
        std::memcpy(set->name, setRow.name.data(), n);
        set->name[n] = '\0';
        if (equalNoCase(setRow.name, setName)) {
            found = true;
            break;
        }
    }
    // A set without a row or a memo block still gets a valid handle; it has no edits, so runs over
    // it find nothing to do.
    if (!found || setRow.memoBlock == 0)
        return finish(setHandle, 0);

    int64_t rowsAt = 0, rowsLength = 0;
    if (!KZi_MemoBlock(KZi_Tables().edse, setRow.memoBlock, rowsAt, rowsLength)) {
        releaseSet(set, setHandle);
        KZi_Fail(KZ_ERR_SEEK_SET_MEMO, "In KZi_LoadIEdSet: Error Seeking Memo\n");
    }
    // Four bytes per row number: 40 bytes make 10 edits, and one to three left-over bytes are
    // ignored. The cap keeps the byte size of the edit array within an int32_t.
    set->editCount = static_cast<int32_t>(std::min<int64_t>(rowsLength / 4, INT32_MAX / sizeof(KZi_Edit)));
    int32_t editArray = 0;
    // Unlike allocOrZero, this passes on the allocation's own failure code, after the set is
    // released.
    if (const int32_t code = KZi_Catch([&]() -> int32_t {
            editArray = KZi_alloc(KZi_Class::Engine, KZi_Tag::EditSetEdits, false,
                                  std::max<int64_t>(1, int64_t{set->editCount} * int64_t{sizeof(KZi_Edit)}));
            return 0;
        });
        code != 0) {
        releaseSet(set, setHandle);
        KZi_Fail(code);
    }
    set->editArray = editArray;

    std::string rowNumbers;
    const int32_t rowsBlock = allocOrZero(KZi_Tag::EditSetRowNumbers, rowsLength);
    if (rowsBlock == 0) {
        loadStatus = KZi_LOAD_NO_MEMORY_ROWS;
        releaseSet(set, setHandle);
        finish(0, 0);
        KZi_Fail(KZ_ERR_NO_MEMORY_ROWS);
    }
    const bool rowsRead = KZi_ReadWithin(KZi_Tables().edse.memo, rowsAt, static_cast<size_t>(rowsLength), rowNumbers);
    KZi_Free(rowsBlock);
    if (!rowsRead) {
        releaseSet(set, setHandle);
        KZi_Fail(KZ_ERR_SEEK_SET_MEMO, "In KZi_LoadIEdSet: Error Seeking Memo\n");
    }
    KZi_Edit* edits = KZi_EditsOf(*set);
    for (int32_t k = 0; k < set->editCount; ++k) {
        const auto* p = reinterpret_cast<const unsigned char*>(rowNumbers.data()) + 4 * k;
        // Row numbers are little-endian and count from 1, row positions from 0: the bytes 5, 0, 0,
        // 0 mean row 5 and ask for index 4.
        const int64_t rowNumber = KZi_LittleEndian(p, 4);
        edits[k].rowPosition = KZi_FixedRowPosition(KZi_FixedTable::CompiledEdits, rowNumber - 1);
        // Has to be cleared before readEditList, which only adds bits to it.
        edits[k].status = 0;
    }

    // The compiled edit list, read whole so that the pools can be sized
    // against what it really holds.
    std::string list;
    int64_t listAt = 0, listLength = 0;
    if (!KZi_MemoBlock(KZi_Tables().comp, unit.memoBlock, listAt, listLength) ||
        !KZi_ReadWithin(KZi_Tables().comp.memo, listAt, static_cast<size_t>(listLength), list)) {
        releaseSet(set, setHandle);
        badEditList();
    }
    // The sizes stored in the unit are held to what the list could contain. A reference takes 8
    // digits, so a list of 800 bytes allows at most 100; names may need one NUL more per edit.
    set->referenceCount = std::clamp<int64_t>(unit.referenceCount, 0, listLength / 8);
    set->namePoolSize = std::clamp<int64_t>(unit.namePoolSize, 0, listLength + set->editCount + 1);
    set->byteCodePoolSize = std::clamp<int64_t>(unit.byteCodePoolSize, 0, listLength + 1);

    if (set->referenceCount > 0) {
        set->referenceList = allocOrZero(KZi_Tag::EditSetReferences, set->referenceCount * 4);
        if (set->referenceList == 0) {
            loadStatus = KZi_LOAD_NO_MEMORY_LISTS;
            releaseSet(set, setHandle);
            finish(0, 0);
            KZi_Fail(KZ_ERR_NO_MEMORY_REFERENCES);
        }
    }
    set->namePool = allocOrZero(KZi_Tag::EditSetNames, set->namePoolSize);
    if (set->namePool == 0) {
        loadStatus = KZi_LOAD_NO_MEMORY_LISTS;
        releaseSet(set, setHandle);
        finish(0, 0);
        KZi_Fail(KZ_ERR_NO_MEMORY_NAMES);
    }
    // Only the value 1 asks for preloading. A refused pool does not end the load, it just leaves
    // the set not preloaded.
    if (preload == 1)
        set->byteCodePool = allocOrZero(KZi_Tag::EditSetByteCode, set->byteCodePoolSize);
    if (set->byteCodePool == 0)
        loadStatus = KZi_LOAD_NOT_PRELOADED;

    // Caught so that the half-filled set can be released before the same code is raised again.
    const int32_t code = KZi_Catch([&]() -> int32_t {
        readEditList(*set, list, loadStatus);
        return 0;
    });
    if (code != 0) {
        releaseSet(set, setHandle);
        KZi_Fail(code);
    }
    return finish(setHandle, 0);
}

} // namespace

// Tag, class and size must all fit before the handle is taken as a set; anything else gives null.
// The exported calls rely on this for whatever handle they are passed.
KZi_EditSet* KZi_EditSetOf(int32_t editSetHnd)
{
    if (KZi_TagOf(editSetHnd) != KZi_Tag::EditSet || KZi_ClassOf(editSetHnd) != KZi_Class::Engine ||
        KZi_SizeOf(editSetHnd) < static_cast<int64_t>(sizeof(KZi_EditSet)))
        return nullptr;
    return KZi_As<KZi_EditSet>(editSetHnd);
}

KZi_Edit* KZi_EditsOf(const KZi_EditSet& set)
{
    return set.editArray != 0 ? KZi_As<KZi_Edit>(set.editArray) : nullptr;
}

const int32_t* KZi_ReferencesOf(const KZi_EditSet& set)
{
    return set.referenceList != 0 ? KZi_As<int32_t>(set.referenceList) : nullptr;
}

KZi_Edit* KZi_EditAt(const KZi_EditSet& set, int32_t editIndex)
{
    KZi_Edit* edits = KZi_EditsOf(set);
    if (edits == nullptr || editIndex < 0 || editIndex >= set.editCount)
        return nullptr;
    return &edits[editIndex];
}

namespace {

// The text at `text` up to its NUL (within `room`), measured once: the length
// is kept in `kept` (-1: not yet measured) when there is a place for it.
std::string_view measuredOnce(const char* text, int64_t room, int64_t* kept)
{
    // An empty name or logic is kept as length 0, which counts as measured; only -1 makes it look
    // again.
    if (kept != nullptr && *kept >= 0)
        return std::string_view(text, static_cast<size_t>(*kept));
    const size_t length = strnlen(text, static_cast<size_t>(room));
    if (kept != nullptr)
        *kept = static_cast<int64_t>(length);
    return std::string_view(text, length);
}

} // namespace

std::string_view KZi_EditNameOf(const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared)
{
    // Pointer and length are stored together on the first call, so later calls skip the pool. The
    // view stays valid only until the set is released.
    if (prepared != nullptr && prepared->nameText != nullptr)
        return std::string_view(prepared->nameText, static_cast<size_t>(prepared->nameLength));
    const char* pool = set.namePool != 0 ? KZi_As<char>(set.namePool) : nullptr;
    if (pool == nullptr || edit.nameOffset < 0 || edit.nameOffset >= set.namePoolSize)
        return {};
    const std::string_view name = measuredOnce(pool + edit.nameOffset, set.namePoolSize - edit.nameOffset,
                                               prepared != nullptr ? &prepared->nameLength : nullptr);
    if (prepared != nullptr)
        prepared->nameText = name.data();
    return name;
}

std::string_view KZi_FindPreloadedLogic(const KZi_EditSet& set, const KZi_Edit& edit, KZi_PreparedEdit* prepared)
{
    // An edit that is not preloaded and one with empty logic both give an empty view; callers that
    // must tell them apart ask KZi_IsPreloaded first.
    if (!KZi_IsPreloaded(set, edit))
        return {};
    const std::string_view logic = measuredOnce(KZi_As<char>(set.byteCodePool) + edit.byteCodeOffset, set.byteCodePoolSize - edit.byteCodeOffset,
                                                prepared != nullptr ? &prepared->logicLength : nullptr);
    if (prepared != nullptr)
        prepared->logicText = logic.data();
    return logic;
}

int32_t KZi_EditReference(const KZi_EditSet& set, const KZi_Edit& edit, int32_t i)
{
    const int32_t* references = KZi_ReferencesOf(set);
    // With referenceIndex 3 and two fields, i = 1 reads entry 4, while i = 2 gives -1 because that
    // entry belongs to the next edit. A field missing at load gives -1 as well.
    const int64_t at = int64_t{edit.referenceIndex} + i;
    if (references == nullptr || i < 0 || i >= edit.fieldCount || at >= set.referenceCount)
        return -1;
    return references[at];
}

void KZi_FillFrameFields(const KZi_EditSet& set, const KZi_Edit& edit, KZi_MessageFrame& frame)
{
    // Every slot is written because the frame may arrive uncleared. A missing or freed field
    // leaves a 0 in its place, so the fields behind it keep their positions.
    std::fill(std::begin(frame.localNums), std::end(frame.localNums), 0);
    for (int32_t i = 0; i < edit.fieldCount && i < KZi_FrameFields; ++i) {
        const KZi_Field* field = KZi_FieldAt(KZi_EditReference(set, edit, i));
        frame.localNums[i] = field != nullptr && !field->isFree() ? field->localNum : 0;
    }
}

KZi_PreparedEdit* KZi_PreparedEditsOf(int32_t editSetHnd)
{
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    if (set == nullptr)
        return nullptr;
    std::vector<KZi_PreparedEdit>& edits = preparedEdits[editSetHnd];
    // One entry per edit, at the edit's own index. The array is rebuilt only when the number
    // differs, so what runs have stored survives from run to run and the pointer holds until the
    // set is released or forgotten.
    if (edits.size() != static_cast<std::size_t>(std::max(set->editCount, 0)))
        edits.assign(static_cast<std::size_t>(std::max(set->editCount, 0)), KZi_PreparedEdit{});
    return edits.data();
}

KZi_CompiledEdit& KZi_RunningCompiledEdit()
{
    return runningCompiled;
}

int32_t KZi_ReadCompiledEdit(int64_t rowPosition)
{
    std::string row;
    if (!KZi_ReadFixedRowAt(KZi_FixedTable::CompiledEdits, rowPosition, row))
        KZi_Fail(KZ_ERR_MEMO_SEEK, "In KZi_GetEditMemo: Error on Seek\n");
    // Emptied only after the row was read, so a failed read leaves the former edit in place, and
    // no memo or LocalNum of it can mix with the new one.
    runningCompiled = KZi_CompiledEdit{};
    const KZi_CompiledEditRow decoded = KZi_DecodeCompiledEditRow(row);
    runningCompiled.name = std::string(KZi_TrimEnd(decoded.name));
    runningCompiled.messageNumber = decoded.messageNumber;
    runningCompiled.logicBlock = decoded.logicBlock;
    runningCompiled.descriptionBlock = decoded.descriptionBlock;
    runningCompiled.helpBlock = decoded.helpBlock;
    runningCompiled.fieldListBlock = decoded.fieldListBlock;
    return decoded.messageNumber;
}

void KZi_ReadEditMemo(KZi_MessageFrame& frame)
{
    // Without logic neither the frame nor the memo is touched. After KZi_ReadCompiledEdit the memo
    // is empty then, which the runs count as passed.
    if (runningCompiled.logicBlock <= 0)
        return;
    std::fill(std::begin(frame.localNums), std::end(frame.localNums), 0);
    std::fill(std::begin(runningCompiled.localNums), std::end(runningCompiled.localNums), 0);
    if (runningCompiled.fieldListBlock > 0) {
        std::string fields;
        switch (KZi_ReadMemo(KZi_Tables().cedi, runningCompiled.fieldListBlock, KZi_MEMO_LIMIT, fields)) {
        case KZi_MemoStatus::BadBlock:
            KZi_Fail(KZ_ERR_EDIT_MEMO_SEEK, "In KZi_ReadEditMemo: Error on Seek\n");
        case KZi_MemoStatus::TooLong:
            KZi_Fail(KZ_ERR_EDIT_MEMO_TOO_BIG, "In KZi_ReadEditMemo: Edit too big\n");
        case KZi_MemoStatus::Ok:
            break;
        }
        // Four bytes per LocalNum, so 12 bytes give 3; entries beyond the frame's 99 are dropped.
        const size_t count = std::min<size_t>(fields.size() / 4, KZi_FrameFields);
        for (size_t i = 0; i < count; ++i) {
            const auto local = static_cast<int32_t>(
                KZi_LittleEndian(reinterpret_cast<const unsigned char*>(fields.data()) + 4 * i, 4));
            frame.localNums[i] = local;
            runningCompiled.localNums[i] = local;
        }
    }
    KZi_GetEditMemo(KZi_MEMO_LOGIC);
}

int32_t KZi_GetEditMemo(int32_t kind)
{
    // Any kind other than help or description selects the logic.
    const int64_t block = kind == KZi_MEMO_HELP          ? runningCompiled.helpBlock
                          : kind == KZi_MEMO_DESCRIPTION ? runningCompiled.descriptionBlock
                                                         : runningCompiled.logicBlock;
    // Cleared first, so a missing or unreadable text cannot leave the former one behind. The
    // answer is -1 when the edit has no such text and 0 when the text is empty.
    runningCompiled.memo.clear();
    if (block == 0)
        return -1;
    std::string memo;
    switch (KZi_ReadMemo(KZi_Tables().cedi, block, KZi_MEMO_LIMIT, memo)) {
    case KZi_MemoStatus::BadBlock:
        KZi_Fail(KZ_ERR_MEMO_SEEK, "In KZi_GetEditMemo: Error on Seek\n");
    case KZi_MemoStatus::TooLong:
        KZi_Fail(KZ_ERR_MEMO_TOO_BIG, "In KZi_GetEditMemo: Edit too big\n");
    case KZi_MemoStatus::Ok:
        break;
    }
    runningCompiled.memo = std::move(memo);
    return static_cast<int32_t>(runningCompiled.memo.size());
}

void KZi_MarkSuppressedEdits()
{
    for (int32_t handle : loadedSets) {
        const KZi_EditSet* set = KZi_EditSetOf(handle);
        if (set == nullptr)
            continue;
        for (int32_t e = 0; e < set->editCount; ++e) {
            // Needs no null check: the index is within editCount, and a listed set with edits has
            // its edit array.
            KZi_Edit& edit = *KZi_EditAt(*set, e);
            // Keeps the missing-field mark, which only a load can settle, and drops the rest,
            // results of the last run included. One suppressed field is then enough to keep the
            // edit from running.
            edit.status &= KZi_STATUS_MISSING_FIELD;
            for (int32_t i = 0; i < edit.fieldCount; ++i) {
                const KZi_Field* field = KZi_FieldAt(KZi_EditReference(*set, edit, i));
                if (field != nullptr && (field->options & KZi_FIELD_SUPPRESSED) != 0) {
                    edit.status |= KZi_STATUS_FIELD_SUPPRESSED;
                    break;
                }
            }
        }
    }
}

bool KZi_DictionaryItem(int32_t localNum, KZi_DictionaryRow& item)
{
    char key[16];
    // The index key is right-aligned in 8 characters, so LocalNum 305 is looked up with five
    // blanks in front. The item is left unchanged when no row matches.
    std::snprintf(key, sizeof key, "%8ld", static_cast<long>(localNum));
    std::string row;
    if (KZi_TableLookup(key, "_RE_DDIC.DBF.CLOCAL_NUM", 1, 0, row, 0) != 1)
        return false;
    item = KZi_DecodeDictionaryRow(row);
    return true;
}

std::string KZi_DictionarySName(int32_t localNum)
{
    KZi_DictionaryRow item;
    return KZi_DictionaryItem(localNum, item) ? item.sName : std::string();
}

namespace {

// What the message list and KZ_GetEditInfo read of an edit.
int32_t describeEdit(int32_t editSetHnd, int32_t editIndex, KZi_EditView& out)
{
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    if (set == nullptr)
        return KZ_ERR_NOT_AN_EDIT_SET;
    const KZi_Edit* edit = KZi_EditAt(*set, editIndex);
    if (edit == nullptr)
        return -1;
    out.name = std::string(KZi_EditNameOf(*set, *edit));
    out.fieldCount = edit->fieldCount;
    out.failures = edit->counters.failures;
    KZi_MessageFrame frame;
    KZi_FillFrameFields(*set, *edit, frame);
    // fieldCount was held to 0 to 99 at load, so the range stays inside the frame.
    out.localNums.assign(frame.localNums, frame.localNums + edit->fieldCount);
    return 0;
}

// The preloaded byte code KZ_GetEditLogic renders; empty when not preloaded.
bool editLogic(int32_t editSetHnd, int32_t editIndex, int32_t& editCount, std::string_view& logic)
{
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    if (set == nullptr)
        return false;
    // The count is handed out even when the index is out of range; that case answers true with
    // empty logic, and only a bad set handle answers false.
    editCount = set->editCount;
    logic = {};
    if (const KZi_Edit* edit = KZi_EditAt(*set, editIndex))
        logic = KZi_PreloadedLogic(*set, *edit);
    return true;
}

void installEditSets()
{
    // Old sets are forgotten before the providers and the hook are installed, so a call through
    // them cannot meet a handle from before the reset.
    forgetSets();
    KZi_SetEditViewProvider(&describeEdit);
    KZi_SetEditLogicProvider(&editLogic);
    KZi_MarkSuppressedEditsHook = &KZi_MarkSuppressedEdits;
}

KZi_HookRegistrar stopEditSets(KZi_Phase::Stop, KZi_ORDER_EDITSETS, &forgetSets);
KZi_HookRegistrar resetEditSets(KZi_Phase::Reset, KZi_ORDER_EDITSETS, &installEditSets);

} // namespace

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_LoadEditSet(int32_t* editSetHnd, const char* setName, int32_t* loadStatus, int32_t preload)
{
    return KZi_Guarded([&] { return loadEditSet(editSetHnd, KZi_Text(setName), loadStatus, preload); });
}

KZ_API int32_t KZ_FreeEditSet(int32_t editSetHnd)
{
    return KZi_Guarded([&] {
        KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
        // A handle that is not a loaded set, such as one freed before, is ignored and answers 0.
        if (set == nullptr)
            return 0;
        releaseSet(set, editSetHnd);
        // The slot is given back here because releaseSet also serves loads that broke off before
        // their handle was listed.
        std::replace(std::begin(loadedSets), std::end(loadedSets), editSetHnd, 0);
        return 0;
    });
}
