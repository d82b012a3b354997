// Coverage-guided: the input is the byte code of one edit, run on a record
// whose layout is bound, with the metafile's tables at hand for look-ups.
// Every run must end normally or with syntax error 801 and leave nothing of
// itself in the memory table.

#include "FixtureEngine.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ketrel::fuzz::startEngineOnFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ketrel::fuzz::runLogicChecked(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
