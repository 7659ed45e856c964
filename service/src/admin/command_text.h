#pragma once
// Reading what a user typed after a slash command: the command word, member
// names, numbers and dice. Pure text rules, tested without a service.
#include <optional>
#include <string>
#include <vector>

namespace vesmoro::admin {

enum class InvocationProblem { None, Format, NameMismatch };

/// "/name rest...": the problem, else the trimmed text after the command word.
struct Invocation {
  InvocationProblem problem = InvocationProblem::None;
  std::string rest;
};
Invocation parseInvocation(const std::string& rawInput, const std::string& commandName);

/// The names a member can be typed by: user name, nickname, display name.
struct MemberNames {
  std::string userId;
  std::vector<std::string> names;
};

/// The member the text starts with: a mention token "<@id>", or "@" (optional)
/// followed by one of a member's names (case-insensitive, longest match wins),
/// ending at a blank or the end. Returns the member's id and the rest of the text.
std::optional<std::pair<std::string, std::string>> takeMember(const std::string& text,
                                                              const std::vector<MemberNames>& members);

/// Dice as "NdM" (N 1-20, M 2-1000) or "dM"; empty text is one six-sided die.
struct Dice {
  int count = 1;
  int sides = 6;
};
std::optional<Dice> parseDice(const std::string& text);

/// A whole number from min to max, the whole text.
std::optional<long long> parseWhole(const std::string& text, long long min, long long max);

/// Splits off the first blank-separated word; returns {word, rest trimmed}.
std::pair<std::string, std::string> takeWord(const std::string& text);

}  // namespace vesmoro::admin
