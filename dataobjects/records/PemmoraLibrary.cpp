/*
 * Keeps a single binding object through which the library's file name is set and its function
 * table is handed out.
 */
#include "PemmoraLibrary.h"

#include "DynamicLibrary.h"

namespace quarnel {

namespace {

using Binding = dynlib::BoundLibrary<PemmoraApi>;
const char* const kSource = "vexDataObjects.modMatch";

// The table is returned after both binds, so an exception from either leaves no half-filled one.
PemmoraApi bindAll(void* module, const std::string& file)
{
    PemmoraApi a;
    Binding::bind(module, file, kSource, a.PEMM_Soundex, "PEMM_Soundex");
    Binding::bind(module, file, kSource, a.PEMM_CRStrCmp, "PEMM_CRStrCmp");
    return a;
}

Binding& binding()
{
    static Binding b(PEMMORA_LIBRARY_NAME, PEMMORA_LIBRARY_BUILD_PATH, kSource, reinterpret_cast<const void*>(&bindAll),
                     &bindAll);
    return b;
}

} // namespace

const PemmoraApi& pemmora() { return binding().api(); }
void setPemmoraLibrary(const std::string& file) { binding().setFile(file); }

} // namespace quarnel
