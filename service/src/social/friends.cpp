// Friends, friend requests, blocks and the user search. Every change tells
// both people over their own hub groups so each side reloads its overview.
#include <nlohmann/json.hpp>

#include "app/api_routes.h"
#include "auth/accounts.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "social/module.h"
#include "notify/notify.h"
#include "social/conversations.h"
#include "social/people.h"
#include "social/relationship.h"

namespace vesmoro::social {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

const std::string kInvalid = "common.request_invalid";
// Bound to the LIMIT of the search query, so it caps the matches before profiles are loaded;
// people without a profile record can make the answer shorter.
constexpr int kSearchLimit = 25;

// Shared by the cases of a missing request, one already answered and one that belongs to others,
// so the caller cannot tell them apart.
ApiError requestNotFound() {
  return ApiError::notFound("friends.request_not_found", "This friend request no longer exists.");
}
ApiError userNotFound() { return ApiError::notFound("friends.user_not_found", "This user does not exist."); }

/// The target of a request or block from the body: an existing user who is not the caller.
Result<std::string> readTarget(app::Services& s, Request& r) {
  // The comparison with the caller comes before the lookup, so targeting oneself gets its own
  // error and needs no connection.
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto target, http::requireString(body, "targetUserId", kInvalid));
  if (target == r.userId())
    return ApiError::badRequest("friends.target_invalid", "You cannot do this with your own account.");
  auto c = s.db.connect();
  if (!userExists(c, target)) return userNotFound();
  return target;
}

// Each side has its own payload because an event usually has to name the other person. The payload
// is wrapped in an array of one, as the argument list of the event.
void tellBoth(app::Services& s, const std::string& a, const std::string& b, const std::string& event,
              const json& forA, const json& forB) {
  s.hub.publishToUser(a, event, json::array({forA}));
  s.hub.publishToUser(b, event, json::array({forB}));
}

// Sent after a request is made, accepted, rejected or cancelled, so the id may belong to a row
// that has just been deleted. Both sides get the same payload, with null when they have no direct
// conversation. Call it after the transaction, since it opens its own connection.
void friendshipUpdated(app::Services& s, const std::string& a, const std::string& b, const std::string& friendshipId) {
  std::optional<std::string> direct;
  {
    auto c = s.db.connect();
    direct = directConversationId(c, a, b);
  }
  const json payload{{"friendshipId", friendshipId}, {"directConversationId", direct ? json(*direct) : json(nullptr)}};
  tellBoth(s, a, b, "FriendshipUpdated", payload, payload);
}

/// friend_request_received to the addressee, friend_request_accepted to the one who asked.
void notifyFriendship(app::Services& s, const std::string& type, const std::string& actor, const std::string& recipient,
                      const std::string& friendshipId) {
  std::string name;
  {
    // The connection is held only while the name is read and is released before delivery.
    auto c = s.db.connect();
    if (auto u = userJson(s, c, actor, false)) name = (*u)["displayName"].get<std::string>();
  }
  notify::Draft d;
  d.userId = recipient;
  d.type = type;
  d.actorId = actor;
  d.friendshipId = friendshipId;
  // Every type other than friend_request_received gets the accepted wording, so a further type
  // would need its own branch here.
  d.title = type == "friend_request_received" ? name + " sent you a friend request" : name + " accepted your friend request";
  notify::deliver(s, {d});
}

HandlerResult overview(app::Services& s, Request& r) {
  const auto& me = r.userId();
  json out{{"friends", json::array()},        {"incomingRequests", json::array()}, {"outgoingRequests", json::array()},
           {"blockedUsers", json::array()},   {"blockedByUsers", json::array()}};
  auto c = s.db.connect();
  // The numbered parameter ?1 stands in both places for one bound value. Rejected rows are
  // filtered out, so a declined request shows up for neither person although its row still exists.
  auto st = c.query(
      "SELECT id, requester_id, addressee_id, status, created_at, COALESCE(responded_at, created_at) "
      "FROM friendships WHERE (requester_id = ?1 OR addressee_id = ?1) AND status IN ('pending', 'accepted') "
      "ORDER BY created_at",
      me);
  while (st.step()) {
    // The caller may stand on either side of the row; the other column is the person to show. If A
    // asked B, then A sees B and B sees A.
    const auto other = st.text(1) == me ? st.text(2) : st.text(1);
    auto user = userJson(s, c, other, true);
    if (!user) continue;
    if (st.text(3) == "accepted") {
      auto f = *user;
      auto direct = directConversationId(c, me, other);
      f["directConversationId"] = direct ? json(*direct) : json(nullptr);
      // The time of the answer, or the creation time where no answer time is stored.
      f["friendsSince"] = st.text(5);
      out["friends"].push_back(std::move(f));
    } else {
      json request{{"friendshipId", st.text(0)}, {"user", *user}, {"createdAt", st.text(4)}};
      // The direction follows from who asked: a pending row with the caller as requester is
      // outgoing, otherwise incoming.
      out[st.text(1) == me ? "outgoingRequests" : "incomingRequests"].push_back(std::move(request));
    }
  }
  // Serves both block lists. The given SQL must take the caller's id as its single parameter and
  // select the other person's id first and the block time second, because the columns are read by
  // position.
  auto listBlocks = [&](const char* sql, const char* key) {
    auto b = c.query(sql, me);
    while (b.step()) {
      auto user = userJson(s, c, b.text(0), false);
      if (!user) continue;
      (*user)["blockedAt"] = b.text(1);
      out[key].push_back(std::move(*user));
    }
  };
  listBlocks("SELECT blocked_id, created_at FROM user_blocks WHERE blocker_id = ? ORDER BY created_at", "blockedUsers");
  listBlocks("SELECT blocker_id, created_at FROM user_blocks WHERE blocked_id = ? ORDER BY created_at",
             "blockedByUsers");
  return Response::json(out);
}

/// LIKE pattern matching the text anywhere, with the wildcards in it taken literally.
std::string containsPattern(const std::string& text) {
  // Each wildcard and each backslash gets a backslash in front, which works only together with the
  // ESCAPE clause of the query. The text 50%_a becomes %50\%\_a%. Going byte by byte does not harm
  // UTF-8 text, since these three characters are ASCII and never occur inside a longer sequence.
  std::string p = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
    p += ch;
  }
  return p + "%";
}

HandlerResult search(app::Services& s, Request& r) {
  const auto& me = r.userId();
  const auto q = http::trimmed(r.queryValue("q").value_or(""));
  auto results = json::array();
  // The client asks from two characters on; shorter queries would list everyone.
  if (http::utf8Length(q) < 2) return Response::json(results);
  // Lengths are counted in characters after trimming, so outer blanks do not help a one-letter
  // query past the minimum, and accented letters do not use up the limit faster.
  if (http::utf8Length(q) > 64) return ApiError::badRequest(kInvalid, "Search at most 64 characters.");
  auto c = s.db.connect();
  const auto pattern = containsPattern(q);
  // An exact username, ignoring case, sorts first, so the limit cannot cut it off when many other
  // names contain the same text. The rest follow alphabetically. Bots, platform-banned users and
  // the caller are left out, but blocked people are not.
  auto st = c.query(
      "SELECT id FROM users WHERE id <> ?1 AND is_bot = 0 AND platform_banned_at IS NULL "
      "AND (username LIKE ?2 ESCAPE '\\' OR display_name LIKE ?2 ESCAPE '\\') "
      "ORDER BY (username = ?3 COLLATE NOCASE) DESC, username COLLATE NOCASE LIMIT ?4",
      me, pattern, q, kSearchLimit);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  for (const auto& id : ids) {
    auto user = userJson(s, c, id, true);
    if (!user) continue;
    // Blocks are looked up in both directions, because the state depends on who blocked whom and
    // not just on whether a block exists.
    auto rel = relationshipOf(me, friendshipBetween(c, me, id), blocks(c, me, id), blocks(c, id, me));
    (*user)["relationshipState"] = rel.state;
    (*user)["friendshipId"] = rel.friendshipId ? json(*rel.friendshipId) : json(nullptr);
    results.push_back(std::move(*user));
  }
  return Response::json(results);
}

HandlerResult sendRequest(app::Services& s, Request& r) {
  const auto me = r.userId();
  VES_TRY(auto target, readTarget(s, r));
  // The block check, the lookup and the write share one transaction, so the decision is made on
  // the same state that is then changed.
  auto result = s.db.transaction([&](store::Connection& c) -> Result<json> {
    // A block in either direction stops the request, with one message for both, so the text does
    // not say who blocked whom.
    if (blocks(c, me, target) || blocks(c, target, me))
      return ApiError::forbidden("friends.request_blocked", "You cannot send a friend request to this user.");
    const auto now = clock::nowIso();
    auto row = friendshipBetween(c, me, target);
    if (row && row->status == "accepted")
      return ApiError::conflict("friends.already_friends", "You are already friends.");
    // Must come before the next test, which takes any remaining pending row as a request from the
    // other person. Swapped, a second click by the sender would accept their own request.
    if (row && row->status == "pending" && row->requesterId == me)
      return ApiError::conflict("friends.request_exists", "Your friend request is already waiting.");
    if (row && row->status == "pending") {
      // They asked first: asking back is agreeing.
      c.run("UPDATE friendships SET status = 'accepted', responded_at = ? WHERE id = ?", now, row->id);
      return json{{"friendshipId", row->id}, {"status", "accepted"}, {"createdAt", now}};
    }
    // Accepted and pending rows have been dealt with by now, so a row left over is an earlier
    // rejection. Its id is reused, which keeps a single row per pair.
    std::string id = row ? row->id : crypto::newUuid();
    if (row)  // a rejected request: asking again starts over, from whoever asks now
      c.run("UPDATE friendships SET requester_id = ?, addressee_id = ?, status = 'pending', created_at = ?, "
            "responded_at = NULL WHERE id = ?",
            me, target, now, id);
    else
      c.run("INSERT INTO friendships (id, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, 'pending', ?)",
            id, me, target, now);
    return json{{"friendshipId", id}, {"status", "pending"}, {"createdAt", now}};
  });
  if (!result) return result.error();
  // The id is taken from the result because it can come from an existing row or be newly made. Hub
  // events and notifications follow only after the transaction has succeeded.
  const auto friendshipId = (*result)["friendshipId"].get<std::string>();
  friendshipUpdated(s, me, target, friendshipId);
  // Asking back someone who asked first accepts their request.
  if ((*result)["status"] == "accepted")
    notifyFriendship(s, "friend_request_accepted", me, target, friendshipId);
  else
    notifyFriendship(s, "friend_request_received", me, target, friendshipId);
  return Response::json(*result);
}

/// A pending request addressed to or sent by the caller, per `asAddressee`.
Result<std::pair<std::string, std::string>> pendingRequest(store::Connection& c, const std::string& id,
                                                          const std::string& me, bool asAddressee) {
  // The status filter makes an answer final: a second accept or reject of the same request finds
  // nothing.
  auto st = c.query("SELECT requester_id, addressee_id FROM friendships WHERE id = ? AND status = 'pending'", id);
  if (!st.step()) return requestNotFound();
  auto requester = st.text(0), addressee = st.text(1);
  // When A asks B, only B passes with asAddressee true and only A passes with it false. So the
  // sender cannot accept their own request and the receiver cannot cancel it.
  if ((asAddressee ? addressee : requester) != me) return requestNotFound();
  return std::make_pair(requester, addressee);
}

HandlerResult answerRequest(app::Services& s, Request& r, bool accept) {
  const auto me = r.userId();
  const auto id = r.param("friendship");
  auto result = s.db.transaction([&](store::Connection& c) -> Result<std::string> {
    VES_TRY(auto pair, pendingRequest(c, id, me, true));
    // Blocks matter only for accepting; a request can be rejected whatever blocks exist.
    if (accept && (blocks(c, me, pair.first) || blocks(c, pair.first, me)))
      return ApiError::forbidden("friends.request_blocked", "You cannot accept a request from this user.");
    // A rejection keeps the row with its new status instead of deleting it. It disappears from the
    // overview, and sendRequest turns it back into a pending one when either person asks again.
    c.run("UPDATE friendships SET status = ?, responded_at = ? WHERE id = ?", accept ? "accepted" : "rejected",
          clock::nowIso(), id);
    return pair.first;
  });
  if (!result) return result.error();
  // Both overviews reload after a rejection too, but only an acceptance goes on to create a
  // notification for the one who asked.
  friendshipUpdated(s, me, *result, id);
  if (!accept) return Response::noContent();
  notifyFriendship(s, "friend_request_accepted", me, *result, id);
  std::optional<std::string> direct;
  {
    auto c = s.db.connect();
    // Accepting does not create a conversation; the id is given only if the two already have one,
    // and is null otherwise.
    direct = directConversationId(c, me, *result);
  }
  return Response::json(
      json{{"friendshipId", id}, {"status", "accepted"}, {"directConversationId", direct ? json(*direct) : json(nullptr)}});
}

HandlerResult cancelRequest(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("friendship");
  auto result = s.db.transaction([&](store::Connection& c) -> Result<std::string> {
    VES_TRY(auto pair, pendingRequest(c, id, me, false));
    // Cancelling removes the row completely, unlike a rejection. The addressee is returned so that
    // their list of incoming requests can be refreshed.
    c.run("DELETE FROM friendships WHERE id = ?", id);
    return pair.second;
  });
  if (!result) return result.error();
  friendshipUpdated(s, me, *result, id);
  return Response::noContent();
}

HandlerResult removeFriend(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto other = r.param("user");
  {
    auto c = s.db.connect();
    auto row = friendshipBetween(c, me, other);
    // A pending or rejected row does not count as a friendship, so this route cannot be used to
    // withdraw a request.
    if (!row || row->status != "accepted")
      return ApiError::notFound("friends.friend_not_found", "You are not friends with this user.");
    c.run("DELETE FROM friendships WHERE id = ?", row->id);
  }
  // Each person is sent the other one's id, so both clients can drop the right entry from their
  // list.
  tellBoth(s, me, other, "FriendshipRemoved", json{{"userId", other}}, json{{"userId", me}});
  return Response::noContent();
}

HandlerResult block(app::Services& s, Request& r) {
  const auto me = r.userId();
  VES_TRY(auto target, readTarget(s, r));
  bool wereFriends = false;
  const auto now = clock::nowIso();
  s.db.transaction([&](store::Connection& c) {
    // A block ends the friendship and any request between the two.
    auto row = friendshipBetween(c, me, target);
    // Must be read before the delete below, because it decides afterwards whether the end of a
    // friendship is announced.
    wereFriends = row && row->status == "accepted";
    if (row) c.run("DELETE FROM friendships WHERE id = ?", row->id);
    // Blocking someone twice is not an error: the existing row stays as it is and the events are
    // sent again.
    c.run("INSERT OR IGNORE INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)", me, target, now);
    return 0;
  });
  // Goes out ahead of the block event, and only for real friends. A pending request that was
  // deleted is covered by UserBlockUpdated alone.
  if (wereFriends) tellBoth(s, me, target, "FriendshipRemoved", json{{"userId", target}}, json{{"userId", me}});
  tellBoth(s, me, target, "UserBlockUpdated", json{{"userId", target}}, json{{"userId", me}});
  return Response::json(json{{"userId", target}, {"blockedAt", now}});
}

HandlerResult unblock(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto other = r.param("user");
  bool removed = false;
  {
    auto c = s.db.connect();
    // Removes only the block set by the caller. If the other person has blocked the caller as
    // well, that row remains and still prevents requests.
    c.run("DELETE FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?", me, other);
    // Has to be read right after the delete and on the same connection, since it reports the rows
    // changed by the latest statement.
    removed = c.changes() > 0;
  }
  // Unblocking someone not blocked is already the wished state.
  if (removed) tellBoth(s, me, other, "UserBlockUpdated", json{{"userId", other}}, json{{"userId", me}});
  return Response::noContent();
}

}  // namespace

void registerRoutes(http::Router& router, app::Services& s) {
  const app::ApiRoutes bind(router, s);
  bind("GET", "/friends", overview);
  bind("GET", "/friends/search", search);
  bind("POST", "/friends/requests", sendRequest);
  // Accepting and rejecting share answerRequest; the lambdas supply the flag, as a bound handler
  // takes just the services and the request.
  bind("POST", "/friends/requests/{friendship:uuid}/accept", [](app::Services& s, Request& r) { return answerRequest(s, r, true); });
  bind("POST", "/friends/requests/{friendship:uuid}/reject", [](app::Services& s, Request& r) { return answerRequest(s, r, false); });
  bind("DELETE", "/friends/requests/{friendship:uuid}", cancelRequest);
  bind("POST", "/friends/blocks", block);
  bind("DELETE", "/friends/blocks/{user:uuid}", unblock);
  bind("DELETE", "/friends/{user:uuid}", removeFriend);
  // The conversation and message routes are attached here too, so a single call to registerRoutes
  // sets up the whole social part.
  registerConversationRoutes(router, s);
  registerConversationMessageRoutes(router, s);
}

}  // namespace vesmoro::social
