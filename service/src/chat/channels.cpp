// Channel and category calls: structure, layout, permission overrides, read marks.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/ordering.h"
#include "chat/records.h"
#include "chat/server_setup.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "http/json_fields.h"

namespace vesmoro::chat::channels {
namespace {

using http::Response;

// Sends only the server id and no channel data, since what a member may see differs from one to
// the next. Callers publish after their transaction has succeeded, so a client that reloads on
// this event finds the new state. Without a publish callback nothing is sent.
void layoutChanged(Context& ctx, const std::string& serverId) {
  if (ctx.publish) ctx.publish(serverGroup(serverId), "ChannelLayoutChanged", {{"serverId", serverId}});
}

// Used for channels and categories alike, so both follow the same limits. The cleaned name is
// returned, not the raw input.
Result<std::string> channelName(const json& body) {
  VES_TRY(auto raw, http::requireString(body, "name", "common.request_invalid"));
  auto name = cleanName(raw, kChannelNameMax);
  if (!name) return errors::invalid("The name must be 1-100 characters on one line.");
  return *name;
}

// A topic is trimmed; an empty one is stored as none.
Result<std::optional<std::string>> channelTopic(const json& body) {
  VES_TRY(auto raw, http::optionalString(body, "topic", "common.request_invalid"));
  // Absent and empty topics both end up as none; update tells them apart by checking for the key
  // before it calls this.
  if (!raw || raw->empty()) return std::optional<std::string>();
  if (charCount(*raw) > kTopicMax || hasControlChars(*raw, false))
    return errors::invalid("The topic must be at most 120 characters on one line.");
  return raw;
}

// A channel of another server is answered as if it did not exist. Callers check permissions on the
// server in the path, so without this comparison those rights would reach channels of other
// servers.
Result<ChannelRow> channelOfServer(store::Connection& c, const std::string& serverId, const std::string& channelId) {
  auto ch = findChannel(c, channelId);
  if (!ch || ch->serverId != serverId) return errors::notFound("The channel was not found.");
  return *ch;
}

// The row must exist, as the result of step() is not checked. Callers have created the category or
// confirmed it earlier in the same transaction. The column order is what categoryJson gets to
// read.
json categoryById(store::Connection& c, const std::string& id) {
  auto st = c.query("SELECT id, server_id, name, position FROM channel_categories WHERE id = ?", id);
  st.step();
  return categoryJson(st);
}

// Both ids are in the condition, so a category of another server counts as absent.
bool categoryOfServer(store::Connection& c, const std::string& serverId, const std::string& categoryId) {
  auto st = c.query("SELECT 1 FROM channel_categories WHERE id = ? AND server_id = ?", categoryId, serverId);
  return st.step();
}

// Reads an override list, checks its targets against the server and refuses
// any change to a permission the actor does not hold server-wide, so nobody
// can hand out more than they have.
Result<std::vector<Override>> readRules(store::Connection& c, const Membership& m, const json& body,
                                        const std::vector<Override>& old) {
  auto it = body.find("overrides");
  if (it == body.end() || !it->is_array()) return errors::invalid("'overrides' must be a list.");
  std::vector<Override> rules;
  // Everyone rules keep an empty targetId, so a second Everyone entry collides here just as a
  // repeated role or member does.
  std::set<std::pair<int, std::string>> targets;
  for (const auto& item : *it) {
    if (!item.is_object()) return errors::invalid("Each override must be an object.");
    VES_TRY(auto type, http::requireString(item, "targetType", "common.request_invalid"));
    Override r;
    if (type == "Everyone") {
      r.target = OverrideTarget::Everyone;
    } else if (type == "Role") {
      r.target = OverrideTarget::Role;
      VES_TRY(auto id, http::requireString(item, "targetRoleId", "common.request_invalid"));
      auto st = c.query("SELECT is_default FROM roles WHERE id = ? AND server_id = ?", id, m.server.id);
      // The default role is refused because its permissions are the base that applies to everyone;
      // rules for it use the Everyone target.
      if (!st.step() || st.boolean(0)) return errors::invalid("The role is not a role of this server.");
      r.targetId = id;
    } else if (type == "Member") {
      r.target = OverrideTarget::Member;
      VES_TRY(auto id, http::requireString(item, "targetUserId", "common.request_invalid"));
      // Membership is checked when the rule is written, so a rule cannot be created for an
      // outsider.
      if (!isMember(c, m.server.id, id)) return errors::invalid("The user is not a member of this server.");
      r.targetId = id;
    } else {
      return errors::invalid("targetType must be Everyone, Role or Member.");
    }
    VES_TRY(auto allow, http::stringList(item, "allowPermissions", "common.request_invalid"));
    VES_TRY(auto deny, http::stringList(item, "denyPermissions", "common.request_invalid"));
    auto a = permSetFromNames(allow), d = permSetFromNames(deny);
    if (!a || !d) return errors::invalid("Unknown permission name.");
    // Allow 0b011 with deny 0b110 overlaps in 0b010 and is refused. Administrator is refused in
    // either mask, so it can be neither granted nor taken away for a single channel or category.
    if ((*a & *d) || ((*a | *d) & bit(Perm::Administrator)))
      return errors::invalid("A permission is both allowed and denied, or is Administrator.");
    r.allow = *a;
    r.deny = *d;
    if (!targets.insert({static_cast<int>(r.target), r.targetId}).second)
      return errors::invalid("Each target may have one rule only.");
    rules.push_back(std::move(r));
  }
  // Holders of Administrator skip the comparison and may change any permission that passed the
  // checks above.
  if (!has(m.perms, Perm::Administrator)) {
    // A target without a rule counts as two zero masks, so adding or dropping a rule is measured
    // like an edit from or to nothing.
    auto stateOf = [](const std::vector<Override>& list, const Override& key) {
      for (const auto& o : list)
        if (o.target == key.target && o.targetId == key.targetId) return std::make_pair(o.allow, o.deny);
      return std::make_pair(PermSet{0}, PermSet{0});
    };
    // Collects the bits that differ between old and new. If a target's allow mask goes from 0b0110
    // to 0b0011, XOR gives 0b0101: the actor must hold bits 0 and 2, while the unchanged bit 1
    // asks for nothing. An editor can therefore resubmit rules containing permissions they lack,
    // as long as those stay as they were.
    PermSet changed = 0;
    for (const auto& r : rules) {
      auto [oa, od] = stateOf(old, r);
      changed |= (oa ^ r.allow) | (od ^ r.deny);
    }
    // The first loop sees only targets in the new list. This one catches rules that were left out,
    // whose removal is a change as well; targets in both lists give the same bits twice, which OR
    // absorbs.
    for (const auto& o : old) {
      auto [na, nd] = stateOf(rules, o);
      changed |= (o.allow ^ na) | (o.deny ^ nd);
    }
    // One changed bit outside the actor's server-wide permissions refuses the whole list, not just
    // the rule it is in.
    if (changed & ~m.perms) return errors::forbidden("You can only change permissions you hold.");
  }
  return rules;
}

// Replaces the scope's rules as a whole, so it belongs inside a transaction: a failure between the
// DELETE and the last INSERT would otherwise lose rules. An empty list simply clears the scope.
void storeRules(store::Connection& c, const std::string& serverId, const std::string& scopeId,
                const char* kind, const std::vector<Override>& rules) {
  c.run("DELETE FROM permission_overrides WHERE scope_id = ?", scopeId);
  int ordinal = 0;
  for (const auto& r : rules) {
    // These names are what targetFromText reads back, and there anything unrecognised turns into
    // Everyone.
    const char* type = r.target == OverrideTarget::Role ? "Role" : r.target == OverrideTarget::Member ? "Member" : "Everyone";
    c.run(
        "INSERT INTO permission_overrides (scope_id, scope_kind, server_id, target_type, target_id, allow_mask, "
        "deny_mask, ordinal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        scopeId, kind, serverId, type, r.targetId, static_cast<std::int64_t>(r.allow),
        static_cast<std::int64_t>(r.deny), ordinal++);
  }
}

// Reading overrides is part of the permissions screens: EditChannels or ManageRoles.
Result<Membership> requireRuleEditor(store::Connection& c, const std::string& serverId, const std::string& userId) {
  // Membership is settled first, so an outsider gets not found, not forbidden. Either of the two
  // permissions is enough.
  VES_TRY(auto m, loadMembership(c, serverId, userId));
  if (!m.can(Perm::EditChannels) && !m.can(Perm::ManageRoles)) return errors::forbidden();
  return m;
}

// Serves channels and categories; `category` selects the path parameter, the ownership check and
// the stored kind. Permission check, comparison with the old rules and replacement share one
// transaction, so the rules compared are the rules replaced.
HandlerResult replaceRules(Context& ctx, Request& req, bool category) {
  VES_TRY(auto body, req.jsonObject());
  const auto& serverId = req.param("server");
  const auto& scopeId = req.param(category ? "category" : "channel");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, requireRuleEditor(c, serverId, req.userId()));
    // The right to edit was established for the server in the path, so the scope must be shown to
    // belong to that server before its rules are touched.
    if (category ? !categoryOfServer(c, serverId, scopeId) : !channelOfServer(c, serverId, scopeId).ok())
      return errors::notFound();
    // The old rules are read here, before storeRules deletes them.
    VES_TRY(auto rules, readRules(c, m, body, scopeRules(c, scopeId)));
    storeRules(c, serverId, scopeId, category ? "category" : "channel", rules);
    return true;
  }));
  (void)done;
  // VES_TRY has already returned if the transaction failed, so clients hear only of changes that
  // took effect.
  layoutChanged(ctx, serverId);
  return Response::noContent();
}

// Makes the same permission and ownership checks as replaceRules, so whoever may read the rules is
// also allowed to open the editor. It only reads, and therefore uses a plain connection and
// publishes nothing.
HandlerResult listRules(Context& ctx, Request& req, bool category) {
  auto c = ctx.db->connect();
  const auto& serverId = req.param("server");
  const auto& scopeId = req.param(category ? "category" : "channel");
  VES_TRY(auto m, requireRuleEditor(c, serverId, req.userId()));
  if (category ? !categoryOfServer(c, serverId, scopeId) : !channelOfServer(c, serverId, scopeId).ok())
    return errors::notFound();
  return http::ok(overridesJson(c, scopeId));
}

}  // namespace

HandlerResult list(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  // Loading the membership is the access check here; the result is also what the channel list is
  // built from.
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  return http::ok(visibleChannelsJson(c, m));
}

// Being a member is the only condition; unlike channels, categories are listed by server id
// without regard to the member's permissions.
HandlerResult categories(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  return http::ok(categoriesJson(c, m.server.id));
}

// The body is checked before the transaction opens, so malformed requests never get as far as the
// database. Permission and category checks run inside it, together with the insert that depends on
// them.
HandlerResult create(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto name, channelName(body));
  VES_TRY(auto topic, channelTopic(body));
  VES_TRY(auto type, http::requireString(body, "type", "common.request_invalid"));
  if (type != "text" && type != "voice") return errors::invalid("type must be text or voice.");
  VES_TRY(auto categoryId, http::optionalString(body, "categoryId", "common.request_invalid"));
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::CreateChannels));
    // Without this check a channel could be attached to a category of another server.
    if (categoryId && !categoryOfServer(c, serverId, *categoryId))
      return errors::invalid("The category is not a category of this server.");
    // A topic sent for a voice channel is dropped without an error.
    auto id = createChannel(c, serverId, name, type, type == "text" ? topic : std::nullopt, categoryId);
    // Dereferenced without a test because the row was inserted just above on the same connection.
    // Reading it back picks up values set during creation, such as the position.
    auto ch = *findChannel(c, id);
    // Only the category's rules are loaded, so the permissions in the answer are those the creator
    // gets through the category.
    std::map<std::string, std::vector<Override>> rules;
    if (categoryId) rules[*categoryId] = scopeRules(c, *categoryId);
    return http::ok(channelJson(ch, channelPerms(m, ch, rules), m.perms));
  }));
  layoutChanged(ctx, serverId);
  return answer;
}

// A partial update: fields missing from the body keep the values loaded with the channel, and the
// UPDATE then writes all three columns back. Edits are made to the loaded copy, so an invalid
// later field returns before anything has been written.
HandlerResult update(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto access, loadChannelAccess(c, req.param("channel"), req.userId()));
    // Access was worked out from the channel id alone, so the server in the path has to be
    // compared separately. A mismatch gets the same answer as an unknown channel.
    if (access.channel.serverId != serverId) return errors::notFound("The channel was not found.");
    if (!access.can(Perm::EditChannels)) return errors::forbidden();
    auto& ch = access.channel;
    if (body.contains("name")) {
      VES_TRY(auto name, channelName(body));
      ch.name = name;
    }
    // Sending the key with an empty topic clears it, while leaving the key out keeps the old one.
    // Voice channels end up with none whatever is sent.
    if (body.contains("topic")) {
      VES_TRY(auto topic, channelTopic(body));
      ch.topic = ch.type == "text" ? topic : std::nullopt;
    }
    // Null is treated like an absent field, not as a request to turn slowmode off; that takes an
    // explicit 0.
    if (body.contains("slowmodeSeconds") && !body["slowmodeSeconds"].is_null()) {
      VES_TRY(auto slow, http::requireInt(body, "slowmodeSeconds", "messages.slowmode_invalid"));
      // On a channel that is not text, 0 is the only value that gets through, so a client may send
      // the field unchanged.
      if (!isSlowmodeValue(slow) || (ch.type != "text" && slow != 0))
        return ApiError::badRequest("messages.slowmode_invalid", "This slowmode value is not offered.");
      ch.slowmodeSeconds = static_cast<int>(slow);
    }
    c.run("UPDATE channels SET name = ?, topic = ?, slowmode_seconds = ? WHERE id = ?", ch.name, ch.topic,
          ch.slowmodeSeconds, ch.id);
    // The permissions loaded earlier still hold, since none of the fields edited here affects
    // them.
    return http::ok(channelJson(ch, access.perms, access.member.perms));
  }));
  layoutChanged(ctx, serverId);
  return answer;
}

HandlerResult remove(Context& ctx, Request& req) {
  const auto& serverId = req.param("server");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto access, loadChannelAccess(c, req.param("channel"), req.userId()));
    if (access.channel.serverId != serverId) return errors::notFound("The channel was not found.");
    // Uses the channel's permissions after overrides, so a rule on the channel or its category can
    // grant or withhold deletion. Removing a category checks the server-wide set instead.
    if (!access.can(Perm::DeleteChannels)) return errors::forbidden();
    // Rules are removed explicitly along with the channel, because scope_id holds channel ids as
    // well as category ids.
    c.run("DELETE FROM permission_overrides WHERE scope_id = ?", access.channel.id);
    c.run("DELETE FROM channels WHERE id = ?", access.channel.id);
    return true;
  }));
  (void)done;
  layoutChanged(ctx, serverId);
  return Response::noContent();
}

HandlerResult createCategory(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto name, channelName(body));
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::CreateChannels));
    // The chat:: prefix is needed: inside this namespace the plain name finds this handler, not
    // the helper that inserts the row.
    return http::ok(categoryById(c, chat::createCategory(c, serverId, name)));
  }));
  layoutChanged(ctx, serverId);
  return answer;
}

HandlerResult updateCategory(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto name, channelName(body));
  const auto& serverId = req.param("server");
  const auto& categoryId = req.param("category");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::EditChannels));
    // Checked after the permission, so a member without EditChannels is told forbidden whether or
    // not the category exists.
    if (!categoryOfServer(c, serverId, categoryId)) return errors::notFound();
    c.run("UPDATE channel_categories SET name = ? WHERE id = ?", name, categoryId);
    return http::ok(categoryById(c, categoryId));
  }));
  layoutChanged(ctx, serverId);
  return answer;
}

HandlerResult removeCategory(Context& ctx, Request& req) {
  const auto& serverId = req.param("server");
  const auto& categoryId = req.param("category");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::DeleteChannels));
    if (!categoryOfServer(c, serverId, categoryId)) return errors::notFound();
    // Its channels stay, moved to the top level after everything already there.
    auto st = c.query("SELECT id FROM channels WHERE category_id = ? ORDER BY position, id", categoryId);
    // The ids are collected before any row is updated, so the UPDATEs do not alter category_id and
    // position while the query that filters and sorts on them is still being read.
    std::vector<std::string> moved;
    while (st.step()) moved.push_back(st.text(0));
    // If the next free top-level position is 4, three moved channels get 4, 5 and 6 in their
    // previous order.
    int next = nextTopLevelPosition(c, serverId);
    for (const auto& id : moved) c.run("UPDATE channels SET category_id = NULL, position = ? WHERE id = ?", next++, id);
    // By now no channel refers to the category, so its rules and then the row itself can go. The
    // moved channels lose whatever the category's rules gave or denied them.
    c.run("DELETE FROM permission_overrides WHERE scope_id = ?", categoryId);
    c.run("DELETE FROM channel_categories WHERE id = ?", categoryId);
    return true;
  }));
  (void)done;
  layoutChanged(ctx, serverId);
  return Response::noContent();
}

// Replaces the order of the whole server in one call. The lists are parsed first, then compared
// with the stored ids and written in one transaction, so a layout is applied completely or not at
// all.
HandlerResult layout(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  auto cats = body.find("categories"), chans = body.find("channels");
  if (cats == body.end() || chans == body.end() || !cats->is_array() || !chans->is_array())
    return errors::invalid("'categories' and 'channels' must be lists.");
  std::vector<LayoutItem> categories, channels;
  for (const auto& item : *cats) {
    if (!item.is_object()) return errors::invalid("Each layout entry must be an object.");
    VES_TRY(auto id, http::requireString(item, "id", "common.request_invalid"));
    VES_TRY(auto pos, http::requireInt(item, "position", "common.request_invalid"));
    // Clamped as a 64-bit value before the cast, so a large number cannot wrap around in int:
    // 5000000000 becomes 1048576 and -7 becomes -1.
    categories.push_back({id, std::nullopt, static_cast<int>(std::clamp<std::int64_t>(pos, -1, 1 << 20))});
  }
  for (const auto& item : *chans) {
    if (!item.is_object()) return errors::invalid("Each layout entry must be an object.");
    VES_TRY(auto id, http::requireString(item, "id", "common.request_invalid"));
    VES_TRY(auto pos, http::requireInt(item, "position", "common.request_invalid"));
    // A channel without a categoryId is placed at the top level, so leaving the field out moves
    // the channel out of its category.
    VES_TRY(auto cat, http::optionalString(item, "categoryId", "common.request_invalid"));
    channels.push_back({id, cat, static_cast<int>(std::clamp<std::int64_t>(pos, -1, 1 << 20))});
  }
  const auto& serverId = req.param("server");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageChannelOrder));
    // The current ids are read in the same transaction as the updates. If a channel was added or
    // deleted after the client loaded its list, the layout is refused instead of leaving a channel
    // unplaced.
    std::set<std::string> catIds, chanIds;
    auto st = c.query("SELECT id FROM channel_categories WHERE server_id = ?", serverId);
    while (st.step()) catIds.insert(st.text(0));
    for (const auto& ch : serverChannels(c, serverId)) chanIds.insert(ch.id);
    // The UPDATEs below select rows by id alone and rely on this check to keep ids of other
    // servers out.
    if (!isCompleteLayout(catIds, chanIds, categories, channels))
      return errors::invalid("The layout must list every category and channel of the server once.");
    for (const auto& cat : categories)
      c.run("UPDATE channel_categories SET position = ? WHERE id = ?", cat.position, cat.id);
    for (const auto& ch : channels)
      c.run("UPDATE channels SET category_id = ?, position = ? WHERE id = ?", ch.categoryId, ch.position, ch.id);
    return true;
  }));
  (void)done;
  layoutChanged(ctx, serverId);
  return Response::noContent();
}

HandlerResult channelRules(Context& ctx, Request& req) { return listRules(ctx, req, false); }
HandlerResult categoryRules(Context& ctx, Request& req) { return listRules(ctx, req, true); }
HandlerResult replaceChannelRules(Context& ctx, Request& req) { return replaceRules(ctx, req, false); }
HandlerResult replaceCategoryRules(Context& ctx, Request& req) { return replaceRules(ctx, req, true); }

// Marks a channel as read up to a message. Being able to view the channel is enough, and no layout
// event is published because the mark concerns just this user.
HandlerResult updateReadState(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto messageId, http::requireString(body, "lastReadMessageId", "messages.request_invalid"));
  return ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto access, loadChannelAccess(c, req.param("channel"), req.userId()));
    // The message must be in this channel; a sequence number taken from another one would set a
    // meaningless mark.
    auto msg = c.query("SELECT seq FROM messages WHERE id = ? AND channel_id = ?", messageId, access.channel.id);
    if (!msg.step()) return errors::messageNotFound();
    // With a stored mark of 40, a request for message 25 keeps 40, but last_read_at still takes
    // the new time.
    std::int64_t seq = msg.integer(0), now = clock::nowMs();
    // A late request for an older message never moves the mark back.
    c.run(
        "INSERT INTO read_states (channel_id, user_id, last_read_seq, last_read_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (channel_id, user_id) DO UPDATE SET last_read_seq = MAX(last_read_seq, excluded.last_read_seq), "
        "last_read_at = excluded.last_read_at",
        access.channel.id, req.userId(), seq, now);
    auto joined = c.query("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?",
                          access.channel.serverId, req.userId());
    // loadChannelAccess found the membership within this transaction, so the row is there and
    // step() needs no check.
    joined.step();
    return http::ok(readStateJson(c, access.channel.id, req.userId(), joined.integer(0)));
  });
}

}  // namespace vesmoro::chat::channels
