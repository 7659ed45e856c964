#pragma once
// Our own object storage: upload sessions answered in the presigned-POST
// shape, the signed multipart upload, and reading files back. Attachments
// are read through expiring signed addresses; icons, backgrounds, avatars
// and emoji are public and have stable addresses.
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "http/message.h"
#include "store/db.h"

namespace vesmoro::storage {

enum class UploadKind { Attachment, ServerIcon, ServerBackground, Avatar, Emoji };

/// Largest file the storage takes (25 MiB).
constexpr std::int64_t kMaxUploadBytes = 25 * 1024 * 1024;

struct UploadSessionRequest {
  UploadKind kind;
  std::string ownerUserId;
  std::optional<std::string> targetId;  // server id for icons, backgrounds and emoji; channel for attachments
  std::string fileName;
  std::string contentType;
  std::int64_t size = 0;
  /// When set, every validation failure is answered with this code (the
  /// caller's own catalogue code, e.g. messages.attachment_upload_invalid).
  std::optional<std::string> errorCode;
};

struct StoredObject {
  std::string key;
  UploadKind kind;
  std::string ownerUserId;
  std::optional<std::string> targetId;
  std::string fileName;
  std::string contentType;
  std::int64_t sizeBytes = 0;
  std::string uploadedAt;
};

std::string kindName(UploadKind kind);  // attachments, icons, backgrounds, avatars, emojis
std::optional<UploadKind> kindFromName(const std::string& name);

class ObjectStore {
 public:
  ObjectStore(store::Db& db, std::filesystem::path root, std::string signingKey, std::string publicOrigin);

  /// {uploadUrl, fields, objectKey, publicUrl}; fields in the order to send.
  Result<nlohmann::json> createUploadSession(const UploadSessionRequest& request);

  /// The uploaded object named by a client's objectKey, checked to be of the
  /// kind, uploaded by `ownerUserId` and (when given) for `targetId`. Any
  /// mismatch is a 400 with `errorCode`.
  Result<StoredObject> uploadedObject(const std::string& key, UploadKind kind, const std::string& ownerUserId,
                                      const std::optional<std::string>& targetId, const std::string& errorCode);
  std::optional<StoredObject> find(const std::string& key);
  /// Deletes the object and its file (replaced icons, deleted messages).
  void remove(const std::string& key);
  /// Uploads nothing names are kept this long after their upload window
  /// closes, then removed; attaching one later is refused.
  void setAbandonedAfter(std::chrono::seconds keep) { abandonedAfter_ = keep; }
  /// Removes uploads that no message, profile, server or emoji names and
  /// whose keeping time is over; returns how many went.
  int removeAbandoned();

  /// Stable address for public kinds; for attachments an access URL valid an hour.
  std::string publicUrl(const std::string& key) const;
  /// A signed address that stops working after `ttl`.
  std::string accessUrl(const std::string& key, std::chrono::seconds ttl) const;

  /// POST /storage/upload: the multipart form with the session's fields, then `file`.
  http::HandlerResult receiveUpload(const http::Request& request);
  /// GET /storage/objects/{kind}/{id}.
  http::HandlerResult serve(const http::Request& request);

  /// The upload signature over a policy text (exposed for tests).
  std::string signPolicy(const std::string& policy) const;
  std::string signAccess(const std::string& key, std::int64_t expires) const;

 private:
  std::filesystem::path fileFor(const std::string& key) const;
  /// Uploads whose window ended before this (in ms) are past their keeping time.
  std::int64_t abandonedBeforeMs(std::int64_t nowMs) const;

  store::Db& db_;
  std::filesystem::path root_;
  std::string key_;
  std::string origin_;
  std::chrono::seconds abandonedAfter_{86400};
  std::atomic<std::int64_t> lastSweepMs_{0};
};

}  // namespace vesmoro::storage
