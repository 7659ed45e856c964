/*
 * Gives requests and responses their behaviour: lookups in the request's maps, JSON bodies in both
 * directions, and the percent and query coding of URLs. Bad input comes back as a value:
 * jsonObject returns an ApiError, percentDecode gives nullopt, and parseQuery drops the pair it
 * cannot decode. Response::error builds on json, so errors and answers are written the same way.
 */
#include "http/message.h"

#include <cctype>

namespace vesmoro::http {

std::string Request::header(std::string_view name) const {
  std::string key(name);
  // The map holds names in lower case, so the lookup name is folded to match. A missing header and
  // an empty one look alike to the caller.
  for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto it = headers.find(key);
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::queryValue(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

const std::string& Request::param(const std::string& name) const {
  // The static string gives missing names something that outlives the call, since a reference is
  // returned.
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

Result<nlohmann::json> Request::jsonObject() const {
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return nlohmann::json::object();
  // The last argument turns parse exceptions off; a syntax error shows up as a discarded value
  // instead.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return ApiError::badRequest("common.request_invalid", "The body is not valid JSON.");
  if (!parsed.is_object()) return ApiError::badRequest("common.request_invalid", "The body must be a JSON object.");
  return parsed;
}

Response Response::json(const nlohmann::json& value, int status) {
  Response r;
  r.status = status;
  // Invalid UTF-8 from stored text must not turn a good answer into a crash.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::noContent() {
  Response r;
  r.status = 204;
  // A 204 has no body, so the default JSON content type must go.
  r.contentType.clear();
  return r;
}

Response Response::error(const ApiError& e) {
  // Metadata of another type is replaced by {}, so clients find an object there in either case.
  nlohmann::json body{{"code", e.code}, {"message", e.message},
                      {"metadata", e.metadata.is_object() ? e.metadata : nlohmann::json::object()}};
  return json(body, e.status);
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') {
      out.push_back(t[i]);
      continue;
    }
    // Two digits must follow: a final %4 is refused, while %41 gives 4 * 16 + 1 = 65, the letter
    // A.
    if (i + 2 >= t.size()) return std::nullopt;
    const int hi = hexValue(t[i + 1]), lo = hexValue(t[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string percentEncode(std::string_view t) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters, so é becomes %C3%A9.
  for (unsigned char c : t) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return out;
}

std::map<std::string, std::string> parseQuery(std::string_view q) {
  std::map<std::string, std::string> out;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const auto pair = q.substr(0, amp);
    // Without the npos case, amp + 1 would wrap to 0 and the loop would take the last pair
    // forever.
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // The split is at the first '=', so a=1=2 has the value 1=2, and a bare a has an empty value.
    std::string rawName(pair.substr(0, eq)), rawValue(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    // This runs before decoding, so an encoded %2B stays a plus sign.
    for (auto& ch : rawValue)
      if (ch == '+') ch = ' ';
    auto name = percentDecode(rawName);
    auto value = percentDecode(rawValue);
    // emplace leaves an existing name alone, which is how the first of repeated names wins.
    if (name && value) out.emplace(std::move(*name), std::move(*value));
  }
  return out;
}

}  // namespace vesmoro::http
