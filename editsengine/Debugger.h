#pragma once

// The runtime debugger, engine side: the debug pattern, the four pane texts,
// the window's forms and answers, and the notes for edits that do not run.
//
// The window itself belongs to the host program. It registers a presenter
// with the platform (quarnel::setEditDebugPresenter); the engine hands it a complete
// description of the window each time one is to be shown and takes the id of
// the button that closed it. Without a presenter the window counts as not
// shown, which answers Step.
//
// Ownership: the host keeps its presenter alive while it is registered; the
// engine only borrows it during a call.

#include <cstdint>
#include <string>
#include <string_view>

#include "EditDebugPresenter.h"

namespace ketrel {

inline constexpr std::size_t KZi_DEBUG_PATTERN_LIMIT = 50;

// Pane limits; a text is taken only while the pane's length plus its own
// stays below the limit.
inline constexpr std::size_t KZi_PANE_LOGIC_LIMIT = 15000;
inline constexpr std::size_t KZi_PANE_VARIABLES_LIMIT = 5000;
inline constexpr std::size_t KZi_PANE_FIELDS_LIMIT = 2000;
inline constexpr std::size_t KZi_PANE_NOTES_LIMIT = 2000;

// The window's forms.
inline constexpr int32_t KZi_FORM_DEBUGGING = 1;
inline constexpr int32_t KZi_FORM_FINISHED = 2;
inline constexpr int32_t KZi_FORM_NOT_RUN = 3;

// Reasons of KZi_DebugSkipNote (the status bit the edit gained).
inline constexpr int32_t KZi_SKIP_FIELD_SUPPRESSED = 8;
inline constexpr int32_t KZi_SKIP_EMPTY = 16;
inline constexpr int32_t KZi_SKIP_FAILED = 32;
inline constexpr int32_t KZi_SKIP_OTHER_FIELD = 128;
inline constexpr int32_t KZi_SKIP_MISSING_FIELD = 256;
inline constexpr int32_t KZi_SKIP_SUPPRESSED = 512;

bool KZi_DebugMatches(std::string_view editName);
// Pane 1 to 4; 5 empties all four.
void KZi_DebugAppend(int32_t pane, std::string_view text);
// The text of pane 1 to 4 (empty for other numbers).
const std::string& KZi_DebugPaneText(int32_t pane);
// Shows the window in the form and answers the button that closed it.
int32_t KZi_ShowDebugger(int32_t form);
// The window for an edit of a set that does not run: `field` is the FieldHnd
// the reason names (the empty or failed field, the field being edited), -1
// when the reason names none.
void KZi_DebugSkipNote(int32_t editSetHnd, int32_t editIndex, int32_t reason, int32_t field);

} // namespace ketrel
