/*
 * Keeps one process-wide compiler in a function-local static, built on first use, so registration
 * may happen during static initialisation.
 */
#include "LogicCompiler.h"

namespace quarnel::metafile {

namespace {
LogicCompiler& registered()
{
    static LogicCompiler compiler;
    return compiler;
}
} // namespace

void setDefaultLogicCompiler(LogicCompiler compiler)
{
    registered() = std::move(compiler);
}

const LogicCompiler& defaultLogicCompiler()
{
    return registered();
}

} // namespace quarnel::metafile
