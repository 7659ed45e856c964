#pragma once
#include <string>

namespace vesmoro::auth {

/// argon2id in its encoded form (parameters and salt travel with the hash).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& encodedHash, const std::string& password);

}  // namespace vesmoro::auth
