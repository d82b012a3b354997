/*
 * Turns a password into a storable hash string and checks a password against one; both functions
 * start libsodium first.
 */
#include "Passwords.h"

#include "ComError.h"

#include <sodium.h>

namespace quarnel {

namespace {

void initSodium()
{
    // The static runs sodium_init once for the process, even with several threads. It gives 1 when
    // already started, so only a negative result is a failure.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw ComError(5, "Quarnel", "the password library could not be started");
}

} // namespace

std::string hashPassword(const std::string& password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw ComError(7, "Quarnel", "not enough memory to hash a password");
    return out;
}

bool verifyPassword(const std::string& storedHash, const std::string& password)
{
    initSodium();
    // A hash with its ending NUL fits in crypto_pwhash_STRBYTES, so a longer value cannot be one.
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

} // namespace quarnel
