#pragma once
// Reading the parts of a message from a request body: text, link preview,
// attachment list and reaction target. Channel and conversation messages
// follow the same rules, so both read them here.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "store/db.h"

namespace vesmoro::chat {

constexpr int kMaxAttachments = 5;

/// `content`, trimmed, at most 4000 characters; `required` refuses empty text.
Result<std::string> messageContent(const nlohmann::json& body, bool required);

/// The preview as the author's client resolved it (JSON text to store), or
/// none when absent or suppressed. Limited to the record's fields and to http(s)
/// addresses so it can never carry a script URL.
Result<std::optional<std::string>> linkPreviewInput(const nlohmann::json& body);

struct AttachmentInput {
  std::string objectKey;
  std::string fileName;
};
/// `attachments`: at most five distinct uploads with clean file names.
Result<std::vector<AttachmentInput>> attachmentList(const nlohmann::json& body);

/// A reaction target: `unicodeEmoji`, or `customEmojiId`.
struct ReactionTarget {
  std::string kind;  // unicode or custom
  std::string key;
};
Result<ReactionTarget> reactionTarget(const nlohmann::json& source);
/// A custom emoji serves the members of its server; a standard one everybody.
Status checkEmojiUsable(store::Connection& c, const ReactionTarget& target, const std::string& userId);

}  // namespace vesmoro::chat
