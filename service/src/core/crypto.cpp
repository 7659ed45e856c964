/*
 * Wraps OpenSSL for random values, digests and HMAC, and writes raw bytes as hex, UUID or base64
 * text. Digests and random bytes travel as std::string holding binary data, so zero bytes may
 * occur inside them. Tokens and UUIDs start from randomBytes, and the two base64 variants share
 * one encoder and one decoder that take the alphabet as an argument. A failing random source or
 * HMAC throws, while text that cannot be decoded gives nullopt.
 */
#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace vesmoro::crypto {

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  // Throwing here keeps a caller from going on with the zero-filled buffer.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the system random source failed");
  return out;
}

// The default 32 bytes give 43 characters: ten groups of four, then three for the last two bytes,
// with no padding.
std::string randomToken(std::size_t bytes) { return base64UrlEncode(randomBytes(bytes)); }

std::string newUuid() {
  auto b = randomBytes(16);
  // Byte 6 supplies the first two digits of the third group, so that group starts with 4: 0xAB
  // becomes 0x4B.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const auto hex = toHex(b);
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

// Checks the form alone: version and variant are not looked at, and both letter cases pass.
bool isUuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string sha256Hex(std::string_view data) { return toHex(sha256(data)); }

std::string hmacSha256(std::string_view key, std::string_view data) {
  // The buffer has room for OpenSSL's largest digest; len later cuts it to the 32 bytes of
  // SHA-256.
  std::string out(EVP_MAX_MD_SIZE, '\0');
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), reinterpret_cast<unsigned char*>(out.data()), &len))
    throw std::runtime_error("HMAC failed");
  out.resize(len);
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // Unequal lengths return at once. With equal lengths the time does not depend on where the first
  // difference lies.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would give a negative index into digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0F]);
  }
  return out;
}

namespace {
constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Takes three bytes as one 24-bit number and writes it as four 6-bit indexes. A last single byte
// 0x4D is shifted to the top and gives indexes 19 and 16, so TQ, or TQ== with padding.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63]};
    if (pad) out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63]};
    if (pad) out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, const char* alphabet) {
  std::array<int, 256> map{};
  map.fill(-1);
  for (int i = 0; i < 64; ++i) map[static_cast<unsigned char>(alphabet[i])] = i;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Padding is gone by now, so it is optional on input. One character beyond the groups of four
  // holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const int v = map[c];
    if (v < 0) return std::nullopt;
    // New bits enter at the low end and leave eight at a time: TQ gives 19 * 64 + 16 = 1232 in 12
    // bits, and 1232 >> 4 is 0x4D. The 4 bits left over are dropped. Older bits may fall off the
    // top, since at most 12 are pending.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}
}  // namespace

std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrl, false); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kUrl); }
std::string base64Encode(std::string_view bytes) { return encode(bytes, kStd, true); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, kStd); }

}  // namespace vesmoro::crypto
