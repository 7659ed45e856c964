#pragma once
// Mention tokens in message content: <@user-id>, <@&role-id>, @everyone, @here.
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vesmoro::chat {

/// The tokens written in a text, before anything is checked against the server.
struct MentionTokens {
  std::set<std::string> userIds;
  std::set<std::string> roleIds;
  bool everyone = false;
  bool here = false;
};

/// True for a 36-character UUID text (8-4-4-4-12 hexadecimal digits).
bool isUuidText(std::string_view s);

/// Finds every mention token in content. Ids that are not UUIDs are plain text.
MentionTokens scanMentions(std::string_view content);

/// What the service knows about the server the message is written in.
struct MentionScope {
  std::function<bool(const std::string&)> isMember;
  /// Whether the role exists in the server and may be mentioned by the author.
  std::function<bool(const std::string&)> mayMentionRole;
  bool mayMentionEveryone = false;
};

/// Tokens that name real members and roles the author may mention; everything
/// else stays plain text and notifies nobody.
MentionTokens resolveMentions(const MentionTokens& tokens, const MentionScope& scope);

}  // namespace vesmoro::chat
