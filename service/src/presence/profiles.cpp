// The profile summary one user sees of another, and private notes.
#include <algorithm>

#include "auth/accounts.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "http/json_fields.h"
#include "presence/presence.h"
#include "social/conversations.h"
#include "social/people.h"

namespace vesmoro::presence {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

// Counted in characters by chat::charCount, not in bytes. The refusal text in saveNote spells out
// the same number, so change the two together.
constexpr size_t kNoteMax = 1000;

ApiError userUnavailable() { return ApiError::notFound("messages.user_unavailable", "This user is not available."); }

// Fills in what holds for anyone first, with null and empty lists for the fields that relate two
// people, then adds those from the database. An unknown id ends in userUnavailable before any of
// it is built.
HandlerResult profile(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("user");
  auto user = s.accounts.findById(id);
  if (!user) return userUnavailable();
  auto avatar = s.accounts.avatarUrl(*user);
  json out{{"userId", user->id},
           {"username", user->username},
           {"displayName", user->displayName},
           {"avatarUrl", avatar ? json(*avatar) : json(nullptr)},
           {"status", shownStatus(s, id)},
           {"isBot", user->isBot},
           {"isCurrentUser", id == me},
           {"directConversationId", nullptr},
           {"mutualServers", json::array()},
           {"mutualFriends", json::array()}};
  auto c = s.db.connect();
  // Looking at oneself stops here, so directConversationId stays null and both mutual lists stay
  // empty. The queries below can rely on two different ids.
  if (id == me) return Response::json(out);
  if (auto direct = social::directConversationId(c, me, id)) out["directConversationId"] = *direct;
  // Joining server_members twice, once for each person, keeps just the servers where both have a
  // row. The subquery counts the whole membership of such a server, not only these two.
  auto servers = c.query(
      "SELECT s.id, s.name, s.icon_key, (SELECT COUNT(*) FROM server_members x WHERE x.server_id = s.id) "
      "FROM servers s JOIN server_members a ON a.server_id = s.id AND a.user_id = ? "
      "JOIN server_members b ON b.server_id = s.id AND b.user_id = ? ORDER BY s.name COLLATE NOCASE",
      me, id);
  while (servers.step()) {
    auto icon = servers.optText(2);
    out["mutualServers"].push_back({{"serverId", servers.text(0)},
                                    {"name", servers.text(1)},
                                    {"iconUrl", icon ? json(s.storage.publicUrl(*icon)) : json(nullptr)},
                                    {"memberCount", servers.integer(3)}});
  }
  // Intersects the two friend lists in the order of the caller's own. With A, B, C for the caller
  // and C, D, A for the other, the result is A, C.
  auto theirs = social::friendIds(c, id);
  for (const auto& friendId : social::friendIds(c, me)) {
    if (std::find(theirs.begin(), theirs.end(), friendId) == theirs.end()) continue;
    if (auto u = social::userJson(s, c, friendId, false)) out["mutualFriends"].push_back(std::move(*u));
  }
  return Response::json(out);
}

// The owner in the query is the caller, so nobody reads another person's notes here. A user
// without a note answers with empty content; only an unknown user is an error.
HandlerResult getNote(app::Services& s, Request& r) {
  auto c = s.db.connect();
  if (!social::userExists(c, r.param("user"))) return userUnavailable();
  auto st = c.query("SELECT content FROM user_notes WHERE owner_id = ? AND target_id = ?", r.userId(), r.param("user"));
  return Response::json({{"content", st.step() ? st.text(0) : ""}});
}

// An empty note removes it.
HandlerResult saveNote(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  auto it = body.find("content");
  // The field must be present. Null counts as an empty note, but leaving content out is refused,
  // so a malformed body cannot delete a note.
  if (it == body.end() || !(it->is_string() || it->is_null()))
    return ApiError::badRequest("common.request_invalid", "content must be text.");
  // The trimmed text is what gets counted, stored and sent back, so the answer may differ from the
  // input.
  const auto content = it->is_null() ? std::string() : chat::trimText(it->get<std::string>());
  if (chat::charCount(content) > kNoteMax || chat::hasControlChars(content, true))
    return ApiError::badRequest("common.request_invalid", "A note holds at most 1000 characters.");
  auto c = s.db.connect();
  if (!social::userExists(c, r.param("user"))) return userUnavailable();
  if (content.empty())
    c.run("DELETE FROM user_notes WHERE owner_id = ? AND target_id = ?", r.userId(), r.param("user"));
  else
    c.run(
        "INSERT INTO user_notes (owner_id, target_id, content, updated_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (owner_id, target_id) DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at",
        r.userId(), r.param("user"), content, clock::nowMs());
  return Response::json({{"content", content}});
}

}  // namespace

// The handlers hold s by reference, so the services must outlive the router.
void registerProfileRoutes(http::Router& router, app::Services& s) {
  router.get("/api/users/{user:uuid}/profile", [&s](Request& r) { return profile(s, r); });
  router.get("/api/users/{user:uuid}/note", [&s](Request& r) { return getNote(s, r); });
  router.put("/api/users/{user:uuid}/note", [&s](Request& r) { return saveNote(s, r); });
}

}  // namespace vesmoro::presence
