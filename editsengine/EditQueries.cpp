/*
 * Answers queries about edit sets and their edits. The set count and set names come from the
 * metafile's component rows and number the sets from 1; the other queries need the handle of a
 * loaded set and number its edits from 0. Each export runs its work inside a guard, and those that
 * read or change one edit's fields share withEdit for the handle and index checks. Description and
 * help texts are read into the running compiled edit, which is shared state, and from there
 * wrapped or cut into the caller's buffer.
 */
#include "EditQueries.h"

#include "AsciiCase.h"
#include "EditMessages.h"
#include "EditSets.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstring>

namespace ketrel {

namespace {

// Name buffers passed to these exports must hold 51 bytes: 50 characters and the terminator.
constexpr int32_t kNameBuffer = 51;
constexpr int32_t kTabWidth = 4;

// Calls `each` with the name of every "ES" unit of _RE_COMP until it answers
// true; answers the number of units seen.
template <class Each>
int32_t forEachSetUnit(Each&& each)
{
    // Without a metafile or a component table there are simply no sets, which is not an error.
    if (!KZi_HasMetafile() || !KZi_Tables().comp.present())
        return 0;
    int32_t count = 0;
    std::string row;
    for (int64_t k = 0; KZi_ReadFixedRow(KZi_FixedTable::Components, k, row); ++k) {
        if (row.compare(0, 2, "ES") != 0)
            continue;
        // Counted before `each` sees the unit, so the first set has number 1. Rows of other kinds
        // do not use up a number.
        ++count;
        if (each(count, KZi_Trimmed(row, 2, 50)))
            break;
    }
    return count;
}

void setOut(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

// Runs `use` on the edit a query names and answers 0; a handle that names
// no set answers `refusal`, an index outside the set -1.
template <class Use>
int32_t withEdit(int32_t editSetHnd, int32_t editIndex, int32_t refusal, Use&& use)
{
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    if (set == nullptr)
        return refusal;
    KZi_Edit* edit = KZi_EditAt(*set, editIndex);
    if (edit == nullptr)
        return -1;
    use(*set, *edit);
    return 0;
}

void writeCounts(const KZi_Edit& edit, int32_t* fieldsUsed, int32_t* failures, int32_t* warnings, int32_t* preempted)
{
    setOut(fieldsUsed, edit.fieldCount);
    setOut(failures, edit.counters.failures);
    setOut(warnings, edit.counters.warnings);
    setOut(preempted, edit.preempted);
}

// Description or help of an edit, delivered as the mode says.
int32_t editText(int32_t editSetHnd, int32_t editIndex, int32_t lineWidth, int32_t bufferLength,
                 int32_t* textLength, char* text, int32_t mode, int32_t kind)
{
    // The refusals differ: -2 for a handle that names no set, 0 with nothing written for an index
    // outside the set, and -1 with an empty text when the memo cannot be had.
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    if (set == nullptr)
        return -2;
    const KZi_Edit* edit = KZi_EditAt(*set, editIndex);
    if (edit == nullptr)
        return 0;
    // KZi_GetEditMemo is told only the kind of text, not the edit, so the edit's row has to be
    // read first.
    KZi_ReadCompiledEdit(edit->rowPosition);
    if (KZi_GetEditMemo(kind) < 0) {
        setOut(textLength, 0);
        KZi_CopyOut(text, bufferLength, {});
        return -1;
    }
    const std::string& memo = KZi_RunningCompiledEdit().memo;
    // Answers the length of the stored memo, before any wrapping. Text delivered in mode 1 can be
    // longer, because line breaks and indents are added.
    if (mode == 0 || text == nullptr) {
        setOut(textLength, static_cast<int32_t>(memo.size()));
        return 0;
    }
    // One byte is kept for the terminator: a buffer of 80 takes 79 characters.
    const std::size_t room = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) - 1 : 0;
    const std::string delivered =
        mode == 1 ? KZi_WordWrap(memo, lineWidth, room) : memo.substr(0, std::min(memo.size(), room));
    KZi_CopyOut(text, bufferLength, delivered);
    setOut(textLength, bufferLength > 0 ? static_cast<int32_t>(delivered.size()) : 0);
    return 0;
}

} // namespace

// `column` is the place of the next character, counted from 1, and `indent` the column where a
// continued line starts. All output goes through `put`, which drops what exceeds the limit, so the
// result may end anywhere, even between the two characters of a line break.
std::string KZi_WordWrap(std::string_view text, int32_t width, std::size_t limit)
{
    std::string out;
    auto put = [&](char c) {
        if (out.size() < limit)
            out.push_back(c);
    };
    auto blanks = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            put(' ');
    };
    auto lineBreak = [&] {
        put('\r');
        put('\n');
    };
    int32_t column = 1;
    int32_t indent = 1;
    for (std::size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : ' ';
        switch (c) {
        case '\t': {
            // Tab stops lie at columns 5, 9, 13 and so on. From column 6 the stop is (5 / 4) * 4 +
            // 4 + 1 = 9, which takes three blanks.
            const int32_t stop = ((column - 1) / kTabWidth) * kTabWidth + kTabWidth + 1;
            blanks(stop - column);
            // The stop also becomes the indent, so lines wrapped after a tab line up under the
            // text that follows it. A line break in the text sets it back to 1.
            column = indent = stop;
            break;
        }
        case '\n':
            lineBreak();
            column = indent = 1;
            break;
        case '\r':
            // A carriage return with its line feed counts as one break, and either of them alone
            // as one too.
            if (next == '\n')
                ++i;
            lineBreak();
            column = indent = 1;
            break;
        case ' ': {
            // A blank that would fall on the last column or beyond is dropped.
            if (column < width) {
                put(' ');
                ++column;
            }
            // In a run of blanks only the last one looks ahead, since only it has a word behind
            // it.
            if (next == ' ' || next == '\t')
                break;
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t')
                ++end;
            const auto word = static_cast<int64_t>(end - (i + 1));
            // With a width of 20 and the next word starting at column 15, five letters stay on the
            // line, as 20 is not above 20. Six letters make 21 and move to the next line.
            if (column + word > width) {
                column = indent;
                lineBreak();
                blanks(indent - 1);
            }
            break;
        }
        default:
            put(c);
            // Splits a word too long for the line. With a width of 10, the character put at column
            // 10 raises the column to 11 and the line breaks right after it.
            if (++column > width) {
                column = indent;
                lineBreak();
                blanks(indent - 1);
            }
            break;
        }
    }
    return out;
}

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_GetEditSetCount(int32_t* count)
{
    return KZi_Guarded([&] {
        // The callback never answers true, so the walk goes through all units and returns their
        // total.
        setOut(count, forEachSetUnit([](int32_t, const std::string&) { return false; }));
        return 0;
    });
}

KZ_API int32_t KZ_GetEditSetName(int32_t n, char* name)
{
    return KZi_Guarded([&] {
        bool found = false;
        forEachSetUnit([&](int32_t k, const std::string& setName) {
            if (k != n)
                return false;
            KZi_CopyOut(name, kNameBuffer, setName);
            found = true;
            return true;
        });
        // A number below 1 or above the number of sets matches no unit: the answer is -1 and the
        // name buffer is left untouched.
        return found ? 0 : -1;
    });
}

KZ_API int32_t KZ_GetEditSetSize(int32_t editSetHnd, int32_t* editCount)
{
    return KZi_Guarded([&] {
        // Cleared first, so a refused handle reports a size of 0.
        setOut(editCount, 0);
        const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
        if (set == nullptr)
            return int32_t{KZ_ERR_NOT_AN_EDIT_SET};
        setOut(editCount, set->editCount);
        return 0;
    });
}

KZ_API int32_t KZ_GetEditSetInfo(int32_t editSetHnd, char* setName, int32_t* editCount, int32_t* runFlags,
                                 int32_t* localNum)
{
    return KZi_Guarded([&] {
        const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
        if (set == nullptr)
            return int32_t{KZ_ERR_NOT_AN_EDIT_SET};
        // The length is bounded by the array, so a name that fills it without a terminator is
        // still read correctly.
        KZi_CopyOut(setName, kNameBuffer, std::string_view(set->name, strnlen(set->name, sizeof set->name)));
        setOut(editCount, set->editCount);
        setOut(runFlags, set->lastRunFlags);
        setOut(localNum, set->lastSingleLocalNum);
        return 0;
    });
}

KZ_API int32_t KZ_GetEditName(int32_t editSetHnd, int32_t editIndex, char* name)
{
    return KZi_Guarded([&] {
        return withEdit(editSetHnd, editIndex, KZ_ERR_NOT_AN_EDIT_SET, [&](const KZi_EditSet& set, KZi_Edit& edit) {
            KZi_CopyOut(name, kNameBuffer, KZi_EditNameOf(set, edit));
        });
    });
}

KZ_API int32_t KZ_GetEditInfoEx(int32_t editSetHnd, int32_t editIndex, char* editName, int32_t* fieldsUsed,
                                int32_t* status, int32_t* options, int32_t* failures, int32_t* warnings,
                                int32_t* preempted)
{
    return KZi_Guarded([&] {
        // When the handle or the index is refused, the outputs keep what the caller had in them.
        // KZ_GetEditCounts differs by clearing its outputs first.
        return withEdit(editSetHnd, editIndex, KZ_ERR_NOT_AN_EDIT_SET, [&](const KZi_EditSet& set, KZi_Edit& edit) {
            KZi_CopyOut(editName, kNameBuffer, KZi_EditNameOf(set, edit));
            setOut(status, edit.status);
            setOut(options, edit.options);
            writeCounts(edit, fieldsUsed, failures, warnings, preempted);
        });
    });
}

KZ_API int32_t KZ_GetEditCounts(int32_t editSetHnd, int32_t editIndex, int32_t* fieldsUsed, int32_t* failures,
                                int32_t* warnings, int32_t* preempted)
{
    return KZi_Guarded([&] {
        for (int32_t* out : {fieldsUsed, failures, warnings, preempted})
            setOut(out, 0);
        return withEdit(editSetHnd, editIndex, KZ_ERR_NOT_AN_EDIT_SET, [&](const KZi_EditSet&, KZi_Edit& edit) {
            writeCounts(edit, fieldsUsed, failures, warnings, preempted);
        });
    });
}

KZ_API int32_t KZ_EditOptions(int32_t editSetHnd, int32_t editIndex, int32_t* options)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnNegated, [&] {
        return withEdit(editSetHnd, editIndex, KZ_ERR_BAD_EDIT_SET, [&](const KZi_EditSet&, KZi_Edit& edit) {
            if (options == nullptr)
                return;
            // The parameter works both ways: -1 asks for the current options and is overwritten
            // with them, and any other value replaces them. Hence -1 itself cannot be stored as
            // options.
            if (*options == -1)
                *options = edit.options;
            else
                edit.options = *options;
        });
    });
}

KZ_API int32_t KZ_GetEditHandle(int32_t editSetHnd, int32_t* editIndex, const char* editName)
{
    return KZi_Guarded([&] {
        const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
        if (set == nullptr)
            return int32_t{KZ_ERR_BAD_EDIT_SET};
        const std::string wanted = quarnel::ascii::upper(KZi_Text(editName));
        // Both names are put in upper case, so letter case does not matter. When several edits
        // share a name, the one with the lowest index is found.
        for (int32_t e = 0; e < set->editCount; ++e) {
            if (quarnel::ascii::upper(KZi_EditNameOf(*set, *KZi_EditAt(*set, e))) == wanted) {
                setOut(editIndex, e);
                return 0;
            }
        }
        // Index 0 is also a real edit, so callers must look at the -1 to tell that no name
        // matched.
        setOut(editIndex, 0);
        return -1;
    });
}

KZ_API int32_t KZ_GetEditDescript(int32_t editSetHnd, int32_t editIndex, int32_t lineWidth, int32_t bufferLength,
                                  int32_t* textLength, char* text, int32_t mode)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnMinusOne, [&] {
        // Mode 0 only measures, mode 1 wraps to the line width, and other modes deliver the stored
        // text cut to the buffer; KZ_GetEditHelp follows the same path with the other memo kind.
        return editText(editSetHnd, editIndex, lineWidth, bufferLength, textLength, text, mode,
                        KZi_MEMO_DESCRIPTION);
    });
}

KZ_API int32_t KZ_GetEditHelp(int32_t editSetHnd, int32_t editIndex, int32_t lineWidth, int32_t bufferLength,
                              int32_t* textLength, char* text, int32_t mode)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnMinusOne, [&] {
        return editText(editSetHnd, editIndex, lineWidth, bufferLength, textLength, text, mode, KZi_MEMO_HELP);
    });
}
