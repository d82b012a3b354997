#pragma once

#include "PlatformApi.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quarnel {

// The error every class of the system raises: a 32-bit number (a COM code such
// as 0x80040526, or a VB run-time error such as 5, 6, 9, 13), the source that
// raised it ("VexObjects.VexConnecion.Connect") and a description.
class QUARNEL_PLATFORM_API ComError : public std::runtime_error {
public:
    ComError(int32_t number, std::string source, std::string description);

    int32_t number() const { return number_; }
    const std::string& source() const { return source_; }
    const std::string& description() const { return description_; }

private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// A server connection that is gone (the server stopped or restarted, an
// administrator ended the session, the network failed), raised with
// dberr::ProviderFailure. Its description tells what it means for the work
// of one statement or transaction and what to do; `cause` says only what
// happened, for a caller whose work spans many steps and that says itself
// where that work stands and what to do.
class QUARNEL_PLATFORM_API ServerConnectionGone : public ComError {
public:
    ServerConnectionGone(int32_t number, std::string source, std::string description, std::string cause);

    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};

// Object-defined COM error numbers: 0x80040000 plus a class-specific code.
constexpr int32_t comObjectError(int32_t code) { return static_cast<int32_t>(0x80040000u + static_cast<uint32_t>(code)); }

// The description of the exception being handled (a ComError's description,
// any other exception's what(), "Unknown error" for anything else), or ""
// outside a handler: the "System Error Message" line of the error boxes.
QUARNEL_PLATFORM_API std::string describeCurrentException();
// The same, but of a lost server connection only what happened (its cause).
QUARNEL_PLATFORM_API std::string describeCurrentCause();

} // namespace quarnel
