// Coverage-guided: the input is edit-language source. The compiler either
// refuses it with a compile error or writes byte code; byte code it writes
// is then run by the engine's interpreter, which must take it (end normally
// or with a syntax error of the logic itself).

#include "CompileError.h"
#include "EditCompiler.h"
#include "FixtureEngine.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ketrel::fuzz::startEngineOnFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    quarnel::editc::CompiledEdit compiled;
    try {
        compiled = quarnel::editc::compileEditLogic(source);
    } catch (const quarnel::editc::CompileError&) {
        return 0;
    }
    ketrel::fuzz::runLogicChecked(compiled.byteCode);
    return 0;
}
