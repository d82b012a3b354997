/*
 * Turns passwords into self-describing libsodium hash strings, checks passwords against them and
 * draws random ones. Hashing and checking both pass the password through the same trimming and
 * upper-casing, so the two must change together or stored hashes stop matching. The cost setting
 * shared by the process affects new hashes and the renewal test, while a check takes its cost from
 * the stored string.
 */
#include "PasswordHash.h"

#include "ComError.h"
#include "VbHelpers.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace quarnel {

namespace {

constexpr int32_t kErrOutOfMemory = 7;

void initSodium()
{
    // The static runs sodium_init once, even with several threads; a failure is kept, so later
    // calls throw too.
    static const int ready = sodium_init();
    if (ready < 0)
        throw ComError(kErrOutOfMemory, "PasswordHash", "The password hashing library could not be started.");
}

std::string normalised(const std::string& password) { return vb::UCase(vb::Trim(password)); }

std::atomic<PasswordHashCost> gCost{PasswordHashCost::Production};

unsigned long long opsLimit()
{
    return gCost == PasswordHashCost::Production ? crypto_pwhash_OPSLIMIT_MODERATE : crypto_pwhash_OPSLIMIT_MIN;
}

size_t memLimit()
{
    return gCost == PasswordHashCost::Production ? crypto_pwhash_MEMLIMIT_MODERATE : crypto_pwhash_MEMLIMIT_MIN;
}

} // namespace

void setPasswordHashCost(PasswordHashCost cost) { gCost = cost; }

bool passwordLengthAccepted(const std::string& password)
{
    // Counts bytes after trimming, as hashing drops the same outer blanks: "  ab  " counts as 2.
    const size_t n = vb::Trim(password).size();
    return n >= kMinPasswordLength && n <= kMaxPasswordLength;
}

bool isUserId(const std::string& id)
{
    return id.size() == 3 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

std::string hashPassword(const std::string& password)
{
    initSodium();
    const std::string text = normalised(password);
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), text.data(), text.size(), opsLimit(), memLimit()) != 0)
        throw ComError(kErrOutOfMemory, "PasswordHash", "Out of memory while hashing a password.");
    return std::string(out.data());
}

bool verifyPassword(const std::string& stored, const std::string& password)
{
    initSodium();
    // Text of another form, the empty string included, never matches and raises no error.
    if (!isPasswordHash(stored))
        return false;
    const std::string text = normalised(password);
    return crypto_pwhash_str_verify(stored.c_str(), text.data(), text.size()) == 0;
}

bool passwordHashNeedsRenewal(const std::string& stored)
{
    initSodium();
    // Also true for a string with the right prefix that libsodium cannot parse, since that returns
    // -1.
    return isPasswordHash(stored) && crypto_pwhash_str_needs_rehash(stored.c_str(), opsLimit(), memLimit()) != 0;
}

std::string randomPassword(size_t length)
{
    initSodium();
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    // The subtraction leaves out the terminating null: 33 - 1 gives indexes 0 to 31, drawn without
    // modulo bias.
    for (size_t i = 0; i < length; ++i)
        out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return out;
}

bool isPasswordHash(const std::string& stored)
{
    // The strict limit leaves room for the terminating null within crypto_pwhash_STRBYTES.
    return stored.size() < crypto_pwhash_STRBYTES && stored.rfind(crypto_pwhash_STRPREFIX, 0) == 0;
}

} // namespace quarnel
