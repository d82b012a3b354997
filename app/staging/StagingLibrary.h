#pragma once

#include "CStage.h"

#include <string>

// The staging algorithm library's exports, bound by name from the library
// file on the first call. Its absence shows as a failed call (run-time
// error 53, "File not found") and a missing export as error 453; the caller
// decides what the user sees. Once bound, the table stays for the process.
namespace quarnel::staging {

struct CStageApi {
    decltype(&::CStage_VB_get_version) CStage_VB_get_version = nullptr;
    decltype(&::CStage_VB_calculate) CStage_VB_calculate = nullptr;
    decltype(&::CStage_VB_get_schema_number) CStage_VB_get_schema_number = nullptr;
    decltype(&::CStage_VB_get_schema_name) CStage_VB_get_schema_name = nullptr;
    decltype(&::CStage_VB_get_number_of_rows) CStage_VB_get_number_of_rows = nullptr;
    decltype(&::CStage_VB_get_table_pattern) CStage_VB_get_table_pattern = nullptr;
    decltype(&::CStage_VB_get_code_string) CStage_VB_get_code_string = nullptr;
    decltype(&::CStage_VB_get_description_string) CStage_VB_get_description_string = nullptr;
    decltype(&::CStage_VB_get_number_of_notes) CStage_VB_get_number_of_notes = nullptr;
    decltype(&::CStage_VB_get_table_note) CStage_VB_get_table_note = nullptr;
    decltype(&::CStage_VB_get_number_of_footnotes) CStage_VB_get_number_of_footnotes = nullptr;
    decltype(&::CStage_VB_get_table_footnote) CStage_VB_get_table_footnote = nullptr;
};

// The bound exports; binds on the first call. Throws ComError 53 when the
// library cannot be loaded, 453 when it lacks an export.
const CStageApi& cstage();

// For tests and tools. setStagingLibrary names the file to load (a bare name
// is looked for beside the program, then as the dynamic loader searches;
// empty names the library built with the program) and forgets any earlier
// binding. overrideStagingLibrary replaces the bound table with one the
// caller built, usually the real one with a few entries swapped;
// clearStagingLibraryOverride undoes it.
void setStagingLibrary(const std::string& file);
void overrideStagingLibrary(const CStageApi& api);
void clearStagingLibraryOverride();

} // namespace quarnel::staging
