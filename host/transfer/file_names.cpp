#include "transfer/file_names.h"

#include <array>
#include <string>

#include "transfer/utf8.h"

namespace vesmoro::transfer {
namespace {

constexpr std::string_view kFallbackName = "vesmoro-ek";

bool is_white_space(char32_t c) {
  // Unicode White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_replaced(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

bool is_reserved_device_name(std::u32string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  std::string upper;
  for (char32_t c : stem) {
    if (c > 0x7F) return false;
    char ch = static_cast<char>(c);
    upper += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  for (auto name : kPlain) {
    if (upper == name) return true;
  }
  // COM1..COM9 and LPT1..LPT9: exactly four characters, digit 1-9.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::u32string text = utf8::decode(name);

  size_t begin = 0, end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;

  std::u32string cleaned;
  for (size_t i = begin; i < end; ++i) {
    char32_t c = text[i];
    if (is_control(c)) continue;
    cleaned.push_back(is_replaced(c) ? U'_' : c);
  }

  size_t first = 0, last = cleaned.size();
  while (first < last && (is_white_space(cleaned[first]) || cleaned[first] == U'.' || cleaned[first] == U'-')) ++first;
  while (last > first && (is_white_space(cleaned[last - 1]) || cleaned[last - 1] == U'.')) --last;
  std::u32string result = cleaned.substr(first, last - first);

  if (result.empty()) return std::string(kFallbackName);

  size_t dot = result.rfind(U'.');
  std::u32string_view stem = dot == std::u32string::npos ? std::u32string_view(result)
                                                         : std::u32string_view(result).substr(0, dot);
  if (is_reserved_device_name(stem)) result.insert(result.begin(), U'_');
  return utf8::encode(result);
}

}  // namespace vesmoro::transfer
