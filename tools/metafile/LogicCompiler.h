#pragma once

// Seam for the edit-language compiler. Edits may carry their logic as source
// text; the writer then asks the registered compiler for the byte code. Until
// a compiler is registered such edits are refused with a clear message.

#include "MetafileModel.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::metafile {

struct LogicCompileRequest {
    std::string_view editName;
    std::string_view source;
    const std::vector<DataItem>& items; // the data dictionary, for field names
};

struct CompiledLogic {
    std::string byteCode;     // without the closing NUL
    std::vector<long> fields; // LocalNums the logic refers to, in first-use order
};

// Throws (any std::exception) with a message naming the error in the source.
using LogicCompiler = std::function<CompiledLogic(const LogicCompileRequest&)>;

// The compiler that builders use when none was given to them; empty until the
// compiler library registers itself (or a test does).
void setDefaultLogicCompiler(LogicCompiler compiler);
const LogicCompiler& defaultLogicCompiler();

} // namespace quarnel::metafile
