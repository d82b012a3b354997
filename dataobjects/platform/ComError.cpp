/*
 * Carries errors as a number, a source and a text, and turns the exception being handled into a
 * message by rethrowing it and catching it by type.
 */
#include "ComError.h"

#include <exception>

namespace quarnel {

// The base copies description before the member takes it by move, since bases are initialised
// first; what() and description() thus hold the same text.
ComError::ComError(int32_t number, std::string source, std::string description)
    : std::runtime_error(description), number_(number), source_(std::move(source)),
      description_(std::move(description))
{
}

ServerConnectionGone::ServerConnectionGone(int32_t number, std::string source, std::string description,
                                           std::string cause)
    : ComError(number, std::move(source), std::move(description)), cause_(std::move(cause))
{
}

std::string describeCurrentCause()
{
    if (const std::exception_ptr current = std::current_exception())
        try {
            std::rethrow_exception(current);
        } catch (const ServerConnectionGone& e) {
            return e.cause();
        } catch (...) {
        }
    // The inner handler has ended by now, so the current exception is again the caller's.
    return describeCurrentException();
}

std::string describeCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    try {
        std::rethrow_exception(current);
    } catch (const ComError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace quarnel
