#pragma once

#include "EditsApi.h"
#include "Ketrel32.h"

#include <string>

// The edits engine's exports that this library and the program call, bound by
// name from the engine library on the first call: the one binding of the
// engine in the process. The library is looked up when it is
// first needed, so its absence shows as a failed call (run-time error 53,
// "File not found") and a missing export as error 453; the caller decides
// what the user sees. Once bound, the table stays for the whole process.
namespace quarnel::edits {

struct KetrelApi {
    decltype(&::KZ_Init) KZ_Init = nullptr;
    decltype(&::KZ_Exit) KZ_Exit = nullptr;
    decltype(&::KZ_AllocRecord) KZ_AllocRecord = nullptr;
    decltype(&::KZ_SetRecord) KZ_SetRecord = nullptr;
    decltype(&::KZ_UpdateRecord) KZ_UpdateRecord = nullptr;
    decltype(&::KZ_InitRecordLayout) KZ_InitRecordLayout = nullptr;
    decltype(&::KZ_GetRecordLayoutInit) KZ_GetRecordLayoutInit = nullptr;
    decltype(&::KZ_GetRecordLayoutField) KZ_GetRecordLayoutField = nullptr;
    decltype(&::KZ_RecordLayoutOptions) KZ_RecordLayoutOptions = nullptr;
    decltype(&::KZ_FieldHandle) KZ_FieldHandle = nullptr;
    decltype(&::KZ_FieldOptions) KZ_FieldOptions = nullptr;
    decltype(&::KZ_GetEditSetCount) KZ_GetEditSetCount = nullptr;
    decltype(&::KZ_GetEditSetName) KZ_GetEditSetName = nullptr;
    decltype(&::KZ_LoadEditSet) KZ_LoadEditSet = nullptr;
    decltype(&::KZ_FreeEditSet) KZ_FreeEditSet = nullptr;
    decltype(&::KZ_GetEditSetInfo) KZ_GetEditSetInfo = nullptr;
    decltype(&::KZ_GetEditInfoEx) KZ_GetEditInfoEx = nullptr;
    decltype(&::KZ_EditOptions) KZ_EditOptions = nullptr;
    decltype(&::KZ_ClearAllFlags) KZ_ClearAllFlags = nullptr;
    decltype(&::KZ_RunBatch) KZ_RunBatch = nullptr;
    decltype(&::KZ_GetMessageCount) KZ_GetMessageCount = nullptr;
    decltype(&::KZ_GetEditSetHandle) KZ_GetEditSetHandle = nullptr;
    decltype(&::KZ_GetEditName) KZ_GetEditName = nullptr;
    decltype(&::KZ_GetMessageText) KZ_GetMessageText = nullptr;
    decltype(&::KZ_GetEditCounts) KZ_GetEditCounts = nullptr;
    decltype(&::KZ_GetEditInfo) KZ_GetEditInfo = nullptr;
    // The program's own calls: the value entry's field updates, the error
    // detail's texts and the debugger's choice of edit.
    decltype(&::KZ_FieldHandleByLocal) KZ_FieldHandleByLocal = nullptr;
    decltype(&::KZ_UpdateField) KZ_UpdateField = nullptr;
    decltype(&::KZ_UpdateRecordEx) KZ_UpdateRecordEx = nullptr;
    decltype(&::KZ_GetEditDescript) KZ_GetEditDescript = nullptr;
    decltype(&::KZ_GetEditHelp) KZ_GetEditHelp = nullptr;
    decltype(&::KZ_SetDebug) KZ_SetDebug = nullptr;
};

// The bound exports; binds on the first call. Throws ComError 53 when the
// engine library cannot be loaded, 453 when it lacks an export.
VEXEDITS_API const KetrelApi& ketrel();

// For tests and tools. setKetrelLibrary names the file to load (a bare name
// is searched as the dynamic loader does; empty names the engine built
// with this library) and forgets any earlier binding.
// overrideKetrel replaces the bound table with one the caller built, usually
// the real one with a few entries swapped; clearKetrelOverride undoes it.
VEXEDITS_API void setKetrelLibrary(const std::string& file);
VEXEDITS_API void overrideKetrel(const KetrelApi& api);
VEXEDITS_API void clearKetrelOverride();

} // namespace quarnel::edits
