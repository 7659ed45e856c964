// Invites: moderators hand out codes, anyone signed in can look one up, and
// joining checks bans, expiry and use limits. A server's vanity code works as
// an invite that never ends.
#include <nlohmann/json.hpp>

#include "admin/moderation.h"
#include "app/api_routes.h"
#include "chat/access.h"
#include "chat/errors.h"
#include "chat/records.h"
#include "chat/server_setup.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "invites/direct.h"
#include "invites/module.h"
#include "invites/rules.h"

namespace vesmoro::invites {
namespace {

using http::HandlerResult;
using http::Request;
using http::Response;
using nlohmann::json;

constexpr int kMaxUsesLimit = 1000;

ApiError notFound() { return ApiError::notFound("invites.not_found", "This invite does not exist."); }

// readInvite picks columns by position, so this order and its indexes must change together.
constexpr const char* kInviteColumns = "id, server_id, code, creator_id, created_at, expires_at, max_uses, use_count";

struct InviteRow {
  std::string id, serverId, code, creatorId;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> expiresAt, maxUses;
  std::int64_t useCount = 0;
};

InviteRow readInvite(store::Statement& st) {
  return {st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4), st.optInteger(5), st.optInteger(6),
          st.integer(7)};
}

json timeOrNull(const std::optional<std::int64_t>& ms) { return ms ? json(clock::iso(*ms)) : json(nullptr); }

// Runs one extra query per invite for the creator's name, which is empty when the user row no
// longer exists.
json inviteJson(store::Connection& c, const InviteRow& i) {
  auto creator = c.query("SELECT display_name FROM users WHERE id = ?", i.creatorId);
  return {{"id", i.id},
          {"code", i.code},
          {"createdAt", clock::iso(i.createdAt)},
          {"creatorDisplayName", creator.step() ? creator.text(0) : ""},
          {"maxUses", i.maxUses ? json(*i.maxUses) : json(nullptr)},
          {"useCount", i.useCount},
          {"expiresAt", timeOrNull(i.expiresAt)}};
}

/// What a code leads to: an invite row, or a server's vanity code (no row).
struct Resolved {
  std::string serverId;
  // Empty for a vanity code, which therefore has no expiry, use limit or count.
  std::optional<InviteRow> invite;
};

// Looks among invites first and then among vanity codes, so an invite wins if both match. A code
// that normalises to nothing is treated as unknown without a query.
std::optional<Resolved> resolve(store::Connection& c, const std::string& rawCode) {
  auto code = normaliseCode(rawCode);
  if (code.empty()) return std::nullopt;
  auto st = c.query(std::string("SELECT ") + kInviteColumns + " FROM invites WHERE code = ?", code);
  if (st.step()) {
    auto row = readInvite(st);
    return Resolved{row.serverId, row};
  }
  auto vanity = c.query("SELECT id FROM servers WHERE vanity_code = ?", chat::normaliseVanity(code));
  if (vanity.step()) return Resolved{vanity.text(0), std::nullopt};
  return std::nullopt;
}

std::int64_t memberCount(store::Connection& c, const std::string& serverId) {
  // COUNT without grouping returns one row even when nothing matches, so the result of step needs
  // no check.
  auto st = c.query("SELECT COUNT(*) FROM server_members WHERE server_id = ?", serverId);
  st.step();
  return st.integer(0);
}

HandlerResult create(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto hours, http::optionalInt(body, "expiresInHours", "invites.expiry_invalid"));
  VES_TRY(auto unlimited, http::optionalBool(body, "isUnlimited", "invites.expiry_invalid"));
  VES_TRY(auto maxUses, http::optionalInt(body, "maxUses", "invites.max_uses_invalid"));
  auto life = lifetime(hours, unlimited);
  if (!life.ok)
    return ApiError::badRequest("invites.expiry_invalid", "Give expiresInHours 1-168, or isUnlimited true.");
  // Both ends are allowed: 1 and 1000 pass, 0 and 1001 are refused. A missing maxUses skips the
  // test and leaves the invite without a use limit.
  if (maxUses && (*maxUses < 1 || *maxUses > kMaxUsesLimit))
    return ApiError::badRequest("invites.max_uses_invalid", "maxUses must be 1-1000, or null.");
  VES_TRY(auto invite, createInvite(s, r.param("server"), r.userId(), life.hours, maxUses));
  return http::ok(invite);
}

HandlerResult list(app::Services& s, Request& r) {
  auto c = s.db.connect();
  VES_TRY(auto m, chat::requireServerPerm(c, r.param("server"), r.userId(), chat::Perm::ManageInvites));
  // The id breaks ties between invites created in the same millisecond, which keeps the order
  // stable between calls.
  auto st = c.query(std::string("SELECT ") + kInviteColumns +
                        " FROM invites WHERE server_id = ? ORDER BY created_at DESC, id",
                    m.server.id);
  json out = json::array();
  while (st.step()) out.push_back(inviteJson(c, readInvite(st)));
  return http::ok(out);
}

HandlerResult remove(app::Services& s, Request& r) {
  return s.db.transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, chat::loadMembership(c, r.param("server"), r.userId()));
    // Matching the server as well means an invite id belonging to another server answers as not
    // found, instead of being judged by the caller's rights in this one.
    auto st = c.query("SELECT creator_id FROM invites WHERE id = ? AND server_id = ?", r.param("invite"), m.server.id);
    if (!st.step()) return notFound();
    // Managers delete any invite; whoever made one may take it back.
    if (!m.can(chat::Perm::ManageInvites) && st.text(0) != r.userId()) return chat::errors::messageForbidden();
    c.run("DELETE FROM invites WHERE id = ?", r.param("invite"));
    return Response::noContent();
  });
}

// Needs no membership and does not test usability: an expired or used-up invite is still shown,
// with its expiry and counts for the client to judge.
HandlerResult preview(app::Services& s, Request& r) {
  auto c = s.db.connect();
  auto found = resolve(c, r.param("code"));
  if (!found) return notFound();
  auto server = chat::findServer(c, found->serverId);
  if (!server) return ApiError::notFound("invites.server_not_found", "The server of this invite is gone.");
  // For a vanity code this is empty, so the answer carries null for expiresAt and maxUses and 0
  // for useCount.
  const auto& i = found->invite;
  return http::ok({{"serverId", server->id},
                   {"serverName", server->name},
                   {"serverIconUrl", server->iconKey ? json(s.storage.publicUrl(*server->iconKey)) : json(nullptr)},
                   {"memberCount", memberCount(c, server->id)},
                   {"expiresAt", i ? timeOrNull(i->expiresAt) : json(nullptr)},
                   {"maxUses", i && i->maxUses ? json(*i->maxUses) : json(nullptr)},
                   {"useCount", i ? i->useCount : 0}});
}

HandlerResult join(app::Services& s, Request& r) {
  std::string serverId;
  // The limit check, the raised count and the new member belong in one transaction; apart, two
  // people could both pass the check on an invite's last use.
  VES_TRY(auto answer, s.db.transaction([&](store::Connection& c) -> Result<json> {
    if (!c.query("SELECT 1 FROM users WHERE id = ?", r.userId()).step())
      return ApiError::notFound("invites.current_user_unavailable", "Your account is not available.");
    auto found = resolve(c, r.param("code"));
    if (!found) return notFound();
    // Kept outside the lambda because the event after the transaction needs it.
    serverId = found->serverId;
    if (!chat::findServer(c, serverId))
      return ApiError::notFound("invites.server_not_found", "The server of this invite is gone.");
    // Membership and ban are tested before the invite's own state, so neither refusal uses up a
    // place, and a member opening an expired invite hears that they already belong.
    if (chat::isMember(c, serverId, r.userId()))
      return ApiError::conflict("invites.already_member", "You are already a member of this server.");
    if (admin::isBanned(c, serverId, r.userId()))
      return ApiError::forbidden("invites.server_banned", "You are banned from this server.");
    // A vanity code skips this block, but the membership and ban checks above still apply to it.
    if (const auto& i = found->invite) {
      switch (usability(i->expiresAt, i->maxUses, i->useCount, clock::nowMs())) {
        case Usability::Expired: return ApiError(410, "invites.expired", "This invite has expired.");
        case Usability::UsedUp: return ApiError(410, "invites.max_uses_exceeded", "This invite has been used up.");
        case Usability::Usable: break;
      }
      c.run("UPDATE invites SET use_count = use_count + 1 WHERE id = ?", i->id);
    }
    chat::addMember(c, serverId, r.userId());
    // Loaded after addMember, since the membership that serverJson describes does not exist before
    // it.
    VES_TRY(auto m, chat::loadMembership(c, serverId, r.userId()));
    return chat::serverJson(chat::serviceContext(), c, m);
  }));
  // Sent after the transaction, so a refused join announces nothing and a listener that queries on
  // this event can find the new member. The name has to equal what groupName builds for a server.
  s.hub.emit("server:" + serverId, "ServerMembersChanged", json{{"serverId", serverId}});
  return http::ok(answer);
}

}  // namespace

// Shared by create and sendDirectInvite. The permission is checked here for both, but the ranges
// of hours and maxUses are not, so callers must validate them first.
Result<json> createInvite(app::Services& s, const std::string& serverId, const std::string& userId,
                          std::optional<int> hours, std::optional<std::int64_t> maxUses) {
  return s.db.transaction([&](store::Connection& c) -> Result<json> {
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, userId, chat::Perm::CreateInvites));
    auto now = clock::nowMs();
    // Filled by position, so the values must follow the field order of InviteRow: the creator, the
    // creation time, no expiry yet, the use limit and a count of 0.
    InviteRow row{crypto::newUuid(), serverId, newCode(), userId, now, std::nullopt, maxUses, 0};
    // Widened before multiplying, as a 32-bit int of milliseconds would overflow from 597 hours.
    // For 24 hours this adds 86400000. Without hours expiresAt stays empty and the invite never
    // ends.
    if (hours) row.expiresAt = now + std::int64_t{*hours} * 3600 * 1000;
    // A code equal to an existing one or to a vanity code would be ambiguous: draw again.
    while (c.query("SELECT 1 FROM invites WHERE code = ? UNION SELECT 1 FROM servers WHERE vanity_code = ?", row.code,
                   chat::normaliseVanity(row.code))
               .step())
      row.code = newCode();
    // use_count is not listed, so the stored value comes from the table's default, while the JSON
    // returned below takes its 0 from row.
    c.run("INSERT INTO invites (id, server_id, code, creator_id, created_at, expires_at, max_uses) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          row.id, serverId, row.code, userId, now, row.expiresAt, row.maxUses);
    return inviteJson(c, row);
  });
}

void registerRoutes(http::Router& router, app::Services& s) {
  const app::ApiRoutes bind(router, s);
  // The placeholder names must equal those the handlers pass to r.param. The server and invite ids
  // are constrained to UUIDs, whereas {code} is left open because resolve normalises whatever
  // arrives and also accepts vanity codes.
  const std::string I = "/servers/{server:uuid}/invites";
  bind("POST", I, create);
  bind("GET", I, list);
  bind("DELETE", I + "/{invite:uuid}", remove);
  bind("POST", I + "/direct-messages", sendDirectInvite);
  bind("GET", "/invites/{code}", preview);
  bind("POST", "/invites/{code}/join", join);
}

}  // namespace vesmoro::invites
