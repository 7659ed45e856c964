/*
 * Keeps uploaded files on disk under one root, each described by a row in the objects table. An
 * upload starts in createUploadSession, which inserts the row and hands out a signed policy;
 * receiveUpload checks that policy, writes the file and then sets uploaded_at. Callers confirm the
 * result with uploadedObject before attaching it, and serve delivers it, asking for a signed
 * address when it is an attachment. Each new session first gives removeAbandoned a chance to sweep
 * out old uploads that no listed column names.
 */
#include "storage/object_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "storage/multipart.h"

namespace vesmoro::storage {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// createUploadSession adds this to the creation time and abandonedBeforeMs takes it into account
// again, so both must use the same value.
constexpr int kSessionTtlSeconds = 15 * 60;
constexpr int kDefaultAccessSeconds = 3600;

// Decides whether publicUrl leaves out the signature, whether serve asks for one, and how long
// browsers may cache the answer.
bool isPublic(UploadKind k) { return k != UploadKind::Attachment; }

bool isImageOnly(UploadKind k) { return k != UploadKind::Attachment; }

/// type/subtype with token characters only; parameters are dropped.
std::optional<std::string> normaliseContentType(const std::string& value) {
  // "Image/PNG; q=1" becomes "image/png".
  auto base = http::trimmed(value.substr(0, value.find(';')));
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto slash = base.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == base.size() || base.size() > 127) return std::nullopt;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const char c = base[i];
    // Only the first slash is skipped; a second one is not in the allowed set, so "a/b/c" is
    // refused.
    if (i == slash) continue;
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$&-^_.+").find(c) != std::string_view::npos))
      return std::nullopt;
  }
  return base;
}

/// The last path component, without control characters; empty when nothing is left.
std::string cleanFileName(const std::string& name) {
  // Cuts at either kind of separator, so "C:\docs\a.txt" gives "a.txt" and "docs/" gives an empty
  // name.
  auto base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  std::string out;
  // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, pass the lower limit and
  // stay in the name.
  for (unsigned char c : base)
    if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  out = http::trimmed(out);
  if (out == "." || out == "..") return {};
  return out;
}

// Compares exact lower-case text without parameters, the form normaliseContentType produces before
// a type is stored.
bool isInlineType(const std::string& type) {
  // Active content (HTML, SVG, scripts) is never shown inline from our origin.
  return (type.rfind("image/", 0) == 0 && type != "image/svg+xml") || type.rfind("audio/", 0) == 0 ||
         type.rfind("video/", 0) == 0 || type == "application/pdf" || type == "text/plain";
}

// Reads columns by position, so the order must match kObjectColumns. An unknown kind becomes an
// attachment, and an empty uploadedAt means that no file has arrived yet.
StoredObject readObject(const store::Statement& st) {
  StoredObject o;
  o.key = st.text(0);
  o.kind = kindFromName(st.text(1)).value_or(UploadKind::Attachment);
  o.ownerUserId = st.text(2);
  o.targetId = st.optText(3);
  o.fileName = st.text(4);
  o.contentType = st.text(5);
  o.sizeBytes = st.optInteger(6).value_or(0);
  o.uploadedAt = st.optText(7).value_or("");
  return o;
}
constexpr const char* kObjectColumns =
    "key, kind, owner_user_id, target_id, file_name, content_type, size_bytes, uploaded_at";
}  // namespace

// These names are the first part of every key, and with it the directory on disk, the stored kind
// and part of the address. Changing one would cut existing objects off from their rows and files.
std::string kindName(UploadKind k) {
  switch (k) {
    case UploadKind::Attachment: return "attachments";
    case UploadKind::ServerIcon: return "icons";
    case UploadKind::ServerBackground: return "backgrounds";
    case UploadKind::Avatar: return "avatars";
    case UploadKind::Emoji: return "emojis";
  }
  return "attachments";
}

// The list must name every kind: one left out here would still get keys from kindName, but serve
// would answer not found for them.
std::optional<UploadKind> kindFromName(const std::string& n) {
  for (auto k : {UploadKind::Attachment, UploadKind::ServerIcon, UploadKind::ServerBackground, UploadKind::Avatar,
                 UploadKind::Emoji})
    if (kindName(k) == n) return k;
  return std::nullopt;
}

ObjectStore::ObjectStore(store::Db& db, fs::path root, std::string signingKey, std::string publicOrigin)
    : db_(db), root_(std::move(root)), key_(std::move(signingKey)), origin_(std::move(publicOrigin)) {
  fs::create_directories(root_);
}

// The "upload" and "get" prefixes keep the two uses of the one signing key apart, so a signature
// made for one does not fit the other.
std::string ObjectStore::signPolicy(const std::string& policy) const {
  return crypto::toHex(crypto::hmacSha256(key_, "upload\n" + policy));
}

// The expiry is part of the signed text, so altering it in the address makes the signature fail.
std::string ObjectStore::signAccess(const std::string& key, std::int64_t expires) const {
  return crypto::toHex(crypto::hmacSha256(key_, "get\n" + key + "\n" + std::to_string(expires)));
}

// The key contains a slash, so each kind gets its own directory below the root.
fs::path ObjectStore::fileFor(const std::string& key) const { return root_ / key; }

namespace {
/// Every column that names an object. An upload is in use while any of them
/// names it; a new place that keeps object keys must be listed here.
constexpr std::pair<const char*, const char*> kReferences[] = {
    {"message_attachments", "object_key"}, {"conversation_message_attachments", "object_key"},
    {"custom_emojis", "object_key"},       {"users", "avatar_key"},
    {"users", "banner_key"},               {"servers", "icon_key"},
    {"servers", "background_key"},
};
// Bounds the work of one sweep; anything beyond it waits for a later one.
constexpr int kSweepBatch = 200;

// Adds one NOT EXISTS per entry of kReferences, so a single reference anywhere keeps the object.
// The one placeholder takes the cutoff from abandonedBeforeMs.
std::string unreferencedSql() {
  std::string sql = "SELECT key FROM objects o WHERE upload_expires_at_ms < ?";
  for (const auto& [table, column] : kReferences)
    sql += std::string(" AND NOT EXISTS (SELECT 1 FROM ") + table + " WHERE " + column + " = o.key)";
  return sql + " ORDER BY upload_expires_at_ms LIMIT " + std::to_string(kSweepBatch);
}
}  // namespace

// The keeping time counts from the session's creation, which is its upload
// window's end less the window.
std::int64_t ObjectStore::abandonedBeforeMs(std::int64_t nowMs) const {
  // With a keeping time of one day, the cutoff is now - 86400000 + 900000. A row's expiry is its
  // creation plus 900000, so it falls below the cutoff once it was created more than a day ago.
  return nowMs - std::int64_t(abandonedAfter_.count()) * 1000 + std::int64_t(kSessionTtlSeconds) * 1000;
}

int ObjectStore::removeAbandoned() {
  const auto now = clock::nowMs();
  // At most one sweep a minute (sooner when the keeping time is shorter, in tests).
  const auto every = std::min<std::int64_t>(60000, abandonedAfter_.count() * 1000);
  auto last = lastSweepMs_.load();
  // When several threads get here together, the exchange succeeds for one of them; the others see
  // a changed value and leave without sweeping.
  if (now - last < every || !lastSweepMs_.compare_exchange_strong(last, now)) return 0;
  std::vector<std::string> keys;
  {
    // One hold of the connection: nothing can name an object between the
    // look and the delete.
    auto c = db_.connect();
    {
      // The inner block ends the select before the deletes run on the same connection.
      auto st = c.query(unreferencedSql(), abandonedBeforeMs(now));
      while (st.step()) keys.push_back(st.text(0));
    }
    for (const auto& key : keys) c.run("DELETE FROM objects WHERE key = ?", key);
  }
  // Files go after their rows, once the connection has been let go. Errors are ignored because
  // many abandoned sessions never received a file; a leftover .part file is cleared too.
  for (const auto& key : keys) {
    std::error_code ec;
    fs::remove(fileFor(key), ec);
    fs::remove(fileFor(key).string() + ".part", ec);
  }
  return static_cast<int>(keys.size());
}

Result<json> ObjectStore::createUploadSession(const UploadSessionRequest& r) {
  removeAbandoned();
  // A caller's own errorCode replaces the code of every refusal made here, while the message
  // stays.
  auto refuse = [&](const char* code, std::string message) {
    return ApiError::badRequest(r.errorCode.value_or(code), std::move(message));
  };
  const auto fileName = cleanFileName(r.fileName);
  if (fileName.empty() || fileName.size() > 255) return refuse("storage.file_name_invalid", "The file name is not valid.");
  auto contentType = normaliseContentType(r.contentType);
  if (!contentType) return refuse("storage.content_type_invalid", "The content type is not valid.");
  if (isImageOnly(r.kind) && contentType->rfind("image/", 0) != 0)
    return refuse("storage.content_type_invalid", "Only images can be uploaded here.");
  if (r.size < 1 || r.size > kMaxUploadBytes) {
    auto e = refuse("storage.size_invalid", "Files must be between 1 byte and 25 MB.");
    e.with("maxBytes", kMaxUploadBytes);
    return e;
  }
  // The key is made here and never taken from the client, whose file name is kept only as a
  // column.
  const auto key = kindName(r.kind) + "/" + crypto::newUuid();
  const auto now = clock::nowMs();
  // Counted in seconds for the policy; the table column holds the same moment in milliseconds.
  const auto expires = now / 1000 + kSessionTtlSeconds;
  {
    auto c = db_.connect();
    c.run("INSERT INTO objects (key, kind, owner_user_id, target_id, file_name, content_type, declared_size, created_at, "
          "upload_expires_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          key, kindName(r.kind), r.ownerUserId, r.targetId, fileName, *contentType, r.size, clock::iso(now),
          expires * 1000);
  }
  const json policyJson{{"key", key}, {"contentType", *contentType}, {"maxBytes", kMaxUploadBytes}, {"expires", expires}};
  // The signature covers this encoded text rather than the JSON, so receiveUpload can check it
  // exactly as received, before decoding anything.
  const auto policy = crypto::base64Encode(policyJson.dump());
  // The answer is a plain (key-sorted) object, so the field order clients see
  // is Content-Type, key, policy, signature; the upload accepts any order.
  json fields{{"Content-Type", *contentType},
              {"key", key},
              {"policy", policy},
              {"x-vesmoro-signature", signPolicy(policy)}};
  return json{{"uploadUrl", origin_ + "/storage/upload"}, {"fields", fields}, {"objectKey", key},
              {"publicUrl", publicUrl(key)}};
}

// A key of unknown kind gets a signed address too, just like an attachment.
std::string ObjectStore::publicUrl(const std::string& key) const {
  const auto slash = key.find('/');
  const auto kind = kindFromName(key.substr(0, slash));
  if (kind && isPublic(*kind)) return origin_ + "/storage/objects/" + key;
  return accessUrl(key, std::chrono::seconds(kDefaultAccessSeconds));
}

std::string ObjectStore::accessUrl(const std::string& key, std::chrono::seconds ttl) const {
  const auto expires = clock::nowSeconds() + ttl.count();
  return origin_ + "/storage/objects/" + key + "?expires=" + std::to_string(expires) +
         "&signature=" + signAccess(key, expires);
}

std::optional<StoredObject> ObjectStore::find(const std::string& key) {
  auto c = db_.connect();
  auto st = c.query(std::string("SELECT ") + kObjectColumns + " FROM objects WHERE key = ?", key);
  if (!st.step()) return std::nullopt;
  return readObject(st);
}

// A missing object, a wrong kind, another owner and a different target all give the same answer
// under the caller's code. The target is compared only when one is given.
Result<StoredObject> ObjectStore::uploadedObject(const std::string& key, UploadKind kind, const std::string& owner,
                                                 const std::optional<std::string>& target, const std::string& code) {
  auto o = find(key);
  if (!o || o->kind != kind || o->ownerUserId != owner || (target && o->targetId != target))
    return ApiError::badRequest(code, "The uploaded file was not found.");
  if (o->uploadedAt.empty()) return ApiError::badRequest(code, "The file has not been uploaded yet.");
  {
    // An upload past its keeping time may be swept at any moment, so it is
    // not attached any more.
    auto c = db_.connect();
    auto st = c.query("SELECT upload_expires_at_ms FROM objects WHERE key = ?", key);
    // Uses the same cutoff as the sweep. A row that vanished since find above is reported as
    // expired as well.
    if (!st.step() || st.integer(0) < abandonedBeforeMs(clock::nowMs()))
      return ApiError::badRequest(code, "The upload has expired; upload the file again.");
  }
  return *o;
}

// The row goes first, so serve stops finding the object before its file disappears. A file that
// was never written is no error.
void ObjectStore::remove(const std::string& key) {
  {
    auto c = db_.connect();
    c.run("DELETE FROM objects WHERE key = ?", key);
  }
  std::error_code ec;
  fs::remove(fileFor(key), ec);
}

namespace {
ApiError badUpload(std::string message) { return ApiError::badRequest("storage.upload_invalid", std::move(message)); }

// Writes beside the target and renames at the end, so a reader finds either no file under the
// final name or a complete one. The .part file sits in the same directory because a rename cannot
// cross file systems.
bool writeFileDurably(const fs::path& file, std::string_view data) {
  fs::create_directories(file.parent_path());
  const auto tmp = file.string() + ".part";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::write(fd, data.data() + done, data.size() - done);
    // write may take only part of the data, hence the loop; a result of zero counts as failure,
    // since otherwise the loop might never end.
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the final name does not appear ahead of the contents after a
  // crash.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}
}  // namespace

// The checks run from the form to the signature, then the policy's contents, and only then the
// database, so an unsigned request costs no query.
http::HandlerResult ObjectStore::receiveUpload(const http::Request& request) {
  const auto boundary = multipartBoundary(request.header("content-type"));
  if (!boundary) return badUpload("Uploads are multipart/form-data.");
  auto parts = parseMultipart(request.body, *boundary);
  if (!parts || parts->empty()) return badUpload("The upload form is malformed.");
  const auto& file = parts->back();
  if (file.name != "file" || !file.fileName) return badUpload("The last part of the form must be the file.");
  std::map<std::string, std::string> fields;
  // Copies every part but the last, the file. emplace keeps the first value when a field name
  // occurs twice.
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) fields.emplace((*parts)[i].name, std::string((*parts)[i].data));
  const auto policy = fields["policy"];
  const auto signature = fields["x-vesmoro-signature"];
  if (policy.empty() || signature.empty() || !crypto::constantTimeEqual(signature, signPolicy(policy)))
    return ApiError::forbidden("storage.signature_invalid", "The upload signature is not valid.");
  const auto decoded = crypto::base64Decode(policy);
  // Parsing without exceptions gives a discarded value on bad JSON, and failed base64 gives null;
  // neither is an object, so both end in the refusal below.
  const auto p = decoded ? json::parse(*decoded, nullptr, false) : json();
  if (!p.is_object() || !p.value("key", json()).is_string() || !p.value("expires", json()).is_number_integer())
    return ApiError::forbidden("storage.signature_invalid", "The upload policy is not valid.");
  if (p["expires"].get<std::int64_t>() <= clock::nowSeconds())
    return ApiError::forbidden("storage.signature_expired", "The upload session has expired.");
  const auto key = p["key"].get<std::string>();
  // A form without a key field reads as an empty string here and is refused too.
  if (fields["key"] != key) return ApiError::forbidden("storage.signature_invalid", "The key does not match the policy.");
  // The smaller limit counts, so a policy can lower the maximum but not raise it.
  if (static_cast<std::int64_t>(file.data.size()) > std::min(p.value("maxBytes", kMaxUploadBytes), kMaxUploadBytes))
    return ApiError::tooLarge("storage.file_too_large", "Files are limited to 25 MB.").with("maxBytes", kMaxUploadBytes);
  if (file.data.empty()) return badUpload("The file is empty.");

  auto object = find(key);
  if (!object) return ApiError::notFound("storage.session_not_found", "The upload session does not exist.");
  if (!object->uploadedAt.empty())
    return ApiError::conflict("storage.already_uploaded", "This upload session has already received its file.");
  // A failed write throws before uploaded_at is set, so the session can still take the file until
  // its policy expires.
  if (!writeFileDurably(fileFor(key), file.data)) throw std::runtime_error("cannot store " + key);
  auto c = db_.connect();
  // Set only once the file is in place; until then serve and uploadedObject treat the object as
  // not uploaded.
  c.run("UPDATE objects SET size_bytes = ?, uploaded_at = ? WHERE key = ? AND uploaded_at IS NULL",
        static_cast<std::int64_t>(file.data.size()), clock::nowIso(), key);
  return http::Response::noContent();
}

http::HandlerResult ObjectStore::serve(const http::Request& request) {
  const auto kind = kindFromName(request.param("kind"));
  if (!kind) return ApiError::notFound();
  // Rebuilds the key in the form createUploadSession gave it, which is also the form signAccess
  // signs.
  const auto key = request.param("kind") + "/" + request.param("id");
  if (!isPublic(*kind)) {
    const auto expires = request.queryValue("expires");
    const auto signature = request.queryValue("signature");
    // At most twelve digits and nothing else, so std::stoll below can neither throw nor overflow.
    if (!expires || !signature || expires->empty() || expires->size() > 12 ||
        expires->find_first_not_of("0123456789") != std::string::npos)
      return ApiError::forbidden("storage.access_denied", "This address needs a signature.");
    if (!crypto::constantTimeEqual(*signature, signAccess(key, std::stoll(*expires))))
      return ApiError::forbidden("storage.access_denied", "This address is not valid.");
    // Checked after the signature, so only an address that was really issued is told that it has
    // expired.
    if (std::stoll(*expires) <= clock::nowSeconds())
      return ApiError::forbidden("storage.access_expired", "This address has expired.");
  }
  auto object = find(key);
  if (!object || object->uploadedAt.empty()) return ApiError::notFound("storage.object_not_found", "No such file.");
  std::ifstream in(fileFor(key), std::ios::binary);
  if (!in) return ApiError::notFound("storage.object_not_found", "No such file.");
  std::ostringstream ss;
  // The whole file is read into memory; receiveUpload's size limit bounds how much that is.
  ss << in.rdbuf();
  http::Response r;
  r.body = ss.str();
  r.contentType = object->contentType;
  const bool inlineShown = isInlineType(object->contentType);
  // The filename* form carries the name percent-encoded as UTF-8, so letters outside ASCII and
  // quotes survive in the header.
  r.headers.emplace_back("Content-Disposition", std::string(inlineShown ? "inline" : "attachment") +
                                                    "; filename*=UTF-8''" + http::percentEncode(object->fileName));
  // Should a browser open the object as a page, this keeps scripts from running in it and lets it
  // load only images and media from our origin.
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self'; media-src 'self'; sandbox");
  // Caches may go on showing a public object for up to a day after remove has deleted it.
  r.headers.emplace_back("Cache-Control", isPublic(*kind) ? "public, max-age=86400" : "private, max-age=3600");
  r.headers.emplace_back("Cross-Origin-Resource-Policy", "cross-origin");
  return r;
}

}  // namespace vesmoro::storage
