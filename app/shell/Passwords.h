#pragma once

#include <string>

// Passwords are kept only as salted slow hashes (libsodium's crypto_pwhash_str
// form, which carries its own salt and cost): never stored, shown or logged
// in clear.
namespace quarnel {

std::string hashPassword(const std::string& password);
// False for a wrong password and for a stored value that is not a hash.
bool verifyPassword(const std::string& storedHash, const std::string& password);

} // namespace quarnel
