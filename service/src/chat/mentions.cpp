/*
 * Finds mentions in message text in two stages. scanMentions reads the syntax alone and collects
 * user ids, role ids and the two broadcast flags; resolveMentions then keeps what the given scope
 * permits. The first stage therefore needs no database or rights, and its result must not be used
 * for notifying before it has passed through the second.
 */
#include "chat/mentions.h"

#include <cctype>

namespace vesmoro::chat {
namespace {

bool isWordChar(char c) {
  // The cast matters: UTF-8 bytes can be negative as plain char, which isalnum does not accept.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A broadcast word counts only as a word of its own: "a@here", "@@here" and
// "@herefore" are plain text.
bool broadcastAt(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  if (!equalsIgnoreCase(text.substr(at, word.size()), word)) return false;
  if (at > 0 && (isWordChar(text[at - 1]) || text[at - 1] == '@')) return false;
  size_t end = at + word.size();
  return end == text.size() || !isWordChar(text[end]);
}

}  // namespace

bool isUuidText(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

// Accepts <@id> for a user and <@&id> for a role. A token whose id is not UUID-shaped is not
// skipped, so in "<@everyone>" the scan moves on to the '@' and still sets everyone.
MentionTokens scanMentions(std::string_view content) {
  MentionTokens out;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '<' && i + 1 < content.size() && content[i + 1] == '@') {
      bool role = i + 2 < content.size() && content[i + 2] == '&';
      size_t start = i + (role ? 3 : 2);
      size_t close = content.find('>', start);
      if (close != std::string_view::npos && isUuidText(content.substr(start, close - start))) {
        std::string id(content.substr(start, close - start));
        (role ? out.roleIds : out.userIds).insert(std::move(id));
        // Jumps to the '>', and the loop's increment then steps past it.
        i = close;
        continue;
      }
    }
    if (content[i] == '@') {
      if (broadcastAt(content, i, "@everyone")) out.everyone = true;
      else if (broadcastAt(content, i, "@here")) out.here = true;
    }
  }
  return out;
}

// An unset callback drops all ids of its kind, and one right governs both @everyone and @here.
MentionTokens resolveMentions(const MentionTokens& tokens, const MentionScope& scope) {
  MentionTokens out;
  for (const auto& id : tokens.userIds)
    if (scope.isMember && scope.isMember(id)) out.userIds.insert(id);
  for (const auto& id : tokens.roleIds)
    if (scope.mayMentionRole && scope.mayMentionRole(id)) out.roleIds.insert(id);
  out.everyone = tokens.everyone && scope.mayMentionEveryone;
  out.here = tokens.here && scope.mayMentionEveryone;
  return out;
}

}  // namespace vesmoro::chat
