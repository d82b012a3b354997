#pragma once

#include "ComError.h"
#include "Connection.h"
#include "DbErrors.h"
#include "ModGlobal.h"
#include "NAACCRLayout.h"

#include <memory>
#include <string>

// The connections and the record layout of the process's engine state as
// the engine's members need them: set and open, or an error that says which
// one is missing (raised where the member first needs it, inside its own
// report).
namespace quarnel::engine {

inline Connection& required(const std::shared_ptr<Connection>& c, const char* what)
{
    if (!c || !c->isOpen())
        throw ComError(dberr::ObjectClosed, "QuarnObjects", std::string("The ") + what + " connection is not set.");
    return *c;
}

// Error 91 when the layout is unset.
inline const NAACCRLayout& requiredLayout(const EngineProcessState& state)
{
    if (!state.layout)
        throw ComError(91, "QuarnObjects", "The record layout is not set.");
    return *state.layout;
}

} // namespace quarnel::engine
