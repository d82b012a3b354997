#pragma once

#include "PlatformApi.h"

#include <cstddef>
#include <string>

// Passwords of the user table and the administrator password are kept as
// salted slow hashes (libsodium's crypto_pwhash_str), never in clear. The
// hash is taken of the password as the windows hand it over, trimmed and in
// upper case, so a check ignores letter case as the stored-text comparison of
// the user table did. Shared by the program and the installation tool.
namespace quarnel {

// The stored form of a password. Raises ComError 7 (out of memory) when the
// hash cannot be computed.
QUARNEL_PLATFORM_API std::string hashPassword(const std::string& password);

// True when `password` is the one `stored` was made from. A stored value that
// is not a hash never matches.
QUARNEL_PLATFORM_API bool verifyPassword(const std::string& stored, const std::string& password);

// A password of `length` capitals and digits (no 0/O or 1/I), drawn from
// the system's random source.
QUARNEL_PLATFORM_API std::string randomPassword(size_t length);

// True when `stored` has the form of a hash made by hashPassword.
QUARNEL_PLATFORM_API bool isPasswordHash(const std::string& stored);

} // namespace quarnel
