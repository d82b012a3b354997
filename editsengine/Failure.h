#pragma once

// The engine's failure model.
//
// A failure raised at any depth below an export (reading the metafile,
// allocating, loading a set, running logic) ends the export the host called,
// which returns the failure's code. KZi_Fail throws a KZi_Failure; the only
// places that catch it are the export wrappers below (KZi_Guarded and its
// sisters) and KZi_Catch, for internal routines that must answer a code
// instead. Work done before the failure is not undone.
//
// Every export body is written as
//
//     KZ_API int32_t KZ_Something(int32_t a, int32_t* out)
//     {
//         return ketrel::KZi_Guarded([&] { ...; return 0; });
//     }
//
// which also answers KZ_NOT_INITIALISED while the engine is not started and
// keeps every C++ exception inside the library.

#include "Ketrel32.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ketrel {

// Carried from KZi_Fail to the export boundary.
struct KZi_Failure {
    int32_t code;
};

// Abandons the running export with the code; with a message, stores it in
// KZi_ErrorText first.
[[noreturn]] void KZi_Fail(int32_t code);
[[noreturn]] void KZi_Fail(int32_t code, std::string message);
[[noreturn]] void KZi_FailF(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The message of the last failure that supplied one; it survives until the
// next such failure replaces it.
const std::string& KZi_ErrorText();
void KZi_SetErrorText(std::string text);

// The started-state guard (the memory handle table exists).
bool KZi_IsStarted();

// What a failure becomes at an export boundary.
enum class KZi_OnFailure {
    ReturnCode,     // the usual case
    ReturnNegated,  // KZ_EditOptions
    ReturnMinusOne  // KZ_GetEditDescript, KZ_GetEditHelp, KZ_GetEditLogic
};

namespace detail {
using ExportThunk = int32_t (*)(void* body);
// settleMarks false: the export only changes field options or searches
// fields, and leaves the edits' suppressed marks due (FieldTable.h).
int32_t runExport(int32_t notStarted, KZi_OnFailure onFailure, ExportThunk thunk, void* body,
                  bool settleMarks = true);
char* runPointerExport(char* (*thunk)(void* body), void* body);
// What every KZi_Catch does first: the edits' suppressed marks that are due
// are settled (FieldTable.h).
void settleBeforeCatch();
} // namespace detail

// Export wrapper: guard (answers `notStarted` before KZ_Init), then the body,
// whose failure becomes the result as `onFailure` says.
template <class Body>
int32_t KZi_GuardedWith(int32_t notStarted, KZi_OnFailure onFailure, Body&& body)
{
    auto thunk = [](void* b) -> int32_t { return (*static_cast<std::remove_reference_t<Body>*>(b))(); };
    return detail::runExport(notStarted, onFailure, thunk, static_cast<void*>(&body));
}

// The common export: 991 before KZ_Init.
template <class Body>
int32_t KZi_Guarded(Body&& body)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnCode, std::forward<Body>(body));
}

// The five exports whose results are handles or numbers: -991 before KZ_Init.
template <class Body>
int32_t KZi_GuardedNeg(Body&& body)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED_NEG, KZi_OnFailure::ReturnCode, std::forward<Body>(body));
}

// KZ_FieldOptions, KZ_RecordLayoutOptions and KZ_FieldHandle: as
// KZi_GuardedNeg, but the suppressed marks of the edits that an earlier option
// change left due stay due, so that a row of option changes renews them once.
template <class Body>
int32_t KZi_GuardedNegMarksDue(Body&& body)
{
    auto thunk = [](void* b) -> int32_t { return (*static_cast<std::remove_reference_t<Body>*>(b))(); };
    return detail::runExport(KZ_NOT_INITIALISED_NEG, KZi_OnFailure::ReturnCode, thunk, static_cast<void*>(&body),
                             false);
}

// Exports answering an address: null before KZ_Init and on any failure.
template <class Body>
char* KZi_GuardedPointer(Body&& body)
{
    auto thunk = [](void* b) -> char* { return (*static_cast<std::remove_reference_t<Body>*>(b))(); };
    return detail::runPointerExport(thunk, static_cast<void*>(&body));
}

// Runs an internal routine and answers the code of a failure raised inside it
// (the body's own result when none). No failure point is left behind: a
// failure after this returns still ends the outer export.
// The body runs in line: allocations of running logic come here by the
// thousand.
template <class Body>
int32_t KZi_Catch(Body&& body)
{
    try {
        detail::settleBeforeCatch();
        return body();
    } catch (const KZi_Failure& f) {
        return f.code;
    }
}

// Writes text into a caller's buffer of `size` bytes, cut to size - 1
// characters and always terminated. Nothing is written for a null buffer or a
// size below 1.
void KZi_CopyOut(char* buffer, int64_t size, std::string_view text);

// A caller's text argument as a view; a null pointer reads as empty.
std::string_view KZi_Text(const char* text);

} // namespace ketrel
