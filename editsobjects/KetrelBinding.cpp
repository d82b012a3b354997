/*
 * Fills a table of function pointers with the engine's exports and hands it out through one
 * library object. The first use creates that object, and bindAll builds the table from a loaded
 * module. Choosing a file, overriding the table and clearing the override act on the same object,
 * so they affect what ketrel() returns.
 */
#include "KetrelBinding.h"

#include "DynamicLibrary.h"

namespace quarnel::edits {

namespace {

using Binding = dynlib::BoundLibrary<KetrelApi>;
const char* const kSource = "vexEdits";

// A new export needs both a member in KetrelApi and a line here; without the line its pointer
// stays null and must not be called.
KetrelApi bindAll(void* module, const std::string& file)
{
    KetrelApi a;
// The member's name doubles as the export name looked up, so both must be spelled alike.
#define QUARNEL_BIND(fn) Binding::bind(module, file, kSource, a.fn, #fn)
    QUARNEL_BIND(KZ_Init);
    QUARNEL_BIND(KZ_Exit);
    QUARNEL_BIND(KZ_AllocRecord);
    QUARNEL_BIND(KZ_SetRecord);
    QUARNEL_BIND(KZ_UpdateRecord);
    QUARNEL_BIND(KZ_InitRecordLayout);
    QUARNEL_BIND(KZ_GetRecordLayoutInit);
    QUARNEL_BIND(KZ_GetRecordLayoutField);
    QUARNEL_BIND(KZ_RecordLayoutOptions);
    QUARNEL_BIND(KZ_FieldHandle);
    QUARNEL_BIND(KZ_FieldOptions);
    QUARNEL_BIND(KZ_GetEditSetCount);
    QUARNEL_BIND(KZ_GetEditSetName);
    QUARNEL_BIND(KZ_LoadEditSet);
    QUARNEL_BIND(KZ_FreeEditSet);
    QUARNEL_BIND(KZ_GetEditSetInfo);
    QUARNEL_BIND(KZ_GetEditInfoEx);
    QUARNEL_BIND(KZ_EditOptions);
    QUARNEL_BIND(KZ_ClearAllFlags);
    QUARNEL_BIND(KZ_RunBatch);
    QUARNEL_BIND(KZ_GetMessageCount);
    QUARNEL_BIND(KZ_GetEditSetHandle);
    QUARNEL_BIND(KZ_GetEditName);
    QUARNEL_BIND(KZ_GetMessageText);
    QUARNEL_BIND(KZ_GetEditCounts);
    QUARNEL_BIND(KZ_GetEditInfo);
    QUARNEL_BIND(KZ_FieldHandleByLocal);
    QUARNEL_BIND(KZ_UpdateField);
    QUARNEL_BIND(KZ_UpdateRecordEx);
    QUARNEL_BIND(KZ_GetEditDescript);
    QUARNEL_BIND(KZ_GetEditHelp);
    QUARNEL_BIND(KZ_SetDebug);
#undef QUARNEL_BIND
    return a;
}

// The engine is looked for beside this library (where an installation puts
// both), then as the dynamic loader searches, then where the build left it.
Binding& binding()
{
    // bindAll is passed twice, as an address inside this library and as the table's builder.
    static Binding b(KETREL_LIBRARY_NAME, KETREL_LIBRARY_BUILD_PATH, kSource, reinterpret_cast<const void*>(&bindAll),
                     &bindAll);
    return b;
}

} // namespace

const KetrelApi& ketrel() { return binding().api(); }
void setKetrelLibrary(const std::string& file) { binding().setFile(file); }
void overrideKetrel(const KetrelApi& api) { binding().setOverride(api); }
void clearKetrelOverride() { binding().clearOverride(); }

} // namespace quarnel::edits
