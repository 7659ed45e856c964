// Role calls: the roles of a server, their order and who holds them.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/ordering.h"
#include "chat/records.h"
#include "chat/text_rules.h"
#include "core/crypto.h"
#include "http/json_fields.h"

namespace vesmoro::chat::roles {
namespace {

using http::Response;

// One row of the roles table in memory. findRole and create fill it by position, so the order of
// the fields must match both.
struct RoleRow {
  std::string id;
  std::string name;
  std::optional<std::string> colorHex;
  PermSet permissions = 0;
  // A higher number stands higher in the list. The roles other than the default one are kept at
  // 1..n within a server.
  int position = 0;
  bool isDefault = false;
  bool displaySeparately = false;
  bool mentionable = false;
};

// Both ids must match, so a role of another server looks the same as one that does not exist. The
// later updates by role id alone depend on this check having been made.
std::optional<RoleRow> findRole(store::Connection& c, const std::string& serverId, const std::string& roleId) {
  auto st = c.query(
      "SELECT id, name, color_hex, permissions, position, is_default, display_separately, mentionable "
      "FROM roles WHERE id = ? AND server_id = ?",
      roleId, serverId);
  if (!st.step()) return std::nullopt;
  return RoleRow{st.text(0),    st.text(1),    st.optText(2), static_cast<PermSet>(st.integer(3)),
                 static_cast<int>(st.integer(4)), st.boolean(5), st.boolean(6), st.boolean(7)};
}

// Has the same keys as rolesJson in records.cpp, so that a role looks alike in a list and as the
// answer to a change. A new field belongs in both.
json roleJson(const RoleRow& r) {
  return {{"id", r.id},
          {"name", r.name},
          {"colorHex", r.colorHex ? json(*r.colorHex) : json(nullptr)},
          {"permissions", permNames(r.permissions)},
          {"position", r.position},
          {"isSystemDefault", r.isDefault},
          {"displaySeparately", r.displaySeparately},
          {"mentionable", r.mentionable}};
}

// The event names the server but carries no roles, so it reveals no details to the group. Call it
// after the transaction has succeeded: a client that reloads at once must find the new state.
void rolesChanged(Context& ctx, const std::string& serverId) {
  if (ctx.publish) ctx.publish(serverGroup(serverId), "ServerRolesChanged", {{"serverId", serverId}});
}

// The ManageRoles permission alone is not enough. Anyone but the owner also needs a rank above 0,
// because the later checks compare roles with the caller's own highest one.
Result<Membership> requireRoleManager(store::Connection& c, const std::string& serverId, const std::string& userId) {
  VES_TRY(auto m, requireServerPerm(c, serverId, userId, Perm::ManageRoles));
  if (!m.isOwner() && m.rank <= 0) return errors::forbidden("You need a role of your own to manage roles.");
  return m;
}

}  // namespace

// Being a member is enough to see the roles; no managing permission is asked for.
HandlerResult list(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  return http::ok(rolesJson(c, m.server.id));
}

HandlerResult create(Context& ctx, Request& req) {
  // The body has to be a JSON object, but nothing in it is used. A role starts with fixed values
  // and gets its name, colour and permissions through update.
  VES_TRY(auto body, req.jsonObject());
  (void)body;
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireRoleManager(c, serverId, req.userId()));
    // The new role goes just above the default role, where its creator can manage it.
    c.run("UPDATE roles SET position = position + 1 WHERE server_id = ? AND is_default = 0", serverId);
    // Position 1 has just been freed: roles at 1, 2 and 3 now stand at 2, 3 and 4. Both statements
    // share the transaction, so a failed insert does not leave a gap. The role starts without
    // permissions, so creating it gives nobody new rights.
    RoleRow r{crypto::newUuid(), "new role", std::nullopt, 0, 1, false, false, false};
    c.run("INSERT INTO roles (id, server_id, name, permissions, position) VALUES (?, ?, ?, 0, 1)", r.id, serverId,
          r.name);
    return http::ok(roleJson(r));
  }));
  rolesChanged(ctx, serverId);
  return answer;
}

// A partial update: a key that is absent from the body keeps its stored value. The role is read,
// checked and written in one transaction, so the permission comparison is made against the values
// being replaced.
HandlerResult update(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireRoleManager(c, serverId, req.userId()));
    auto role = findRole(c, serverId, req.param("role"));
    if (!role) return errors::notFound("The role was not found.");
    if (!mayManageRole(m.actor(), role->isDefault, role->position))
      return errors::forbidden("This role is not below your highest role.");
    // Changes go into a copy, because the checks below still need the stored permissions and the
    // default flag.
    RoleRow next = *role;
    if (body.contains("permissions")) {
      VES_TRY(auto names, http::stringList(body, "permissions", "common.request_invalid"));
      // The XOR in the next check finds the permissions that differ, so taking one away needs the
      // same right as granting it. If the role has bits 6 and 3 is requested, the difference is 5.
      // A caller holding 5 may do this, though bit 2 is not theirs, since it stays as it was. A
      // caller holding 1 is refused over bit 4.
      auto set = permSetFromNames(names);
      if (!set) return errors::invalid("Unknown permission name.");
      // Nobody hands out a permission they do not hold themselves.
      if ((*set ^ role->permissions) & ~m.perms)
        return errors::forbidden("You can only change permissions you hold.");
      next.permissions = *set;
    }
    // The default role keeps its name, colour and flags; only its permissions change.
    if (!role->isDefault) {
      // For the default role this whole block is skipped, so a name or colour sent for it is
      // ignored without an error.
      if (body.contains("name")) {
        VES_TRY(auto raw, http::requireString(body, "name", "common.request_invalid"));
        auto name = cleanName(raw, kRoleNameMax);
        if (!name) return errors::invalid("The name must be 1-64 characters on one line.");
        next.name = *name;
      }
      if (body.contains("colorHex")) {
        VES_TRY(auto color, http::optionalString(body, "colorHex", "common.request_invalid"));
        if (color && !color->empty() && !isColorHex(*color)) return errors::invalid("colorHex must look like #1ABC9C.");
        // A present key with null or an empty text removes the colour. Leaving the key out keeps
        // it, which is why contains is asked first.
        next.colorHex = color && !color->empty() ? color : std::nullopt;
      }
      // An absent flag gives an empty optional and leaves the stored value alone, so false can be
      // told apart from not sent.
      VES_TRY(auto separate, http::optionalBool(body, "displaySeparately", "common.request_invalid"));
      VES_TRY(auto mentionable, http::optionalBool(body, "mentionable", "common.request_invalid"));
      if (separate) next.displaySeparately = *separate;
      if (mentionable) next.mentionable = *mentionable;
    }
    // Writes the editable columns together, with unchanged ones getting their old value back. The
    // position is not among them, as it changes through order, create and remove.
    c.run(
        "UPDATE roles SET name = ?, color_hex = ?, permissions = ?, display_separately = ?, mentionable = ? "
        "WHERE id = ?",
        next.name, next.colorHex, static_cast<std::int64_t>(next.permissions), next.displaySeparately,
        next.mentionable, next.id);
    return http::ok(roleJson(next));
  }));
  rolesChanged(ctx, serverId);
  return answer;
}

// Deletes a role, its overrides and the gap it leaves in one transaction. Deleting position 2 of
// 1, 2, 3, 4 moves 3 and 4 down to 2 and 3.
HandlerResult remove(Context& ctx, Request& req) {
  const auto& serverId = req.param("server");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, requireRoleManager(c, serverId, req.userId()));
    auto role = findRole(c, serverId, req.param("role"));
    if (!role) return errors::notFound("The role was not found.");
    // Tested before the rank check, which can therefore be told outright that the role is not the
    // default one.
    if (role->isDefault) return errors::invalid("The default role cannot be deleted.");
    if (!mayManageRole(m.actor(), false, role->position))
      return errors::forbidden("This role is not below your highest role.");
    // Overrides point at a role through a type and an id, so they are removed by that pair.
    // Otherwise they would stay behind with an id that matches no role.
    c.run("DELETE FROM permission_overrides WHERE server_id = ? AND target_type = 'Role' AND target_id = ?", serverId,
          role->id);
    c.run("DELETE FROM roles WHERE id = ?", role->id);
    // Positions stay 1..n so that reordering compares like with like.
    c.run("UPDATE roles SET position = position - 1 WHERE server_id = ? AND is_default = 0 AND position > ?",
          serverId, role->position);
    return true;
  }));
  (void)done;
  rolesChanged(ctx, serverId);
  return Response::noContent();
}

// Takes the complete list of non-default roles in the wanted order, not a single move. Nothing is
// written until the whole order has been accepted.
HandlerResult order(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  // contains must come first, because indexing a missing key of a non-const JSON object would
  // insert it.
  if (!body.contains("roleIds") || !body["roleIds"].is_array()) return errors::invalid("'roleIds' must be a list.");
  VES_TRY(auto ids, http::stringList(body, "roleIds", "common.request_invalid"));
  const auto& serverId = req.param("server");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, requireRoleManager(c, serverId, req.userId()));
    // Read inside the transaction, so the list is compared with the roles as they are now. A role
    // created since the client loaded its list makes the request invalid instead of being
    // misplaced.
    std::vector<RoleSlot> current;
    auto st = c.query("SELECT id, position FROM roles WHERE server_id = ? AND is_default = 0", serverId);
    while (st.step()) current.push_back({st.text(0), static_cast<int>(st.integer(1))});
    auto result = reorderRoles(current, ids, m.actor());
    if (result.problem == ReorderProblem::Invalid)
      return errors::invalid("roleIds must list every role except the default one, once.");
    if (result.problem == ReorderProblem::Forbidden)
      return errors::forbidden("Only roles below your highest role can move, and only below it.");
    // The positions come from roles read for this server above, so the id alone is enough here.
    for (const auto& [id, pos] : result.positions) c.run("UPDATE roles SET position = ? WHERE id = ?", pos, id);
    return true;
  }));
  (void)done;
  rolesChanged(ctx, serverId);
  return Response::noContent();
}

// Replaces a member's roles with the given list, so a role left out is taken away and an empty
// list removes them all. The checks come before the first write.
HandlerResult memberRoles(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  if (!body.contains("roleIds") || !body["roleIds"].is_array()) return errors::invalid("'roleIds' must be a list.");
  VES_TRY(auto ids, http::stringList(body, "roleIds", "common.request_invalid"));
  const auto& serverId = req.param("server");
  const auto& targetId = req.param("user");
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    // Plain membership is loaded here instead of requireRoleManager. mayEditMemberRoles then
    // decides, from the caller, whether the target is the caller or the owner, and the target's
    // rank.
    VES_TRY(auto m, loadMembership(c, serverId, req.userId()));
    if (!isMember(c, serverId, targetId)) return errors::memberNotFound();
    bool self = targetId == req.userId();
    if (!mayEditMemberRoles(m.actor(), self, targetId == m.server.ownerId, memberRank(c, serverId, targetId)))
      return errors::forbidden();
    // The sets drop duplicates, so an id sent twice is stored once, and they make the two
    // comparisons below simple lookups.
    std::set<std::string> wanted(ids.begin(), ids.end()), had;
    auto st = c.query("SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?", serverId, targetId);
    while (st.step()) had.insert(st.text(0));
    // Unknown roles, roles of other servers and the default role are refused before any rank is
    // compared.
    for (const auto& id : wanted) {
      auto role = findRole(c, serverId, id);
      if (!role || role->isDefault) return errors::invalid("Every role must be a non-default role of this server.");
    }
    // Collects the roles that are given or taken. With A and B held and B and C wanted, that is A
    // and C. B is not checked, so a caller may leave a role above their own in place while
    // changing others.
    std::set<std::string> changed;
    for (const auto& id : wanted)
      if (!had.count(id)) changed.insert(id);
    for (const auto& id : had)
      if (!wanted.count(id)) changed.insert(id);
    for (const auto& id : changed) {
      // A wanted role was found above, so a missing one here can only be a role the member had. It
      // has no position to compare, and it may be dropped.
      auto role = findRole(c, serverId, id);
      if (role && !mayManageRole(m.actor(), false, role->position))
        return errors::forbidden("Only roles below your highest role can be given or taken.");
    }
    // The rows are replaced as a whole; the roles that stay are inserted again in the same
    // transaction.
    c.run("DELETE FROM member_roles WHERE server_id = ? AND user_id = ?", serverId, targetId);
    for (const auto& id : wanted)
      c.run("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)", serverId, targetId, id);
    return true;
  }));
  (void)done;
  // This changes who holds roles, not the roles themselves, so it sends the member event and not
  // rolesChanged.
  if (ctx.publish) ctx.publish(serverGroup(serverId), "ServerMembersChanged", {{"serverId", serverId}});
  return Response::noContent();
}

}  // namespace vesmoro::chat::roles
