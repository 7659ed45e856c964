#pragma once
#include <optional>
#include <string>

namespace vesmoro::admin {

/// A custom emoji name: trimmed, 2-32 ASCII letters, digits or underscores.
std::optional<std::string> cleanEmojiName(const std::string& raw);

}  // namespace vesmoro::admin
