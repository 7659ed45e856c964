/*
 * Reads a typed slash command in steps: the command word is checked first, then the remaining text
 * is taken as a member, a number or dice. The functions keep no state, and those that consume the
 * front of the text return the rest trimmed, ready for the next step. Bad input comes back as an
 * empty optional or a problem value.
 */
#include "admin/command_text.h"

#include <cctype>

#include "http/json_fields.h"

namespace vesmoro::admin {
namespace {

// Works byte by byte and so keeps the length, which takeMember needs when it cuts the original
// text by the length of a lowered name. The cast matters because tolower is undefined for negative
// values.
std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

}  // namespace

std::pair<std::string, std::string> takeWord(const std::string& text) {
  auto t = http::trimmed(text);
  std::size_t end = 0;
  while (end < t.size() && !isBlank(t[end])) ++end;
  return {t.substr(0, end), http::trimmed(t.substr(end))};
}

Invocation parseInvocation(const std::string& rawInput, const std::string& commandName) {
  auto t = http::trimmed(rawInput);
  // A lone slash has no name to compare. takeWord trims first, so blanks between the slash and the
  // name are tolerated.
  if (t.size() < 2 || t[0] != '/') return {InvocationProblem::Format, ""};
  auto [word, rest] = takeWord(t.substr(1));
  if (lower(word) != lower(commandName)) return {InvocationProblem::NameMismatch, ""};
  return {InvocationProblem::None, rest};
}

std::optional<std::pair<std::string, std::string>> takeMember(const std::string& text,
                                                              const std::vector<MemberNames>& members) {
  auto t = http::trimmed(text);
  // Text starting with <@& is not a member mention and goes on to the name search. A mention with
  // an unknown id ends here and is not tried as a name.
  if (t.rfind("<@", 0) == 0 && t.rfind("<@&", 0) != 0) {
    auto close = t.find('>');
    if (close == std::string::npos) return std::nullopt;
    // The second argument is a length: in "<@u1> hi" close is 4, so two characters from position 2
    // give u1.
    auto id = t.substr(2, close - 2);
    for (const auto& m : members)
      if (m.userId == id) return std::make_pair(id, http::trimmed(t.substr(close + 1)));
    return std::nullopt;
  }
  if (!t.empty() && t[0] == '@') t = t.substr(1);
  const auto lowered = lower(t);
  std::optional<std::pair<std::string, std::string>> best;
  std::size_t bestLength = 0;
  for (const auto& m : members)
    for (const auto& name : m.names) {
      auto n = lower(name);
      // Names no longer than the best so far are skipped, so "Ann Lee" beats "Ann" in either
      // order, and the first of two equally long matches wins.
      if (n.empty() || n.size() <= bestLength || lowered.compare(0, n.size(), n) != 0) continue;
      // Without this, the text "Anna" would match a member called "Ann".
      if (lowered.size() > n.size() && !isBlank(lowered[n.size()])) continue;
      best = std::make_pair(m.userId, http::trimmed(t.substr(n.size())));
      bestLength = n.size();
    }
  return best;
}

std::optional<long long> parseWhole(const std::string& text, long long min, long long max) {
  // Twelve digits stay far below the limit of long long, so the loop cannot overflow. A minus sign
  // fails the digit test.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long v = 0;
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::optional<Dice> parseDice(const std::string& text) {
  auto t = lower(http::trimmed(text));
  if (t.empty()) return Dice{};
  auto d = t.find('d');
  if (d == std::string::npos) return std::nullopt;
  Dice dice;
  // With nothing before the d the default count of one stays, so d20 is one die. 2d6+1 is refused,
  // because parseWhole wants digits to the end.
  if (d > 0) {
    auto count = parseWhole(t.substr(0, d), 1, 20);
    if (!count) return std::nullopt;
    dice.count = static_cast<int>(*count);
  }
  auto sides = parseWhole(t.substr(d + 1), 2, 1000);
  if (!sides) return std::nullopt;
  dice.sides = static_cast<int>(*sides);
  return dice;
}

}  // namespace vesmoro::admin
