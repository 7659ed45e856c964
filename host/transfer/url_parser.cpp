// The URL standard's basic parser, without a base URL, for the schemes with
// an authority. Other schemes are only recognised: the host never fetches or
// opens them, so it needs no more than their name.
#include "transfer/url_parser.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vesmoro::transfer {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct SpecialScheme {
  std::string_view name;
  int default_port;
};
constexpr std::array<SpecialScheme, 5> kSpecial = {
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

const SpecialScheme* special_scheme(std::string_view name) {
  for (const auto& s : kSpecial) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The percent-encode sets, on UTF-8 bytes: every byte of a non-ASCII
// character is encoded, as are controls and DEL.
bool c0_control(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_set(unsigned char c, std::string_view extra) { return c0_control(c) || extra.find(static_cast<char>(c)) != std::string_view::npos; }
constexpr std::string_view kFragmentSet = " \"<>`";
constexpr std::string_view kSpecialQuerySet = " \"#<>'";
constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kUserinfoSet = " \"#<>?`{}/:;=@[\\]^|";

std::string percent_encode(std::string_view text, std::string_view set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s) {
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(), to_lower);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The path of a special URL: "/" and "\" both separate segments; "." and
// ".." (also percent-encoded) are resolved as they are met.
std::string parse_path(std::string_view s) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    size_t end = s.find_first_of("/\\", start);
    std::string_view segment = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    bool last = end == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, kPathSet));
    }
    if (last) break;
    start = end + 1;
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path.empty() ? "/" : path;
}

// The authority: user information before the last "@", then host and port.
bool parse_authority(std::string_view authority, const SpecialScheme& scheme, ParsedUrl& url) {
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view credentials = authority.substr(0, at);
    size_t colon = credentials.find(':');
    url.username = percent_encode(credentials.substr(0, colon), kUserinfoSet);
    if (colon != std::string_view::npos) url.password = percent_encode(credentials.substr(colon + 1), kUserinfoSet);
    authority.remove_prefix(at + 1);
  }
  // The port starts at the first ":" outside brackets.
  size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (size_t i = 0; i < authority.size() && colon == std::string_view::npos; ++i) {
    if (authority[i] == '[') in_brackets = true;
    else if (authority[i] == ']') in_brackets = false;
    else if (authority[i] == ':' && !in_brackets) colon = i;
  }
  std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return false;
  auto host = parse_special_host(host_text);
  if (!host) return false;
  url.host = std::move(*host);
  if (colon == std::string_view::npos) return true;
  std::string_view port = authority.substr(colon + 1);
  if (port.empty()) return true;
  long value = 0;
  for (char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  if (value != scheme.default_port) url.port = static_cast<std::uint16_t>(value);
  return true;
}

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
  }
  return out;
}

}  // namespace

std::string ParsedUrl::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

UrlParse parse_url(std::string_view input) {
  UrlParse result;
  const std::string text = preprocess(input);
  std::string_view s = text;
  if (s.empty() || !is_alpha(s[0])) return result;  // no scheme, and there is no base to resolve against
  size_t i = 1;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  if (i >= s.size() || s[i] != ':') return result;
  result.scheme.resize(i);
  std::transform(s.begin(), s.begin() + static_cast<long>(i), result.scheme.begin(), to_lower);
  const SpecialScheme* scheme = special_scheme(result.scheme);
  if (!scheme) {
    result.kind = UrlParse::Kind::OtherScheme;
    return result;
  }

  ParsedUrl& url = result.url;
  url.scheme = result.scheme;
  // Any number of slashes, either way round, may follow a special scheme.
  s.remove_prefix(i + 1);
  while (!s.empty() && (s.front() == '/' || s.front() == '\\')) s.remove_prefix(1);
  size_t authority_end = s.find_first_of("/\\?#");
  if (!parse_authority(s.substr(0, authority_end), *scheme, url)) return result;
  s.remove_prefix(authority_end == std::string_view::npos ? s.size() : authority_end);

  size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = percent_encode(s.substr(hash + 1), kFragmentSet);
    s = s.substr(0, hash);
  }
  size_t question = s.find('?');
  if (question != std::string_view::npos) {
    url.query = percent_encode(s.substr(question + 1), kSpecialQuerySet);
    s = s.substr(0, question);
  }
  // What is left starts with a separator (or is empty): skip that one.
  url.path = parse_path(s.empty() ? s : s.substr(1));
  result.kind = UrlParse::Kind::Parsed;
  return result;
}

}  // namespace vesmoro::transfer
