#pragma once
// Typed reads of request body fields. A missing or mistyped field is a 400
// with the caller's code, so handlers never guess about client input.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"

namespace vesmoro::http {

/// A required string; trims it when asked. Empty after trimming counts as missing.
Result<std::string> requireString(const nlohmann::json& body, const char* key, const std::string& code,
                                  bool trim = true);
/// An optional string: absent or null gives nullopt; other types are refused.
Result<std::optional<std::string>> optionalString(const nlohmann::json& body, const char* key,
                                                  const std::string& code, bool trim = true);
Result<std::int64_t> requireInt(const nlohmann::json& body, const char* key, const std::string& code);
Result<std::optional<std::int64_t>> optionalInt(const nlohmann::json& body, const char* key, const std::string& code);
Result<std::optional<bool>> optionalBool(const nlohmann::json& body, const char* key, const std::string& code);
/// A list of strings (absent or null gives an empty list).
Result<std::vector<std::string>> stringList(const nlohmann::json& body, const char* key, const std::string& code);

std::string trimmed(const std::string& text);
/// Number of Unicode code points in UTF-8 text (for length limits users see).
std::size_t utf8Length(const std::string& text);

}  // namespace vesmoro::http
