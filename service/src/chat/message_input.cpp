/*
 * Turns the parts of a request body into checked values, each reader returning the first problem
 * it meets as an error. An absent content, preview or attachment list is not an error and gives an
 * empty result, while a reaction must name a target. The readers work on JSON alone and can be
 * called in any order. Only checkEmojiUsable asks the database, and it takes the target that
 * reactionTarget produced.
 */
#include "chat/message_input.h"

#include <set>

#include "chat/errors.h"
#include "chat/mentions.h"
#include "chat/text_rules.h"
#include "http/json_fields.h"

namespace vesmoro::chat {

using nlohmann::json;

// A missing content reads as empty text, so the check for required covers both cases. When
// required is false, the caller has to decide whether an empty message makes sense.
Result<std::string> messageContent(const json& body, bool required) {
  VES_TRY(auto raw, http::optionalString(body, "content", "messages.content_invalid"));
  std::string content = raw ? *raw : "";
  if (charCount(content) > kMessageMax || hasControlChars(content, true))
    return ApiError::badRequest("messages.content_invalid", "A message can hold at most 4000 characters.");
  if (required && content.empty()) return ApiError::badRequest("messages.content_required", "The message is empty.");
  return content;
}

Result<std::optional<std::string>> linkPreviewInput(const json& body) {
  auto suppress = body.find("suppressLinkPreview");
  if (suppress != body.end() && !suppress->is_null() && !suppress->is_boolean())
    return errors::messagesInvalid("suppressLinkPreview must be true or false.");
  // Suppression wins over a preview in the same body, which is then not even validated. The result
  // is a success holding no value, not an error.
  if (suppress != body.end() && suppress->is_boolean() && suppress->get<bool>()) return std::optional<std::string>();
  auto it = body.find("linkPreview");
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_object()) return errors::messagesInvalid("linkPreview must be an object.");
  // A prefix test, not a full URL parse: the scheme must be in lower case, the length is counted
  // in bytes, and spaces, tabs and line breaks are refused.
  auto isWebUrl = [](const std::string& s) {
    return s.size() <= 2048 && (s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0) &&
           s.find_first_of(" \t\r\n") == std::string::npos;
  };
  VES_TRY(auto url, http::requireString(*it, "url", "messages.request_invalid"));
  if (!isWebUrl(url)) return errors::messagesInvalid("The preview must be of an http or https address.");
  // Built from nothing rather than copied from the request, so unknown keys sent by a client never
  // reach the stored text.
  json clean{{"url", url}};
  for (const char* key : {"title", "description", "siteName", "imageUrl"}) {
    VES_TRY(auto v, http::optionalString(*it, key, "messages.request_invalid"));
    if (v && std::string(key) == "imageUrl" && !isWebUrl(*v))
      return errors::messagesInvalid("The preview image must be an http or https address.");
    if (v && charCount(*v) > 1000) v = v->substr(0, 1000);
    // Each of these keys is written even when absent or empty, then as null, so readers of the
    // stored preview find the same fields each time.
    clean[key] = v && !v->empty() ? json(*v) : json(nullptr);
  }
  return std::optional<std::string>(clean.dump());
}

Result<std::vector<AttachmentInput>> attachmentList(const json& body) {
  std::vector<AttachmentInput> out;
  auto it = body.find("attachments");
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array()) return errors::messagesInvalid("attachments must be a list.");
  // Checked before the loop, so an oversized list is refused without looking at its entries.
  if (it->size() > kMaxAttachments)
    return ApiError::badRequest("messages.attachment_limit_exceeded", "At most 5 files per message.");
  std::set<std::string> keys;
  for (const auto& a : *it) {
    if (!a.is_object()) return errors::messagesInvalid("Each attachment must be an object.");
    VES_TRY(auto key, http::requireString(a, "objectKey", "messages.attachment_upload_invalid"));
    auto name = a.find("fileName");
    if (name == a.end() || !name->is_string()) return ApiError::badRequest("messages.attachment_file_name_invalid", "Each file needs a name.");
    // A slash or backslash is refused after cleaning, so the stored name cannot contain a path.
    auto clean = cleanName(name->get<std::string>(), 255);
    if (!clean || clean->find_first_of("/\\") != std::string::npos)
      return ApiError::badRequest("messages.attachment_file_name_invalid", "The file name is not valid.");
    // insert reports false for a key already seen. The set only detects repeats; the list itself
    // keeps the order of the request.
    if (!keys.insert(key).second)
      return ApiError::badRequest("messages.attachment_duplicate", "The same file is attached twice.");
    out.push_back({key, *clean});
  }
  return out;
}

// A reaction target: unicodeEmoji, or customEmojiId (a custom emoji's id;
// whether the reactor may use it is checkEmojiUsable's question).
Result<ReactionTarget> reactionTarget(const json& source) {
  // A unicodeEmoji string takes precedence when both fields are given, and an invalid one is an
  // error rather than a reason to try customEmojiId.
  auto uni = source.find("unicodeEmoji");
  auto custom = source.find("customEmojiId");
  if (uni != source.end() && uni->is_string()) {
    auto emoji = uni->get<std::string>();
    if (!isUnicodeEmoji(emoji)) return errors::messagesInvalid("That is not an emoji.");
    return ReactionTarget{"unicode", emoji};
  }
  if (custom != source.end() && !custom->is_null()) {
    // Checks only the form of the id; whether the emoji exists shows in checkEmojiUsable.
    if (!custom->is_string() || !isUuidText(custom->get<std::string>()))
      return errors::messagesInvalid("That is not a custom emoji.");
    return ReactionTarget{"custom", custom->get<std::string>()};
  }
  return errors::messagesInvalid("Give unicodeEmoji or customEmojiId.");
}

Status checkEmojiUsable(store::Connection& c, const ReactionTarget& target, const std::string& userId) {
  // Standard emoji need no lookup. For a custom one, the join finds a row only if the emoji exists
  // and the user belongs to its server, so both failures get the same answer.
  if (target.kind != "custom") return {};
  // A server's emoji serve its members anywhere they react.
  if (c.query("SELECT 1 FROM custom_emojis e JOIN server_members m ON m.server_id = e.server_id "
              "WHERE e.id = ? AND m.user_id = ?",
              target.key, userId)
          .step())
    return {};
  return errors::messagesInvalid("That custom emoji is not available to you.");
}

}  // namespace vesmoro::chat
