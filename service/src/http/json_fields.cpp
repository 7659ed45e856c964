/*
 * Reads typed fields out of a parsed JSON body and turns a bad one into a 400 ApiError through one
 * shared helper. The require functions refuse an absent or null field, while the optional ones and
 * stringList take both as no value given. The outcome is a Result, so a handler can pass the error
 * on unchanged. The two text helpers also serve the chat text rules.
 */
#include "http/json_fields.h"

namespace vesmoro::http {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  // Text made of blanks alone has no first character to keep, and npos must not reach the
  // arithmetic below.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

std::size_t utf8Length(const std::string& text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so é (C3 A9) adds 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {
// The key goes into the metadata as well, so a client can tell which field failed when several
// share a code.
ApiError wrong(const std::string& code, const char* key) {
  return ApiError::badRequest(code, std::string("The field '") + key + "' is missing or has the wrong type.")
      .with("field", key);
}
}  // namespace

Result<std::string> requireString(const nlohmann::json& body, const char* key, const std::string& code, bool trim) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return wrong(code, key);
  auto value = trim ? trimmed(it->get<std::string>()) : it->get<std::string>();
  // With trim off, a string of blanks passes this test and "" is still refused.
  if (value.empty()) return wrong(code, key);
  return value;
}

Result<std::optional<std::string>> optionalString(const nlohmann::json& body, const char* key, const std::string& code,
                                                  bool trim) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return wrong(code, key);
  // An empty string stays a present value here, distinct from nullopt.
  return std::optional<std::string>(trim ? trimmed(it->get<std::string>()) : it->get<std::string>());
}

Result<std::int64_t> requireInt(const nlohmann::json& body, const char* key, const std::string& code) {
  auto it = body.find(key);
  // A number written as 5.0 is a float to the JSON library and is refused.
  if (it == body.end() || !it->is_number_integer()) return wrong(code, key);
  return it->get<std::int64_t>();
}

Result<std::optional<std::int64_t>> optionalInt(const nlohmann::json& body, const char* key, const std::string& code) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::optional<std::int64_t>();
  if (!it->is_number_integer()) return wrong(code, key);
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

Result<std::optional<bool>> optionalBool(const nlohmann::json& body, const char* key, const std::string& code) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) return wrong(code, key);
  return std::optional<bool>(it->get<bool>());
}

Result<std::vector<std::string>> stringList(const nlohmann::json& body, const char* key, const std::string& code) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array()) return wrong(code, key);
  for (const auto& v : *it) {
    // One entry of another type refuses the whole list; accepted entries are not trimmed.
    if (!v.is_string()) return wrong(code, key);
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace vesmoro::http
