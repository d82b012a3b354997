#pragma once

#include "LayoutApi.h"

#include <string>

namespace quarnel {

// The record-linkage library's exports, bound by name on the first call (a
// missing library fails that call with error 53, a missing export with 453),
// as the matcher and the match expressions use them.
struct PemmoraApi {
    const char* (*PEMM_Soundex)(const char* name, char* code) = nullptr;
    double (*PEMM_CRStrCmp)(const char* a, const char* b, short param) = nullptr;
};

VEXDATA_API const PemmoraApi& pemmora();
// Names another library file (empty: the default), for tests.
VEXDATA_API void setPemmoraLibrary(const std::string& file);

} // namespace quarnel
