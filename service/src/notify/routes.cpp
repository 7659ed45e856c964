// Notification list, counts and read marks, and the member's own settings
// that decide what notifies them: mention preference per server, level and
// mute per channel.
#include "app/api_routes.h"
#include "chat/access.h"
#include "core/clock.h"
#include "http/json_fields.h"
#include "notify/notify.h"
#include "notify/records.h"

namespace vesmoro::notify {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

constexpr int kListDefault = 100;
constexpr int kListMax = 200;
// Bounds the number of separate updates one markRead request can run; the error text below repeats
// the figure.
constexpr size_t kMarkMax = 500;
const std::string kInvalid = "common.request_invalid";

HandlerResult list(app::Services& s, Request& r) {
  int limit = kListDefault;
  if (auto raw = r.queryValue("limit")) {
    try {
      limit = std::stoi(*raw);
    } catch (...) {
      // Text that std::stoi cannot convert, or a number too large for int, becomes -1, so the
      // range check below answers with the same error.
      limit = -1;
    }
    // The message spells out the limit, so it must change together with kListMax.
    if (limit < 1 || limit > kListMax) return ApiError::badRequest(kInvalid, "limit must be from 1 to 200.");
  }
  auto c = s.db.connect();
  return Response::json(notificationList(s, c, r.userId(), limit));
}

HandlerResult unread(app::Services& s, Request& r) {
  auto c = s.db.connect();
  return Response::json({{"unreadCount", unreadCount(c, r.userId())}});
}

HandlerResult tagCounts(app::Services& s, Request& r) {
  auto c = s.db.connect();
  return Response::json(channelTagCounts(c, r.userId()));
}

// One of four marks: notificationIds, channelId, conversationId or markAll.
HandlerResult markRead(app::Services& s, Request& r) {
  // The mark is chosen and checked before the database is opened, so a malformed request changes
  // nothing.
  const auto me = r.userId();
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto channelId, http::optionalString(body, "channelId", kInvalid));
  VES_TRY(auto conversationId, http::optionalString(body, "conversationId", kInvalid));
  VES_TRY(auto markAll, http::optionalBool(body, "markAll", kInvalid));
  std::vector<std::string> ids;
  if (body.contains("notificationIds")) {
    VES_TRY(ids, http::stringList(body, "notificationIds", kInvalid));
    if (ids.size() > kMarkMax) return ApiError::badRequest(kInvalid, "Mark at most 500 notifications at once.");
  }
  // The list counts by being present, markAll only when true. An empty notificationIds is
  // therefore a valid request that marks nothing, and markAll false beside a channelId still makes
  // one mark.
  const int marks = (body.contains("notificationIds") ? 1 : 0) + (channelId ? 1 : 0) + (conversationId ? 1 : 0) +
                    (markAll.value_or(false) ? 1 : 0);
  if (marks != 1)
    return ApiError::badRequest(kInvalid, "Give one of notificationIds, channelId, conversationId or markAll.");
  const auto now = clock::nowMs();
  int changed = 0;
  {
    auto c = s.db.connect();
    // The user_id condition keeps a caller from marking someone else's notifications. The is_read
    // condition preserves the first read_at and makes changes() count only rows that were really
    // unread.
    const char* update = "UPDATE notifications SET is_read = 1, read_at = ? WHERE user_id = ? AND is_read = 0";
    if (markAll.value_or(false)) {
      c.run(update, now, me);
      changed = c.changes();
    } else if (channelId) {
      c.run(std::string(update) + " AND channel_id = ?", now, me, *channelId);
      changed = c.changes();
    } else if (conversationId) {
      c.run(std::string(update) + " AND conversation_id = ?", now, me, *conversationId);
      changed = c.changes();
    } else {
      // A repeated id adds nothing the second time, as its row is already read. Unknown ids and
      // those of other users match no row and are passed over without an error.
      for (const auto& id : ids) {
        c.run(std::string(update) + " AND id = ?", now, me, id);
        changed += c.changes();
      }
    }
  }
  // Other windows of the same user follow the counts.
  if (changed > 0) publishCounts(s, me);
  // The answer is the same whether or not anything changed; only the counts event depends on it.
  return Response::noContent();
}

HandlerResult mentionPreference(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  auto it = body.find("mentionsEnabled");
  // A missing field and a non-boolean one are refused alike, so null cannot be used to reset the
  // preference.
  if (it == body.end() || !it->is_boolean()) return ApiError::badRequest(kInvalid, "mentionsEnabled must be true or false.");
  const bool enabled = it->get<bool>();
  auto c = s.db.connect();
  // Membership is loaded before the update, and the update then uses the id of the server that was
  // found.
  VES_TRY(auto member, chat::loadMembership(c, r.param("server"), r.userId()));
  c.run("UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? AND user_id = ?", enabled,
        member.server.id, r.userId());
  return Response::json({{"userId", r.userId()}, {"mentionsEnabled", enabled}});
}

// Without a stored row it reports Default and no mute, the same defaults choicesOf applies when
// deciding whether to notify. A stored mute time is shown as it is, even once it has passed.
json preferenceJson(store::Connection& c, const std::string& channelId, const std::string& userId) {
  auto st = c.query("SELECT level, muted_until FROM channel_notification_settings WHERE channel_id = ? AND user_id = ?",
                    channelId, userId);
  std::string level = "Default";
  std::optional<std::int64_t> until;
  if (st.step()) {
    level = st.text(0);
    until = st.optInteger(1);
  }
  return {{"channelId", channelId}, {"level", level}, {"mutedUntil", until ? json(clock::iso(*until)) : json(nullptr)}};
}

// Shared path for both channel settings: check access, make sure a row exists, let apply update
// one column, then answer with the row as now stored. apply runs before this returns, so callers
// may capture locals by reference.
template <class F>
HandlerResult changeChannelSetting(app::Services& s, Request& r, F&& apply) {
  auto c = s.db.connect();
  VES_TRY(auto access, chat::loadChannelAccess(c, r.param("channel"), r.userId()));
  // The updates in apply would match nothing without a row. An existing row is left untouched, so
  // changing the level keeps the mute and the reverse.
  c.run("INSERT OR IGNORE INTO channel_notification_settings (channel_id, user_id) VALUES (?, ?)", access.channel.id,
        r.userId());
  apply(c, access.channel.id);
  return Response::json(preferenceJson(c, access.channel.id, r.userId()));
}

HandlerResult notificationLevel(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto level, http::requireString(body, "level", kInvalid));
  // The comparison is exact, including case. Of these values, the channel message and reaction
  // handlers treat only Nothing as silence.
  if (level != "Default" && level != "AllMessages" && level != "MentionsOnly" && level != "Nothing")
    return ApiError::badRequest(kInvalid, "level is Default, AllMessages, MentionsOnly or Nothing.");
  return changeChannelSetting(s, r, [&](store::Connection& c, const std::string& channelId) {
    c.run("UPDATE channel_notification_settings SET level = ? WHERE channel_id = ? AND user_id = ?", level, channelId,
          r.userId());
  });
}

HandlerResult mute(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  // The field must be present, so that an empty body is not taken as a request to unmute.
  if (!body.contains("mutedUntil")) return ApiError::badRequest(kInvalid, "Give mutedUntil, or null to unmute.");
  VES_TRY(auto raw, http::optionalString(body, "mutedUntil", kInvalid));
  std::optional<std::int64_t> until;
  if (raw) {
    until = clock::parseIso(*raw);
    if (!until) return ApiError::badRequest(kInvalid, "mutedUntil must be an ISO 8601 time.");
    // A time equal to now also unmutes, which agrees with choicesOf, where a mute holds only while
    // its end is later than now.
    if (*until <= clock::nowMs()) until.reset();  // a time already past unmutes
  }
  // An empty until is written as null, which clears the mute while the row and its level remain.
  return changeChannelSetting(s, r, [&](store::Connection& c, const std::string& channelId) {
    c.run("UPDATE channel_notification_settings SET muted_until = ? WHERE channel_id = ? AND user_id = ?", until,
          channelId, r.userId());
  });
}

}  // namespace

void registerRoutes(http::Router& router, app::Services& s) {
  const app::ApiRoutes bind(router, s);
  bind("GET", "/notifications", list);
  bind("GET", "/notifications/unread-count", unread);
  bind("GET", "/notifications/channel-tag-counts", tagCounts);
  bind("POST", "/notifications/read", markRead);
  bind("PUT", "/servers/{server:uuid}/membership/mentions", mentionPreference);
  bind("PUT", "/channels/{channel:uuid}/notification-preference", notificationLevel);
  bind("PUT", "/channels/{channel:uuid}/mute", mute);
  // Subscribing is part of registration, so mentions, replies and reactions begin to produce
  // notifications once the routes are set up.
  observeChannelMessages(s);
}

}  // namespace vesmoro::notify
