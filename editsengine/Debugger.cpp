/*
 * Collects debugging text for edits whose name fits a pattern and shows it in a window.
 * KZ_SetDebug stores the pattern; the interpreter reaches the matching, appending and showing
 * functions through a hook table, filling four shared panes that KZi_ShowDebugger copies into a
 * window description. The presenter's answer goes back to the caller. KZi_DebugSkipNote covers
 * edits that are not run: it clears the panes, notes the reason, lists the fields and shows the
 * window itself.
 */
#include "Debugger.h"

#include "AsciiCase.h"
#include "EditMessages.h"
#include "EditSets.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "FieldTable.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "RecordLayouts.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstring>

namespace ketrel {

namespace {

std::string debugPattern;  // upper-cased; non-empty while debugging is on
// Pane numbers run from 1 to 4, so pane n is stored at index n - 1 here and in kPaneLimits.
std::string panes[4];

constexpr std::size_t kPaneLimits[4] = {KZi_PANE_LOGIC_LIMIT, KZi_PANE_VARIABLES_LIMIT, KZi_PANE_FIELDS_LIMIT,
                                        KZi_PANE_NOTES_LIMIT};
// Panes that scroll to show their last lines when the window opens.
constexpr int32_t kLinesShown = 15;

// Expects bare newlines; a "\r\n" already in the text would gain a second carriage return.
std::string withCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// A last line without a newline counts as well. With 20 lines the window starts 5 lines down; with
// 15 or fewer it starts at the top.
int32_t topLineShowingLast(const std::string& text)
{
    int64_t lines = std::count(text.begin(), text.end(), '\n');
    if (!text.empty() && text.back() != '\n')
        ++lines;
    return static_cast<int32_t>(std::max<int64_t>(0, lines - kLinesShown));
}

// Callers get one of the four known answers whatever happens: no presenter, an exception or an
// unexpected value all turn into Step, so the run goes on.
int32_t askPresenter(const quarnel::EditDebugWindow& window)
{
    quarnel::EditDebugPresenter* presenter = quarnel::editDebugPresenter();
    if (presenter == nullptr)
        return quarnel::EditDebugStep;
    int32_t answer = quarnel::EditDebugStep;
    try {
        answer = presenter->show(window);
    } catch (...) {
        // A window that could not be shown counts as answered with Step.
        return quarnel::EditDebugStep;
    }
    switch (answer) {
    case quarnel::EditDebugDebug:
    case quarnel::EditDebugRun:
    case quarnel::EditDebugStep:
    case quarnel::EditDebugClose:
        return answer;
    default:
        return quarnel::EditDebugStep;
    }
}

// The fields of the current frame with their values, one line each.
void listFields(KZi_MessageFrame& frame, int32_t fieldCount)
{
    for (int32_t i = 1; i <= fieldCount && i <= KZi_FrameFields; ++i) {
        const std::string line = KZi_DebugFieldLine(frame, i);
        if (!line.empty())
            KZi_DebugAppend(KZi_DebugPane::Fields, line);
    }
}

std::string fieldSName(int32_t fieldHnd)
{
    return std::string(KZi_FieldNameOf(fieldHnd, 'S'));
}

int32_t showForInterpreter(int32_t form)
{
    return KZi_ShowDebugger(form);
}

// Kept at namespace scope because attachDebugger hands out its address.
const KZi_DebuggerHooks interpreterHooks = {&KZi_DebugMatches, &KZi_DebugAppend, &showForInterpreter};

void appendNote(std::string_view text)
{
    KZi_DebugAppend(KZi_DebugPane::Notes, text);
}

void attachDebugger()
{
    KZi_SetDebuggerHooks(&interpreterHooks);
    KZi_DebugNoteHook = &appendNote;
}

KZi_HookRegistrar resetDebugger(KZi_Phase::Reset, KZi_ORDER_OTHER, &attachDebugger);

} // namespace

bool KZi_DebugMatches(std::string_view editName)
{
    if (debugPattern.empty())
        return false;
    // A leading '*' matches every edit, whatever follows it. Otherwise the pattern may occur
    // anywhere in the name: "AB" matches "cab1". An asterisk further on is an ordinary character.
    return debugPattern[0] == '*' || quarnel::ascii::upper(editName).find(debugPattern) != std::string::npos;
}

void KZi_DebugAppend(int32_t pane, std::string_view text)
{
    if (pane == KZi_DebugPane::Clear) {
        for (std::string& p : panes)
            p.clear();
        return;
    }
    if (pane < 1 || pane > 4)
        return;
    std::string& p = panes[pane - 1];
    // Text that does not fit is dropped whole, not cut, and the size stays below the limit: at 90
    // of 100 bytes, 9 more are taken and 10 are refused. A shorter text may still get in later.
    if (p.size() + text.size() < kPaneLimits[pane - 1])
        p.append(text);
}

const std::string& KZi_DebugPaneText(int32_t pane)
{
    // Gives an invalid pane number something to refer to after the function returns.
    static const std::string none;
    return pane >= 1 && pane <= 4 ? panes[pane - 1] : none;
}

int32_t KZi_ShowDebugger(int32_t form)
{
    const char* name = KZi_Run().runningEdit.name;
    // The bounded length copes with a name that fills its array without a terminator.
    const std::string editName(name, strnlen(name, sizeof KZi_Run().runningEdit.name));
    // Emptied on each showing, so values from an earlier one do not linger. Forms other than the
    // two below get no KZi_ShowVars call.
    panes[KZi_DebugPane::Variables - 1].clear();
    if (form == KZi_FORM_DEBUGGING || form == KZi_FORM_FINISHED)
        KZi_ShowVars();

    quarnel::EditDebugWindow window;
    window.form = form;
    window.caption = std::string(form == KZi_FORM_DEBUGGING ? "KETREL Runtime Debugger  -  Debugging: "
                                                            : "KETREL Runtime Debugger  -  Finished: ") +
                     editName;
    window.logic = withCrLf(panes[KZi_DebugPane::Logic - 1]);
    window.variables = withCrLf(panes[KZi_DebugPane::Variables - 1]);
    window.fields = withCrLf(panes[KZi_DebugPane::Fields - 1]);
    window.notes = withCrLf(panes[KZi_DebugPane::Notes - 1]);
    window.logicTopLine = topLineShowingLast(panes[KZi_DebugPane::Logic - 1]);
    window.variablesTopLine = topLineShowingLast(panes[KZi_DebugPane::Variables - 1]);
    // This concerns the window alone: askPresenter can still return Step for a finished edit.
    window.stepEnabled = form == KZi_FORM_DEBUGGING;
    return askPresenter(window);
}

void KZi_DebugSkipNote(int32_t editSetHnd, int32_t editIndex, int32_t reason, int32_t field)
{
    if (debugPattern.empty())
        return;
    const KZi_EditSet* set = KZi_EditSetOf(editSetHnd);
    KZi_Edit* edit = set != nullptr ? KZi_EditAt(*set, editIndex) : nullptr;
    if (edit == nullptr)
        return;
    const std::string name = quarnel::ascii::upper(KZi_EditNameOf(*set, *edit));
    if (!KZi_DebugMatches(name))
        return;

    KZi_RunContext& run = KZi_Run();
    KZi_RunningEditInfo& running = run.runningEdit;
    // KZi_ShowDebugger takes its caption from this array, so the skipped edit's name has to be
    // there first. Longer names are cut to leave a terminating zero.
    std::memset(running.name, 0, sizeof running.name);
    std::memcpy(running.name, name.data(), std::min(name.size(), sizeof running.name - 1));

    KZi_MessageFrame frame;
    frame.messageNumber = edit->messageNumber;
    KZi_FillFrameFields(*set, *edit, frame);
    // The run context must describe the skipped edit while its fields are listed and the window is
    // up. The frame is a local object, so the outer pointers are saved here and put back before
    // returning; otherwise currentFrame would dangle.
    KZi_MessageFrame* const outerFrame = run.currentFrame;
    KZi_EditCounters* const outerEdit = run.currentEdit;
    run.currentFrame = &frame;
    run.currentEdit = &edit->counters;

    KZi_DebugAppend(KZi_DebugPane::Clear, {});
    switch (reason) {
    case KZi_SKIP_EMPTY:
        appendNote("Edit pre-empted by SKIPEMPTY option; field \"" + fieldSName(field) + "\" is empty.");
        break;
    case KZi_SKIP_FAILED:
        appendNote("Edit pre-empted by SKIPFAIL option; field \"" + fieldSName(field) + "\" failed.");
        break;
    case KZi_SKIP_SUPPRESSED:
        appendNote("Edit is suppressed\n");
        break;
    // More than one field can be suppressed, so every reference of the edit is checked and each
    // suppressed field gets its own note.
    case KZi_SKIP_FIELD_SUPPRESSED:
        for (int32_t i = 0; i < edit->fieldCount; ++i) {
            const int32_t hnd = KZi_EditReference(*set, *edit, i);
            const KZi_Field* f = KZi_FieldAt(hnd);
            if (f != nullptr && (f->options & KZi_FIELD_SUPPRESSED) != 0)
                appendNote("Field \"" + fieldSName(hnd) + "\" used by this Edit is suppressed.");
        }
        break;
    case KZi_SKIP_MISSING_FIELD:
        // A negative preempted value carries the dictionary number with its sign reversed: -12
        // looks up entry 12. Other values leave the parentheses empty.
        appendNote("A field (" + (edit->preempted < 0 ? KZi_DictionarySName(-edit->preempted) : std::string()) +
                   ") used by this Edit is not found in a record layout.");
        break;
    case KZi_SKIP_OTHER_FIELD:
        appendNote("This edit does not reference field being edited (" + fieldSName(field) + ").");
        break;
    // An unlisted reason adds no note, but the fields and the window still follow.
    default:
        break;
    }
    listFields(frame, edit->fieldCount);
    // The answer is ignored because this edit has nothing to step through.
    KZi_ShowDebugger(KZi_FORM_NOT_RUN);

    run.currentFrame = outerFrame;
    run.currentEdit = outerEdit;
}

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_SetDebug(const char* editNamePattern)
{
    return KZi_Guarded([&] {
        const std::string_view pattern = KZi_Text(editNamePattern);
        // An empty pattern switches debugging off. Upper-casing is done once here, since
        // KZi_DebugMatches raises just the edit name.
        debugPattern = quarnel::ascii::upper(pattern.substr(0, KZi_DEBUG_PATTERN_LIMIT));
        return 0;
    });
}

KZ_API int32_t KZ_GetDebug(int32_t)
{
    return KZi_Guarded([] { return 0; });
}
