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

// The work a new hash costs. Production is libsodium's "moderate" limits
// (about 256 MiB and most of a second per hash); the program and the
// installation tool always use it. Test programs lower it to Minimum so that
// the many hashes a suite makes stay fast.
enum class PasswordHashCost { Production, Minimum };

// The cost of hashes made from now on in this process.
QUARNEL_PLATFORM_API void setPasswordHashCost(PasswordHashCost cost);

// Shortest and longest password a window, the user table or the tool accept
// (counted after surrounding blanks are removed).
inline constexpr size_t kMinPasswordLength = 4;
inline constexpr size_t kMaxPasswordLength = 64;

// True when the trimmed password has kMinPasswordLength..kMaxPasswordLength
// characters.
QUARNEL_PLATFORM_API bool passwordLengthAccepted(const std::string& password);

// True when `id` is a user id: exactly three ASCII letters or digits. The id
// names the user's folder and configuration section, so nothing else passes.
QUARNEL_PLATFORM_API bool isUserId(const std::string& id);

// The stored form of a password. Raises ComError 7 (out of memory) when the
// hash cannot be computed.
QUARNEL_PLATFORM_API std::string hashPassword(const std::string& password);

// True when `password` is the one `stored` was made from. A stored value that
// is not a hash never matches.
QUARNEL_PLATFORM_API bool verifyPassword(const std::string& stored, const std::string& password);

// True when `stored` was made with a lower cost than new hashes get: after a
// successful check the caller stores a fresh hash of the same password.
QUARNEL_PLATFORM_API bool passwordHashNeedsRenewal(const std::string& stored);

// A password of `length` capitals and digits (no 0/O or 1/I), drawn from
// the system's random source.
QUARNEL_PLATFORM_API std::string randomPassword(size_t length);

// True when `stored` has the form of a hash made by hashPassword.
QUARNEL_PLATFORM_API bool isPasswordHash(const std::string& stored);

} // namespace quarnel
