import { describe, expect, it, vi } from "vitest";
import type { PermissionOverride, Role, Server } from "../records/types";
import { member } from "../testing/records";
import { effectivePermissions, permissionTextKeys, serverPermission, canManageMessages } from "./permissions";
import { assignableRoles, groupMembers, mayEditMemberRoles, mayManageRole, mayModerate, rank, type ActorContext } from "./hierarchy";
import { timeoutRequest } from "./memberActions";
import { rulesToSave, toggleInRule, withEveryoneFirst } from "./overrides";
import { reorderedRoleIds } from "./roles";
import { normalizeEmojiKey, reactionRoleBody } from "./serverContent";

const role = (id: string, position: number, permissions: string[] = [], over: Partial<Role> = {}): Role => ({
  id,
  name: id,
  colorHex: null,
  permissions,
  position,
  isSystemDefault: false,
  displaySeparately: false,
  mentionable: false,
  ...over,
});
const everyoneRole = role("everyone", 0, ["ViewChannel", "SendMessages", "AddReactions"], { isSystemDefault: true });
const rule = (over: Partial<PermissionOverride>): PermissionOverride => ({
  targetType: "Everyone",
  targetRoleId: null,
  targetUserId: null,
  allowPermissions: [],
  denyPermissions: [],
  ...over,
});
const server = (over: Partial<Server> = {}): Server => ({ id: "s1", ownerId: "owner", currentUserPermissions: [], ...over }) as Server;

describe("effective permissions with overrides", () => {
  const roles = [everyoneRole, role("mod", 5, ["KickMembers"]), role("muted", 1)];
  const categoryOverrides = [
    rule({ denyPermissions: ["SendMessages"] }),
    rule({ targetType: "Role", targetRoleId: "mod", allowPermissions: ["SendMessages", "ManageMessages"] }),
  ];
  const channelOverrides = [
    rule({ targetType: "Role", targetRoleId: "muted", denyPermissions: ["AddReactions"] }),
    rule({ targetType: "Member", targetUserId: "u3", allowPermissions: ["SendMessages"] }),
    rule({ targetType: "Member", targetUserId: "u6", allowPermissions: ["SendMessages"], denyPermissions: ["ViewChannel"] }),
    rule({ targetType: "Member", targetUserId: "u7", allowPermissions: ["Administrator"] }),
  ];
  const has = (userId: string, roleIds: string[], p: string) =>
    effectivePermissions({ server: { ownerId: "owner" }, roles, member: { userId, roleIds }, categoryOverrides, channelOverrides }).has(p as never);

  it.each([
    ["everyone denied send by the category", "u1", [], "SendMessages", false],
    ["a role allow on the category wins over the everyone deny", "u2", ["mod"], "SendMessages", true],
    ["the category grants a role a permission it lacks", "u2", ["mod"], "ManageMessages", true],
    ["a channel role deny removes a default-role grant", "u4", ["muted"], "AddReactions", false],
    ["an allow on another of the member's roles outweighs a role deny", "u5", ["muted", "mod"], "SendMessages", true],
    ["a member rule on the channel beats everything", "u3", [], "SendMessages", true],
    ["a member deny of view takes every other right too", "u6", [], "SendMessages", false],
    ["an override cannot grant Administrator", "u7", [], "Administrator", false],
    ["the owner holds everything regardless", "owner", [], "ViewChannel", true],
  ])("%s", (_name, userId, roleIds, permission, expected) => {
    expect(has(userId, roleIds, permission)).toBe(expected);
  });

  it("Administrator on a role cannot be taken away by overrides", () => {
    const admin = [everyoneRole, role("admin", 3, ["Administrator"])];
    const deny = [rule({ denyPermissions: ["ViewChannel"] })];
    const set = effectivePermissions({ server: { ownerId: "x" }, roles: admin, member: { userId: "u", roleIds: ["admin"] }, channelOverrides: deny });
    expect(set.has("ViewChannel")).toBe(true);
  });
});

describe("checks and hierarchy", () => {
  const roles = [everyoneRole, role("top", 10), role("r5", 5), role("r4", 4), role("r0", 0)];
  const ctx = (me: string[], perms: string[] = ["ManageRoles", "KickMembers"], userId = "me"): ActorContext => ({
    server: server({ currentUserPermissions: perms }),
    userId,
    me: member(userId, { roleIds: me }),
    roles,
  });

  it("the owner without any role passes every check and may moderate everyone except themself", () => {
    const owner: ActorContext = { server: server(), userId: "owner", me: null, roles };
    expect(serverPermission(owner.server, "owner", "ManageServerSettings")).toBe(true);
    expect(mayModerate(owner, member("x", { roleIds: ["top"] }), "BanMembers")).toBe(true);
    expect(mayModerate(owner, member("owner"), "BanMembers")).toBe(false);
    expect(serverPermission(null, "owner", "ManageRoles")).toBe(false);
  });

  it("a rank-5 member manages roles below 5 only; a member without roles manages none", () => {
    const five = ctx(["r5"]);
    expect(rank(five.me!, roles)).toBe(5);
    expect(["r4", "r0", "everyone", "r5", "top"].map((id) => mayManageRole(five, roles.find((r) => r.id === id)!))).toEqual([
      true,
      true,
      true,
      false,
      false,
    ]);
    expect(assignableRoles(five).map((r) => r.id)).toEqual(["r4", "r0"]);
    const none = ctx([]);
    expect(roles.some((r) => mayManageRole(none, r))).toBe(false);
  });

  it("may edit own roles with ManageRoles but never moderate oneself or the owner", () => {
    const c = ctx(["r5"]);
    expect(mayEditMemberRoles(c, c.me!)).toBe(true);
    expect(mayModerate(c, c.me!, "KickMembers")).toBe(false);
    expect(mayEditMemberRoles(c, member("owner"))).toBe(false);
    expect(mayModerate(c, member("low", { roleIds: ["r4"] }), "KickMembers")).toBe(true);
    expect(mayModerate(c, member("peer", { roleIds: ["r5"] }), "KickMembers")).toBe(false);
    expect(mayModerate(c, member("low", { roleIds: ["r4"] }), "BanMembers")).toBe(false);
  });

  it("manage messages also reads the channel's own list when present", () => {
    const ch = { currentUserPermissions: ["ManageMessages"] } as never;
    expect(canManageMessages(server(), ch, "u")).toBe(true);
    expect(canManageMessages(server(), { currentUserPermissions: undefined } as never, "u")).toBe(false);
  });

  it("groups members by separately shown role, then online, then offline by rank", () => {
    const rs = [everyoneRole, role("staff", 9, [], { displaySeparately: true }), role("vip", 3)];
    const groups = groupMembers(
      [
        member("b", { roleIds: ["staff"] }),
        member("a", { roleIds: ["staff"], nickname: "Zed" }),
        member("c"),
        member("d", { status: "offline" }),
        member("e", { status: "offline", roleIds: ["vip"] }),
      ],
      rs,
    );
    expect(groups.map((g) => `${g.key}:${g.members.map((m) => m.userId).join(",")}`)).toEqual(["role:staff:b,a", "online:c", "offline:e,d"]);
  });

  it("permission text keys lower the first letter", () => {
    expect(permissionTextKeys("ManageRoles").label).toBe("serverPermissions.manageRoles.label");
  });
});

describe("moderation inputs", () => {
  const now = new Date("2026-03-01T12:00:00").getTime();
  it.each([
    ["a preset", { preset: 60 }, " spam ", { durationMinutes: 60, untilUtc: null, reason: "spam" }],
    ["a custom end in the future", { customLocal: "2026-03-01T13:30" }, "", { durationMinutes: null, untilUtc: new Date("2026-03-01T13:30").toISOString(), reason: null }],
    ["a custom end a minute ago", { customLocal: "2026-03-01T11:59" }, "", { error: "moderation.dialog.timeoutInvalid" }],
    ["a custom end that does not parse", { customLocal: "tomorrow" }, "", { error: "moderation.dialog.timeoutInvalid" }],
  ])("%s", (_name, choice, reason, expected) => {
    expect(timeoutRequest(choice, reason, now)).toEqual(expected);
  });
});

describe("override editors", () => {
  it("the sidebar dialog puts everyone first and saves without empty rules", () => {
    const roleRule = rule({ targetType: "Role", targetRoleId: "r1" });
    const shown = withEveryoneFirst([roleRule]);
    expect(shown[0]!.targetType).toBe("Everyone");
    const edited = [toggleInRule(shown[0]!, "SendMessages", "deny"), roleRule];
    expect(rulesToSave(edited)).toEqual([rule({ denyPermissions: ["SendMessages"] })]);
  });

  it("clicks move a permission between allow and deny", () => {
    let r = rule({ denyPermissions: ["Speak"] });
    r = toggleInRule(r, "Speak", "allow");
    expect([r.allowPermissions, r.denyPermissions]).toEqual([["Speak"], []]);
    r = toggleInRule(r, "Speak", "allow");
    expect([r.allowPermissions, r.denyPermissions]).toEqual([[], []]);
  });
});

describe("role reorder", () => {
  const list = ["locked", "a", "b", "c"].map((id, i) => role(id, 10 - i));
  it.each([
    ["dropping above a locked role lands just below it", 2, 0, ["locked", "b", "a", "c"]],
    ["moving down counts the removed slot", 1, 3, ["locked", "b", "a", "c"]],
    ["to the end", 1, 9, ["locked", "b", "c", "a"]],
    ["onto itself sends nothing", 1, 1, null],
  ])("%s", (_name, from, drop, expected) => {
    expect(reorderedRoleIds(list, from, drop, 1)).toEqual(expected);
  });
});

describe("reaction roles", () => {
  it("turns plain emoji into unicode keys and needs all four parts", () => {
    expect(normalizeEmojiKey(" 🎉 ")).toBe("unicode:🎉");
    expect(normalizeEmojiKey("custom:e1")).toBe("custom:e1");
    expect(reactionRoleBody({ channelId: "c", messageId: " m ", emoji: "🎉", roleId: "r" })).toEqual({
      channelId: "c",
      messageId: "m",
      emojiKey: "unicode:🎉",
      roleId: "r",
    });
    expect(reactionRoleBody({ channelId: "c", messageId: "  ", emoji: "🎉", roleId: "r" })).toBeNull();
  });
});

describe("optimistic member changes", () => {
  it("a refused role change is put back and the member data reloaded", async () => {
    const { serverApi } = await import("../api/serverApi");
    const loader = await import("../servers/serverLoader");
    const { useServerStore } = await import("../servers/serverStore");
    const { toggleMemberRole } = await import("./memberActions");
    useServerStore.getState().setMembers("s1", [member("u1", { roleIds: ["a"] })]);
    let seen: string[] = [];
    const update = vi.spyOn(serverApi, "updateMemberRoles").mockImplementation(async () => {
      seen = useServerStore.getState().members.s1![0]!.roleIds;
      throw new Error("refused");
    });
    const reload = vi.spyOn(loader, "reloadServer").mockResolvedValue(undefined);
    expect(await toggleMemberRole("s1", "u1", "b")).toBe(false);
    expect(seen).toEqual(["a", "b"]);
    expect(useServerStore.getState().members.s1![0]!.roleIds).toEqual(["a"]);
    expect(reload).toHaveBeenCalledWith("s1");
    update.mockRestore();
    reload.mockRestore();
  });
});
