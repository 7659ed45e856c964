#include "transfer/web_url.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vesmoro::transfer {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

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
  // Leading and trailing C0 controls and spaces are stripped, tabs and
  // newlines anywhere are removed, exactly as a browser would before parsing.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') result.cleaned += text[i];
  }

  const std::string& s = result.cleaned;
  if (s.empty() || !is_alpha(s[0])) return result;
  size_t i = 1;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  if (i >= s.size() || s[i] != ':') return result;  // no scheme: a relative URL has no base here
  result.scheme = lower(std::string_view(s).substr(0, i));

  if (result.scheme != "http" && result.scheme != "https") {
    result.verdict = UrlVerdict::NotHttp;
    return result;
  }
  // Special schemes need a host: skip the slashes, read up to the path.
  size_t host_start = i + 1;
  while (host_start < s.size() && (s[host_start] == '/' || s[host_start] == '\\')) ++host_start;
  size_t host_end = s.find_first_of("/\\?#", host_start);
  std::string_view authority = std::string_view(s).substr(host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.empty() || host.front() == ':') return result;
  result.verdict = UrlVerdict::Accepted;
  return result;
}

bool is_local_dev_host(std::string_view host) {
  static constexpr std::array<std::string_view, 6> kHosts = {
      "localhost", "127.0.0.1", "::1", "[::1]", "host.docker.internal", "host.containers.internal"};
  return std::find(kHosts.begin(), kHosts.end(), host) != kHosts.end();
}

bool is_valid_mime_type(std::string_view value) {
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
