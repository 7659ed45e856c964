// Conversation calls: the list, one summary, direct conversations, groups,
// adding members and renaming. Every change tells each member's own group
// (ConversationUpdated) so inboxes reload the summary wherever they are.
#include "app/api_routes.h"
#include "social/conversations.h"

#include <algorithm>
#include <set>

#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "notify/notify.h"
#include "social/people.h"

namespace vesmoro::social {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

// Checked inside the transactions of createGroup and addMembers, after duplicates and present
// members are dropped. The error texts there spell out 10, so a new limit has to be changed in
// both places.
constexpr size_t kGroupMax = 10;  // members of a group, its owner included
constexpr size_t kConversationNameMax = 100;


struct ConversationRow {
  std::string type;
  // Compared directly with the caller's id. An empty optional is unequal to any string, so a group
  // without an owner turns everybody away from the owner-only actions.
  std::optional<std::string> ownerId;
};

/// The conversation as one of its members; anyone else finds nothing there.
Result<ConversationRow> memberConversation(store::Connection& c, const std::string& id, const std::string& me) {
  auto st = c.query("SELECT type, owner_id FROM conversations WHERE id = ?", id);
  // An unknown id and a conversation the caller is not in share one answer, so the reply does not
  // reveal that the id exists.
  if (!st.step() || !isConversationMember(c, id, me)) return conversationNotFound();
  return ConversationRow{st.text(0), st.optText(1)};
}

/// An optional group name from the body: trimmed, empty clears it.
Result<std::optional<std::optional<std::string>>> nameField(const json& body) {
  // Three outcomes are packed in the nested optional: outer empty means the body has no name and
  // the stored one stays, inner empty means the name is cleared, and a value means a new name.
  // Callers must test the outer level before dereferencing it.
  auto it = body.find("name");
  if (it == body.end()) return std::optional<std::optional<std::string>>();
  if (it->is_null()) return std::optional<std::optional<std::string>>(std::optional<std::string>());
  if (!it->is_string()) return invalidConversationRequest("name must be text.");
  auto name = chat::trimText(it->get<std::string>());
  // A name of only blanks counts as clearing, the same as null, and so never reaches the cleaning
  // step.
  if (name.empty()) return std::optional<std::optional<std::string>>(std::optional<std::string>());
  auto clean = chat::cleanName(name, kConversationNameMax);
  if (!clean) return invalidConversationRequest("A conversation name is one line of at most 100 characters.");
  return std::optional<std::optional<std::string>>(clean);
}

/// New members: existing people other than the caller, each willing to be
/// written to by the caller.
Result<std::vector<std::string>> newMembers(store::Connection& c, const std::vector<std::string>& ids,
                                            const std::string& me, const std::set<std::string>& already) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    // Skipping comes before the checks, so naming someone already in the group cannot fail the
    // request. With ids [me, B, B, C] and C already a member, the result is just [B].
    if (id == me || already.count(id) || std::find(out.begin(), out.end(), id) != out.end()) continue;
    if (!userExists(c, id)) return ApiError::notFound("messages.user_unavailable", "This user is not available.");
    // One refused person fails the whole list. The callers run this inside their transaction and
    // before any write, so nobody is added halfway.
    if (auto refusal = directMessageRefusal(c, me, id)) return *refusal;
    out.push_back(id);
  }
  return out;
}

// A user who already has a row keeps the earlier joined_at, because the insert is ignored. The
// conversation row must exist before this runs, since its updated_at is moved at the end.
void addMemberRows(store::Connection& c, const std::string& id, const std::vector<std::string>& users, std::int64_t now) {
  for (const auto& u : users)
    c.run("INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)", id, u,
          now);
  c.run("UPDATE conversations SET updated_at = ? WHERE id = ?", now, id);
}

/// conversation_member_added for each newcomer.
void tellNewcomers(app::Services& s, const std::string& id, const std::string& me, const std::vector<std::string>& added) {
  std::string actorName;
  {
    // The connection is only needed for the name; the block gives it back before the drafts are
    // delivered.
    auto c = s.db.connect();
    if (auto u = userJson(s, c, me, false)) actorName = (*u)["displayName"].get<std::string>();
  }
  std::vector<notify::Draft> drafts;
  for (const auto& u : added) {
    notify::Draft d;
    d.userId = u;
    d.type = "conversation_member_added";
    d.actorId = me;
    d.conversationId = id;
    d.title = actorName + " added you to a conversation";
    d.body = "";
    drafts.push_back(std::move(d));
  }
  notify::deliver(s, drafts);
}

// Runs after the caller's transaction has ended, so the summary is read from the committed state
// on a fresh connection.
HandlerResult answerSummary(app::Services& s, const std::string& id, const std::string& me) {
  auto c = s.db.connect();
  auto summary = conversationSummary(s, c, id, me);
  if (!summary) return conversationNotFound();
  return Response::json(*summary);
}

HandlerResult list(app::Services& s, Request& r) {
  auto c = s.db.connect();
  // A conversation without messages is placed by its updated_at. A new group with updated_at 500
  // lands between conversations whose last messages are at 600 and 400.
  auto st = c.query(
      "SELECT c.id FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id "
      "WHERE m.user_id = ? ORDER BY COALESCE(c.last_message_at, c.updated_at) DESC",
      r.userId());
  // The ids are read to the end first and the summaries built afterwards in the same order; an id
  // without a summary is left out of the list.
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  json out = json::array();
  for (const auto& id : ids)
    if (auto summary = conversationSummary(s, c, id, r.userId())) out.push_back(std::move(*summary));
  return Response::json(out);
}

HandlerResult get(app::Services& s, Request& r) {
  {
    // The membership check has to happen here, because conversationSummary is only described as
    // returning nothing for an unknown id. The row itself is not used further.
    auto c = s.db.connect();
    VES_TRY(auto row, memberConversation(c, r.param("conversation"), r.userId()));
  }
  return answerSummary(s, r.param("conversation"), r.userId());
}

HandlerResult direct(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto other = r.param("user");
  if (other == me) return invalidConversationRequest("A direct conversation needs another person.");
  bool created = false;
  VES_TRY(auto id, s.db.transaction([&](store::Connection& c) -> Result<std::string> {
    // An existing conversation is returned before the other person is checked, so two people who
    // already have one can still open it when a new one would be refused.
    if (auto existing = directConversationId(c, me, other)) return *existing;
    if (!userExists(c, other)) return ApiError::notFound("messages.user_unavailable", "This user is not available.");
    if (auto refusal = directMessageRefusal(c, me, other)) return *refusal;
    // Set only on the path that goes on to create, so reopening an existing conversation announces
    // nothing.
    created = true;
    return ensureDirectConversation(c, me, other);
  }));
  if (created) announceConversationUpdated(s, id, {me, other});
  return answerSummary(s, id, me);
}

HandlerResult createGroup(app::Services& s, Request& r) {
  const auto me = r.userId();
  // The body is parsed completely before the transaction starts, so malformed input costs no
  // database work.
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto ids, http::stringList(body, "memberUserIds", "messages.request_invalid"));
  VES_TRY(auto name, nameField(body));
  std::vector<std::string> added;
  const auto id = crypto::newUuid();
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(added, newMembers(c, ids, me, {}));
    if (added.empty()) return invalidConversationRequest("Choose at least one person for the group.");
    // The caller is not in the list yet, hence the extra one: nine others give 9 + 1 = 10 and
    // pass, ten others give 11 and are refused.
    if (added.size() + 1 > kGroupMax) return invalidConversationRequest("A group holds at most 10 people.");
    const auto now = clock::nowMs();
    // A missing name and a cleared name both end up as NULL here; the difference matters only when
    // a conversation already exists.
    c.run("INSERT INTO conversations (id, type, name, owner_id, created_at, updated_at) VALUES (?, 'group', ?, ?, ?, ?)",
          id, name ? *name : std::nullopt, me, now, now);
    // The owner joins the list just for the member rows and is taken out again, because added
    // later decides who is notified and the creator should not be told about their own group.
    added.insert(added.begin(), me);
    addMemberRows(c, id, added, now);
    added.erase(added.begin());
    return {};
  }));
  // The announcement goes to the creator too, while the notification below goes to the others
  // only.
  auto everyone = added;
  everyone.push_back(me);
  announceConversationUpdated(s, id, everyone);
  tellNewcomers(s, id, me, added);
  return answerSummary(s, id, me);
}

// Any member of a direct conversation may add people, which turns it into a
// group they own (its history stays); only a group's owner adds to a group.
HandlerResult addMembers(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto ids, http::stringList(body, "userIds", "messages.request_invalid"));
  VES_TRY(auto name, nameField(body));
  std::vector<std::string> added, members;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto row, memberConversation(c, id, me));
    // A direct conversation passes this test for either of its members; the owner rule starts once
    // it is a group.
    if (row.type == "group" && row.ownerId != me)
      return ApiError::forbidden("messages.operation_forbidden", "Only the group's owner can add people.");
    // Read before the insert, so it holds the old members. It serves to skip people already
    // present, to count against the limit, and later to build the announcement list.
    members = conversationMemberIds(c, id);
    VES_TRY(added, newMembers(c, ids, me, std::set<std::string>(members.begin(), members.end())));
    // Nobody new means nothing is written: a direct conversation stays direct and a name sent
    // along is ignored. The caller still gets the current summary.
    if (added.empty()) return {};
    // For a direct conversation of two, eight newcomers give 2 + 8 = 10 and pass; nine are refused
    // before the type is changed.
    if (members.size() + added.size() > kGroupMax) return invalidConversationRequest("A group holds at most 10 people.");
    // Type, key and owner change in one statement, so the row is never a group that still carries
    // the key of a direct pair.
    if (row.type == "direct")
      c.run("UPDATE conversations SET type = 'group', direct_key = NULL, owner_id = ? WHERE id = ?", me, id);
    // Tests the outer optional only. A null or blank name in the body gets here as an inner empty
    // value and writes NULL.
    if (name) c.run("UPDATE conversations SET name = ? WHERE id = ?", *name, id);
    addMemberRows(c, id, added, clock::nowMs());
    return {};
  }));
  if (!added.empty()) {
    // Old members need the update as well, since the member list and perhaps the type and name
    // have changed for them.
    members.insert(members.end(), added.begin(), added.end());
    announceConversationUpdated(s, id, members);
    tellNewcomers(s, id, me, added);
  }
  return answerSummary(s, id, me);
}

HandlerResult rename(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  VES_TRY(auto body, r.jsonObject());
  // Guarantees that nameField returns a filled outer optional, which the update below dereferences
  // without a test. Sending null or blanks is allowed and removes the name.
  if (!body.contains("name")) return invalidConversationRequest("Give the new name.");
  VES_TRY(auto name, nameField(body));
  std::vector<std::string> members;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto row, memberConversation(c, id, me));
    if (row.type != "group") return invalidConversationRequest("Only groups have names.");
    if (row.ownerId != me) return ApiError::forbidden("messages.operation_forbidden", "Only the group's owner can rename it.");
    c.run("UPDATE conversations SET name = ?, updated_at = ? WHERE id = ?", *name, clock::nowMs(), id);
    // Taken in the same transaction as the rename, so the announcement goes to the membership that
    // the change was made under.
    members = conversationMemberIds(c, id);
    return {};
  }));
  announceConversationUpdated(s, id, members);
  return answerSummary(s, id, me);
}

}  // namespace

void registerConversationRoutes(http::Router& router, app::Services& s) {
  const app::ApiRoutes bind(router, s);
  bind("GET", "/conversations", list);
  bind("POST", "/conversations/group", createGroup);
  bind("POST", "/conversations/direct/{user:uuid}", direct);
  bind("GET", "/conversations/{conversation:uuid}", get);
  bind("PATCH", "/conversations/{conversation:uuid}", rename);
  bind("POST", "/conversations/{conversation:uuid}/members", addMembers);
}

}  // namespace vesmoro::social
