/*
 * Judges whether text is an http or https URL, whether a host is a local development one and
 * whether a content type is well formed. The URL check leaves parsing to parse_url, then tests the
 * scheme and copies out the serialised form. The content type check scans from left to right; its
 * skip helpers return the first index that does not match, so an unchanged index means nothing was
 * found.
 */
#include "transfer/web_url.h"

#include "transfer/url_parser.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vesmoro::transfer {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return is_alpha(c) || is_digit(c) || kExtra.find(c) != std::string_view::npos;
}

size_t skip_token(std::string_view s, size_t i) {
  while (i < s.size() && is_token_char(s[i])) ++i;
  return i;
}

size_t skip_ows(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

}  // namespace

CheckedUrl check_web_url(std::string_view text) {
  CheckedUrl result;
  UrlParse parsed = parse_url(text);
  result.scheme = parsed.scheme;
  if (parsed.kind == UrlParse::Kind::Failure) return result;
  if (result.scheme != "http" && result.scheme != "https") {
    result.verdict = UrlVerdict::NotHttp;
    return result;
  }
  result.verdict = UrlVerdict::Accepted;
  result.href = parsed.url.href();
  result.host = parsed.url.host;
  return result;
}

// The match is exact and case-sensitive, without a port; check_web_url supplies IPv6 hosts in the
// bracketed form.
bool is_local_dev_host(std::string_view host) {
  static constexpr std::array<std::string_view, 6> kHosts = {
      "localhost", "127.0.0.1", "::1", "[::1]", "host.docker.internal", "host.containers.internal"};
  return std::find(kHosts.begin(), kHosts.end(), host) != kHosts.end();
}

bool is_valid_mime_type(std::string_view value) {
  // Covers the whole value first, because the scan below passes over quoted strings without
  // checking their contents.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  size_t i = skip_token(value, 0);
  if (i == 0 || i >= value.size() || value[i] != '/') return false;
  size_t sub = skip_token(value, i + 1);
  if (sub == i + 1) return false;
  i = skip_ows(value, sub);
  while (i < value.size()) {
    if (value[i] != ';') return false;
    i = skip_ows(value, i + 1);
    size_t name_end = skip_token(value, i);
    if (name_end == i || name_end >= value.size() || value[name_end] != '=') return false;
    i = name_end + 1;
    if (i < value.size() && value[i] == '"') {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // That jump can pass the end, which counts as unterminated.
      size_t close = i + 1;
      while (close < value.size() && value[close] != '"') close += value[close] == '\\' ? 2 : 1;
      if (close >= value.size()) return false;
      i = close + 1;
    } else {
      size_t val_end = skip_token(value, i);
      if (val_end == i) return false;
      i = val_end;
    }
    i = skip_ows(value, i);
  }
  return true;
}

}  // namespace vesmoro::transfer
