/*
 * Binds the staging library's exports into a CStageApi table that callers reach through cstage().
 * The public functions share one Binding, so a file or table set through one of them holds for
 * later callers in the whole process.
 */
#include "StagingLibrary.h"

#include "DynamicLibrary.h"

namespace quarnel::staging {

namespace {

using Binding = dynlib::BoundLibrary<CStageApi>;
const char* const kSource = "Quarnel.modCollabStaging";

CStageApi bindAll(void* module, const std::string& file)
{
    CStageApi a;
// The field name doubles as the export name, so a field must be spelled exactly as the library
// exports it. A new export needs both a field and a line here.
#define QUARNEL_BIND(fn) Binding::bind(module, file, kSource, a.fn, #fn)
    QUARNEL_BIND(CStage_VB_get_version);
    QUARNEL_BIND(CStage_VB_calculate);
    QUARNEL_BIND(CStage_VB_get_schema_number);
    QUARNEL_BIND(CStage_VB_get_schema_name);
    QUARNEL_BIND(CStage_VB_get_number_of_rows);
    QUARNEL_BIND(CStage_VB_get_table_pattern);
    QUARNEL_BIND(CStage_VB_get_code_string);
    QUARNEL_BIND(CStage_VB_get_description_string);
    QUARNEL_BIND(CStage_VB_get_number_of_notes);
    QUARNEL_BIND(CStage_VB_get_table_note);
    QUARNEL_BIND(CStage_VB_get_number_of_footnotes);
    QUARNEL_BIND(CStage_VB_get_table_footnote);
#undef QUARNEL_BIND
    return a;
}

Binding& binding()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static Binding b(CSTAGE_LIBRARY_NAME, CSTAGE_LIBRARY_BUILD_PATH, kSource, reinterpret_cast<const void*>(&bindAll),
                     &bindAll);
    return b;
}

} // namespace

const CStageApi& cstage() { return binding().api(); }
void setStagingLibrary(const std::string& file) { binding().setFile(file); }
void overrideStagingLibrary(const CStageApi& api) { binding().setOverride(api); }
void clearStagingLibraryOverride() { binding().clearOverride(); }

} // namespace quarnel::staging
