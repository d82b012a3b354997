#pragma once

#include "ComError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace quarnel::test {

struct ErrorSeen {
    int32_t number = 0;
    std::string source;
    std::string description;
};

// The error a call raised, or nothing when it succeeded.
inline std::optional<ErrorSeen> errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ComError& e) {
        return ErrorSeen{e.number(), e.source(), e.description()};
    }
    return std::nullopt;
}

} // namespace quarnel::test
