/*
 * Cleans and judges short pieces of user text. Trimming and code point counts come from the http
 * helpers, so both layers measure text the same way. Invite codes take two steps: normaliseVanity
 * produces the lower-case form, and checkVanity expects that form. No function keeps state, and a
 * refusal comes back as false, nullopt or a VanityProblem.
 */
#include "chat/text_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "http/json_fields.h"

namespace vesmoro::chat {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Words that would shadow the site's own pages if taken as invite codes.
constexpr std::array<std::string_view, 12> kReservedVanity{
    "admin", "api", "app", "help", "invite", "invites", "login", "register", "settings",
    "support", "vesmoro", "www"};

}  // namespace

std::string trimText(std::string_view s) { return http::trimmed(std::string(s)); }

size_t charCount(std::string_view s) { return http::utf8Length(std::string(s)); }

// A tab passes with either flag. Bytes from 0x80 up pass too, because c is unsigned and they
// belong to multi-byte characters.
bool hasControlChars(std::string_view s, bool allowLineBreaks) {
  for (unsigned char c : s) {
    if (c == '\t') continue;
    if ((c == '\n' || c == '\r') && allowLineBreaks) continue;
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::optional<std::string> cleanName(std::string_view raw, size_t max) {
  std::string t = trimText(raw);
  // The limit applies to the trimmed text, so "  ab  " passes with max 2, while a line break
  // inside the name is refused.
  if (t.empty() || charCount(t) > max || hasControlChars(t, false)) return std::nullopt;
  return t;
}

std::string normaliseVanity(std::string_view raw) {
  std::string t = trimText(raw);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

VanityProblem checkVanity(std::string_view code) {
  size_t n = charCount(code);
  // Length is tested first, so "A!" gives Length and not Format.
  if (n < 3 || n > 32) return VanityProblem::Length;
  // Upper-case letters fail here, which is why the code must be normalised first.
  for (unsigned char c : code)
    if (!(std::isdigit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
      return VanityProblem::Format;
  for (auto r : kReservedVanity)
    if (code == r) return VanityProblem::Reserved;
  return VanityProblem::None;
}

bool isColorHex(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool isSlowmodeValue(long long seconds) {
  constexpr std::array<long long, 14> kValues{0,   5,    10,   15,   30,   60,   120,
                                              300, 600, 900, 1800, 3600, 7200, 21600};
  return std::find(kValues.begin(), kValues.end(), seconds) != kValues.end();
}

// Digits, # and * are let through because keycap emoji start with them: 1, U+FE0F, U+20E3 is 7
// bytes and 3 code points. The nonAscii flag then refuses a bare "1".
bool isUnicodeEmoji(std::string_view s) {
  if (s.empty() || s.size() > 64 || charCount(s) > 16) return false;
  bool nonAscii = false;
  for (unsigned char c : s) {
    if (c >= 0x80) nonAscii = true;
    else if (c < 0x20 || c == 0x7F || isBlank(static_cast<char>(c)) || std::isalpha(c)) return false;
  }
  return nonAscii;
}

std::string likeEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The backslash goes in before the special character, so 5%_a becomes 5\%\_a.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace vesmoro::chat
