#pragma once
// Input rules for names, topics, codes and message text. Every limit counts
// characters (Unicode code points), not bytes.
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::chat {

/// Removes leading and trailing white space (ASCII blanks and line breaks).
std::string trimText(std::string_view s);
/// Number of code points in valid UTF-8 text.
size_t charCount(std::string_view s);
/// True when the text holds a control character other than tab and line breaks.
bool hasControlChars(std::string_view s, bool allowLineBreaks);

constexpr size_t kServerNameMax = 100;
constexpr size_t kChannelNameMax = 100;
constexpr size_t kCategoryNameMax = 100;
constexpr size_t kTopicMax = 120;
constexpr size_t kRoleNameMax = 64;
constexpr size_t kNicknameMax = 32;
constexpr size_t kMessageMax = 4000;
constexpr size_t kSearchMin = 3;

/// A trimmed single-line name of 1..max characters, or nullopt.
std::optional<std::string> cleanName(std::string_view raw, size_t max);

/// Why a vanity code is refused; None when it is acceptable.
enum class VanityProblem { None, Length, Format, Reserved };
/// Trims and lower-cases a vanity code.
std::string normaliseVanity(std::string_view raw);
/// Checks a normalised vanity code.
VanityProblem checkVanity(std::string_view code);

/// True for "#" followed by six hexadecimal digits.
bool isColorHex(std::string_view s);

/// The slowmode choices a text channel accepts, in seconds.
bool isSlowmodeValue(long long seconds);

/// A standard emoji as a reaction: short, one line, no plain ASCII words.
bool isUnicodeEmoji(std::string_view s);

/// Escapes %, _ and the escape character itself for a LIKE pattern with ESCAPE '\'.
std::string likeEscape(std::string_view s);

}  // namespace vesmoro::chat
