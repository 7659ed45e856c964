// Custom emoji of a server: upload, create, rename, delete, and the lists a
// server's pickers and the conversation pickers read. The pictures live in
// our object storage under the public emoji kind.
#include <nlohmann/json.hpp>

#include <cctype>

#include "admin/emoji.h"
#include "admin/routes.h"
#include "chat/access.h"
#include "chat/errors.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "storage/routes.h"

namespace vesmoro::admin {
namespace {

using http::HandlerResult;
using http::Request;
using http::Response;
using nlohmann::json;

// Applied to the size announced for the upload and again to the stored object in create. The error
// messages spell it out as 512 KB and have to follow a change.
constexpr std::int64_t kMaxEmojiBytes = 512 * 1024;
constexpr int kMaxEmojiPerServer = 50;
const std::string kMediaInvalid = "moderation.server_media_invalid";

// Asked about the announced type and later about the stored object's type, since the first is only
// the client's word.
bool acceptedType(const std::string& type) {
  return type == "image/png" || type == "image/gif" || type == "image/webp";
}

ApiError nameInvalid() {
  return ApiError::badRequest("common.request_invalid",
                              "Emoji names are 2-32 letters, digits or underscores.");
}

// Reads the current row by position, so a query handed in here must select its columns in the
// order of kEmojiSelect. Whether an emoji is external depends on the list being built, so the
// caller decides.
json emojiJson(app::Services& s, store::Statement& st, bool external) {
  // columns: id, name, object_key, is_animated, server name
  return {{"id", st.text(0)},
          {"name", st.text(1)},
          {"imageUrl", s.storage.publicUrl(st.text(2))},
          {"isAnimated", st.boolean(3)},
          {"isExternal", external},
          {"sourceServerName", st.text(4)}};
}

// Ends in a blank so that callers can append a JOIN or WHERE directly.
constexpr const char* kEmojiSelect =
    "SELECT e.id, e.name, e.object_key, e.is_animated, s.name FROM custom_emojis e JOIN servers s ON s.id = e.server_id ";

// Emoji of the user's servers; `except` leaves one server out.
json emojisOfMyServers(app::Services& s, store::Connection& c, const std::string& userId, const std::string& except) {
  // The join on server_members keeps only servers the user belongs to. It comes before the WHERE,
  // so userId is bound first and except second.
  auto st = c.query(std::string(kEmojiSelect) +
                        "JOIN server_members m ON m.server_id = e.server_id AND m.user_id = ? "
                        "WHERE e.server_id <> ? ORDER BY s.name, e.name",
                    userId, except);
  json out = json::array();
  while (st.step()) out.push_back(emojiJson(s, st, true));
  return out;
}

HandlerResult serverEmojis(app::Services& s, Request& r) {
  auto c = s.db.connect();
  VES_TRY(auto m, chat::loadMembership(c, r.param("server"), r.userId()));
  // The server's own emoji come first, then those of the user's other servers marked as external.
  // Passing this server's id as the exception keeps its emoji from being listed twice.
  json out = json::array();
  auto st = c.query(std::string(kEmojiSelect) + "WHERE e.server_id = ? ORDER BY e.name", m.server.id);
  while (st.step()) out.push_back(emojiJson(s, st, false));
  for (auto& e : emojisOfMyServers(s, c, r.userId(), m.server.id)) out.push_back(std::move(e));
  return http::ok(out);
}

HandlerResult myEmojis(app::Services& s, Request& r) {
  auto c = s.db.connect();
  return http::ok(emojisOfMyServers(s, c, r.userId(), ""));
}

// First of two steps: the client announces a picture and gets an upload session, and later calls
// create with the object key. Type and size are only claims at this point, which is why create
// checks the stored object again.
HandlerResult uploadSession(app::Services& s, Request& r) {
  const auto& serverId = r.param("server");
  VES_TRY(auto request, storage::readUploadSessionBody(r, storage::UploadKind::Emoji, serverId, kMediaInvalid));
  if (!acceptedType(request.contentType))
    return ApiError::badRequest(kMediaInvalid, "Emoji must be PNG, GIF or WebP pictures.");
  if (request.size < 1 || request.size > kMaxEmojiBytes)
    return ApiError::tooLarge(kMediaInvalid, "Emoji pictures may be at most 512 KB.");
  {
    // The block gives the connection back before storage is asked for a session.
    auto c = s.db.connect();
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageCustomEmoji));
  }
  VES_TRY(auto session, s.storage.createUploadSession(request));
  return http::ok(session);
}

// Reads the row back through the shared select, so create and rename answer in the same form as
// the lists. It uses the caller's connection and therefore sees a row that its transaction has not
// committed yet.
HandlerResult answerEmoji(app::Services& s, store::Connection& c, const std::string& id) {
  auto st = c.query(std::string(kEmojiSelect) + "WHERE e.id = ?", id);
  if (!st.step()) return chat::errors::notFound("The emoji was not found.");
  return http::ok(emojiJson(s, st, false));
}

// Carries just the server id, so a client has to fetch the emoji again to see what changed. The
// callers emit it after their transaction, or a quick reload could still read the old list.
void emojisChanged(app::Services& s, const std::string& serverId) {
  s.hub.emit("server:" + serverId, "ServerUpdated", json{{"serverId", serverId}});
}

// Works from cheap to costly checks: the request fields, the permission, the stored object, and at
// last the rules that need the emoji table, which run together with the insert.
HandlerResult create(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto rawName, http::requireString(body, "name", "common.request_invalid"));
  VES_TRY(auto key, http::requireString(body, "objectKey", kMediaInvalid));
  VES_TRY(auto animated, http::optionalBool(body, "isAnimated", "common.request_invalid"));
  auto name = cleanEmojiName(rawName);
  if (!name) return nameInvalid();
  const auto& serverId = r.param("server");
  {
    // Turns away users without the right before storage is asked. The transaction repeats the
    // check, because the right may be lost in between.
    auto c = s.db.connect();
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageCustomEmoji));
  }
  VES_TRY(auto object, s.storage.uploadedObject(key, storage::UploadKind::Emoji, r.userId(), serverId, kMediaInvalid));
  if (!acceptedType(object.contentType) || object.sizeBytes > kMaxEmojiBytes)
    return ApiError::badRequest(kMediaInvalid, "Emoji must be PNG, GIF or WebP pictures of at most 512 KB.");
  // A GIF is animated whatever the client says; other types only when it says so.
  bool isAnimated = object.contentType == "image/gif" || animated.value_or(false);
  const auto id = crypto::newUuid();
  // The checks and the insert belong together: run apart, two requests could both count 49 emoji
  // and both insert.
  VES_TRY(auto answer, s.db.transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageCustomEmoji));
    auto count = c.query("SELECT COUNT(*) FROM custom_emojis WHERE server_id = ?", serverId);
    // COUNT gives exactly one row, even for a server without emoji, so the result of step needs no
    // check.
    count.step();
    // With 49 stored the new emoji becomes the 50th and passes; with 50 it is refused.
    if (count.integer(0) >= kMaxEmojiPerServer)
      return ApiError::badRequest("common.request_invalid", "A server can have at most 50 custom emoji.");
    if (c.query("SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ?", serverId, *name).step())
      return ApiError::conflict("emoji.name_taken", "This server already has an emoji with that name.");
    // Looks across all servers. remove deletes the stored picture together with its emoji, so a
    // second emoji with the same key would lose its image.
    if (c.query("SELECT 1 FROM custom_emojis WHERE object_key = ?", object.key).step())
      return ApiError::conflict(kMediaInvalid, "This picture is already an emoji.");
    c.run("INSERT INTO custom_emojis (id, server_id, name, object_key, is_animated, creator_id, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          id, serverId, *name, object.key, isAnimated, r.userId(), clock::nowMs());
    return answerEmoji(s, c, id);
  }));
  // Reached only on success, since VES_TRY returns early when the transaction gives an error.
  emojisChanged(s, serverId);
  return answer;
}

HandlerResult rename(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto rawName, http::requireString(body, "name", "common.request_invalid"));
  auto name = cleanEmojiName(rawName);
  if (!name) return nameInvalid();
  const auto& serverId = r.param("server");
  VES_TRY(auto answer, s.db.transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageCustomEmoji));
    // The server id is part of the lookup, so the right to manage one server's emoji does not
    // reach those of another. After this check the update can go by id alone.
    if (!c.query("SELECT 1 FROM custom_emojis WHERE id = ? AND server_id = ?", r.param("emoji"), serverId).step())
      return chat::errors::notFound("The emoji was not found.");
    // Leaving out the emoji's own id lets a rename to its present name succeed.
    if (c.query("SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ? AND id <> ?", serverId, *name,
                r.param("emoji"))
            .step())
      return ApiError::conflict("emoji.name_taken", "This server already has an emoji with that name.");
    c.run("UPDATE custom_emojis SET name = ? WHERE id = ?", *name, r.param("emoji"));
    return answerEmoji(s, c, r.param("emoji"));
  }));
  emojisChanged(s, serverId);
  return answer;
}

HandlerResult remove(app::Services& s, Request& r) {
  const auto& serverId = r.param("server");
  // Carried out of the transaction because the picture is deleted only after the row is gone. If
  // the transaction fails, the emoji stays and still has its picture.
  std::string key;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageCustomEmoji));
    auto st = c.query("SELECT object_key FROM custom_emojis WHERE id = ? AND server_id = ?", r.param("emoji"), serverId);
    if (!st.step()) return chat::errors::notFound("The emoji was not found.");
    key = st.text(0);
    // The row and its role bindings go in one transaction, so no binding is left pointing to a
    // deleted emoji. Bindings refer to a custom emoji by "custom:" and its id, so a rename does
    // not affect them.
    c.run("DELETE FROM custom_emojis WHERE id = ?", r.param("emoji"));
    // Bindings that grant a role for this emoji cannot fire any more.
    c.run("DELETE FROM reaction_role_bindings WHERE emoji_key = ?", "custom:" + r.param("emoji"));
    return {};
  }));
  s.storage.remove(key);
  emojisChanged(s, serverId);
  return Response::noContent();
}

}  // namespace

// Returns the trimmed name, or nothing when a rule is broken: " party_1 " becomes party_1, while
// "a" is too short and "party-1" has a hyphen. create and rename both store this result and not
// the raw text.
std::optional<std::string> cleanEmojiName(const std::string& raw) {
  auto name = http::trimmed(raw);
  if (name.size() < 2 || name.size() > 32) return std::nullopt;
  // Taking the characters as unsigned char matters, because isalnum is undefined for negative
  // values, which bytes above 127 can be in a plain char.
  for (unsigned char ch : name)
    if (!std::isalnum(ch) && ch != '_') return std::nullopt;
  return name;
}

void bindEmojiRoutes(const Binder& bind) {
  const std::string E = "/servers/{server:uuid}/emojis";
  bind("GET", E, serverEmojis);
  bind("POST", E + "/upload-session", uploadSession);
  bind("POST", E, create);
  bind("PATCH", E + "/{emoji:uuid}", rename);
  bind("DELETE", E + "/{emoji:uuid}", remove);
  // Has no server in its path, since the list spans all servers the user belongs to.
  bind("GET", "/users/me/emojis", myEmojis);
}

}  // namespace vesmoro::admin
