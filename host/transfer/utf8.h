#pragma once
#include <string>
#include <string_view>

// Small UTF-8 codec for the pure text rules (file names, URLs); invalid bytes
// decode to U+FFFD so a bad name never throws.
namespace vesmoro::transfer::utf8 {

std::u32string decode(std::string_view bytes);
std::string encode(std::u32string_view text);

}  // namespace vesmoro::transfer::utf8
