#pragma once

#include "ComError.h"

#include <cstdint>
#include <exception>
#include <string>

namespace quarnel {

// Called in a catch block: raises the failure being handled again under the
// member's own number and source, keeping its description.
[[noreturn]] inline void rethrowAs(int32_t number, const std::string& source)
{
    try {
        throw;
    } catch (const ComError& e) {
        throw ComError(number, source, e.description());
    } catch (const std::exception& e) {
        throw ComError(number, source, e.what());
    }
}

} // namespace quarnel
