/*
 * Turns a request target into a route, an optional pinned room and a map of query values. The
 * target is cut at the first question mark, the query is split into pairs and the path into
 * segments, and each piece is percent-decoded only after the cut. A target that fits no known
 * shape keeps the default NotFound route.
 */
#include "rtc/http_route.h"

#include <vector>

namespace vesmoro::media::rtc {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty pieces are skipped, so "//rtc/" equals "/rtc". Decoding after the split keeps an encoded
// slash inside its segment: "/rooms/a%2Fb/rtc" gives "rooms", "a/b" and "rtc".
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(urlDecode(path.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}
}  // namespace

// A percent sign without two hex digits after it is kept as it stands. A plus becomes a space, in
// path segments too.
std::string urlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // For "%4A" this is 4 * 16 + 10 = 74, the letter J.
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Target parseTarget(std::string_view target) {
  Target t;
  const auto q = target.find('?');
  const auto path = target.substr(0, q);
  if (q != std::string_view::npos) {
    auto rest = target.substr(q + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const auto pair = rest.substr(0, amp);
      const auto eq = pair.find('=');
      // Splits at the first equals sign, so a value may contain more of them. When a key repeats,
      // the last value wins.
      if (eq != std::string_view::npos) t.query[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
      else if (!pair.empty()) t.query[urlDecode(pair)] = "";
      if (amp == std::string_view::npos) break;
      rest = rest.substr(amp + 1);
    }
  }
  auto parts = segments(path);
  if (parts.empty()) {
    t.route = Route::Health;
    return t;
  }
  // Needs a third segment, so "/rooms/x" alone stays NotFound. Once the prefix is gone, the rest
  // is matched like an unpinned path.
  if (parts.size() >= 3 && parts[0] == "rooms" && !parts[1].empty()) {
    t.pinnedRoom = parts[1];
    parts.erase(parts.begin(), parts.begin() + 2);
  }
  if (parts.empty() || parts[0] != "rtc") return t;
  if (parts.size() == 1) t.route = Route::Signal;
  else if (parts[1] == "v1") t.route = Route::NewPathProbe;
  else if (parts.size() == 2 && parts[1] == "validate") t.route = Route::Validate;
  return t;
}

}  // namespace vesmoro::media::rtc
