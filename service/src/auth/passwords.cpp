/*
 * Turns passwords into self-describing argon2id strings and checks passwords against them.
 * Changing the costs here affects new hashes only, because verification reads its parameters from
 * the stored string.
 */
#include "auth/passwords.h"

#include <argon2.h>

#include <stdexcept>
#include <vector>

#include "core/crypto.h"

namespace vesmoro::auth {

namespace {
// OWASP's baseline for argon2id: 19 MiB, 2 passes, one lane.
constexpr uint32_t kTimeCost = 2;
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kLanes = 1;
constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kHashLen = 32;
}  // namespace

std::string hashPassword(const std::string& password) {
  const auto salt = crypto::randomBytes(kSaltLen);
  // This length includes the terminating null, which the string built from the buffer at the end
  // relies on.
  const auto encodedLen = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltLen, kHashLen, Argon2_id);
  std::vector<char> encoded(encodedLen);
  const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt.data(),
                                       salt.size(), kHashLen, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  return std::string(encoded.data());
}

bool verifyPassword(const std::string& encodedHash, const std::string& password) {
  // An empty stored hash matches no password, not even an empty one.
  if (encodedHash.empty()) return false;
  return argon2id_verify(encodedHash.c_str(), password.data(), password.size()) == ARGON2_OK;
}

}  // namespace vesmoro::auth
