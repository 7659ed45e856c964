/*
 * Loads the service's keys from secrets.json in the given folder, or generates random ones and
 * saves them when the file is missing. The keys are base64url text on disk and raw bytes in
 * memory. A file that exists but cannot be used raises an exception and is not replaced, because
 * new keys would invalidate whatever the old ones signed.
 */
#include "store/secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/crypto.h"

namespace vesmoro::store {

namespace {
void writePrivateFile(const std::filesystem::path& file, const std::string& text) {
  const auto tmp = file.string() + ".tmp";
  ::unlink(tmp.c_str());
  // O_EXCL refuses a name that already exists, hence the unlink before it. Giving the mode at
  // creation leaves no moment with wider permissions.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + tmp);
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked for, so the loop carries on from done.
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  // The rename comes after the sync and swaps the whole file in at once, so a reader does not meet
  // a half-written one.
  if (::rename(tmp.c_str(), file.c_str()) != 0) throw std::runtime_error("cannot write " + file.string());
}

std::string field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) throw std::runtime_error(std::string("secrets.json lacks ") + key);
  auto decoded = crypto::base64UrlDecode(it->get<std::string>());
  // The limit counts decoded bytes; the shortest generated key, voiceApiKey with 16, just passes.
  if (!decoded || decoded->size() < 16) throw std::runtime_error(std::string("secrets.json: bad ") + key);
  return *decoded;
}
}  // namespace

Secrets loadOrCreateSecrets(const std::filesystem::path& dir) {
  const auto file = dir / "secrets.json";
  if (std::filesystem::exists(file)) {
    // Whatever made the file, only its owner should read it.
    ::chmod(file.c_str(), 0600);
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("secrets.json is not valid JSON");
    return {field(j, "jwtKey"), field(j, "storageKey"), field(j, "voiceApiKey"), field(j, "voiceApiSecret")};
  }
  Secrets s{crypto::randomBytes(32), crypto::randomBytes(32), crypto::randomBytes(16), crypto::randomBytes(32)};
  nlohmann::json j{{"jwtKey", crypto::base64UrlEncode(s.jwtKey)},
                   {"storageKey", crypto::base64UrlEncode(s.storageKey)},
                   {"voiceApiKey", crypto::base64UrlEncode(s.voiceApiKey)},
                   {"voiceApiSecret", crypto::base64UrlEncode(s.voiceApiSecret)}};
  writePrivateFile(file, j.dump(2) + "\n");
  return s;
}

}  // namespace vesmoro::store
