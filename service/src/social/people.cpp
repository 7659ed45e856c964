/*
 * Reads people and the ties between them from the users, friendships and user_blocks tables. Every
 * function works on the connection its caller passes in, so several checks can share one.
 * directMessageRefusal combines the smaller lookups, and areFriends rests on friendshipBetween,
 * which finds the row whichever of the two asked.
 */
#include "social/people.h"

#include "auth/accounts.h"

namespace vesmoro::social {

using nlohmann::json;

std::optional<json> userJson(app::Services& s, store::Connection& c, const std::string& id, bool withStatus) {
  auto st = c.query(std::string("SELECT ") + auth::kUserColumns + " FROM users WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  auto u = auth::readUser(st);
  json j{{"userId", u.id}, {"username", u.username}, {"displayName", u.displayName}, {"avatarUrl", nullptr}};
  // avatarUrl was set to null above, so the field is present even for a user without an avatar
  // address.
  if (auto url = s.accounts.avatarUrl(u)) j["avatarUrl"] = *url;
  if (withStatus) j["status"] = s.hub.isOnline(u.id) ? u.status : "offline";
  return j;
}

bool userExists(store::Connection& c, const std::string& id) {
  return c.query("SELECT 1 FROM users WHERE id = ?", id).step();
}

// The pair is bound both ways round, so swapping a and b finds the same row; only requesterId
// tells who asked.
std::optional<FriendshipRow> friendshipBetween(store::Connection& c, const std::string& a, const std::string& b) {
  auto st = c.query(
      "SELECT id, requester_id, status FROM friendships WHERE (requester_id = ? AND addressee_id = ?) "
      "OR (requester_id = ? AND addressee_id = ?)",
      a, b, b, a);
  if (!st.step()) return std::nullopt;
  return FriendshipRow{st.text(0), st.text(1), st.text(2)};
}

bool blocks(store::Connection& c, const std::string& blocker, const std::string& blocked) {
  return c.query("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?", blocker, blocked).step();
}

bool areFriends(store::Connection& c, const std::string& a, const std::string& b) {
  auto row = friendshipBetween(c, a, b);
  return row && row->status == "accepted";
}

// The CASE picks the other end of each row: for user 7, a row from 7 to 9 gives 9 and one from 4
// to 7 gives 4.
std::vector<std::string> friendIds(store::Connection& c, const std::string& userId) {
  auto st = c.query(
      "SELECT CASE WHEN requester_id = ?1 THEN addressee_id ELSE requester_id END FROM friendships "
      "WHERE (requester_id = ?1 OR addressee_id = ?1) AND status = 'accepted'",
      userId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::optional<ApiError> directMessageRefusal(store::Connection& c, const std::string& from, const std::string& to) {
  // Blocks are tested before friendship, so a block wins even while an accepted row still exists.
  if (blocks(c, from, to) || blocks(c, to, from))
    return ApiError::forbidden("messages.direct_message_blocked", "You cannot send messages to this user.");
  if (areFriends(c, from, to)) return std::nullopt;
  auto st = c.query("SELECT allow_dm_from_non_friends FROM users WHERE id = ?", to);
  if (!st.step()) return ApiError::notFound("messages.user_unavailable", "This user is not available.");
  if (!st.boolean(0))
    return ApiError::forbidden("messages.direct_message_blocked", "This user only takes direct messages from friends.");
  return std::nullopt;
}

}  // namespace vesmoro::social
