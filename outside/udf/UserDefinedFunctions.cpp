/*
 * Keeps one process-wide component in a shared pointer that the getter fills when empty and the
 * setter replaces.
 */
#include "UserDefinedFunctions.h"

namespace quarnel::outside {

namespace {
std::shared_ptr<UserDefinedFunctions>& installed()
{
    static std::shared_ptr<UserDefinedFunctions> component;
    return component;
}
} // namespace

UserDefinedFunctions& userDefinedFunctions()
{
    if (!installed())
        installed() = std::make_shared<DefaultUserDefinedFunctions>();
    return *installed();
}

// Drops this owner of the previous component, so fetch the reference again after a change.
void setUserDefinedFunctions(std::shared_ptr<UserDefinedFunctions> component) { installed() = std::move(component); }

} // namespace quarnel::outside
