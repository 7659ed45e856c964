/*
 * Converts between UTF-8 bytes and code points, replacing malformed input when decoding and
 * choosing one to four bytes per character when encoding.
 */
#include "transfer/utf8.h"

namespace vesmoro::transfer::utf8 {

std::u32string decode(std::string_view bytes) {
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::u32string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    bool ok = extra >= 0 && i + extra < bytes.size();
    // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
    // continuation bytes. E2 82 AC builds up as 2, then 0x82, then 0x20AC.
    char32_t c = ok ? (extra == 0 ? b : (b & (0x3F >> extra))) : 0;
    for (int k = 1; ok && k <= extra; ++k) {
      auto cont = static_cast<unsigned char>(bytes[i + k]);
      ok = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    // ok is tested first because extra can be -1, which must not index kMin. The minimum rejects
    // overlong forms such as C0 80.
    if (!ok || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      // Skips one byte only, so a truncated E2 82 gives two replacement characters and a valid
      // character after it is still read.
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vesmoro::transfer::utf8
