import { describe, expect, it } from "vitest";
import type { ActorContext } from "../../../core/admin/hierarchy";
import type { Role, Server } from "../../../core/records/types";
import { member } from "../../../core/testing/records";
import { inviteTargets, isEmptyMenu, menuModel } from "./menuItems";
import { popoutPosition, menuPosition, submenuOpensLeft } from "./placement";

const role = (id: string, position: number, isSystemDefault = false): Role => ({
  id, name: id, colorHex: null, permissions: [], position, isSystemDefault, displaySeparately: false, mentionable: false,
});
const roles = [role("everyone", 0, true), role("admin", 8), role("mod", 5), role("helper", 2)];
const server = (currentUserPermissions: string[], ownerId = "owner"): Server =>
  ({ id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId, currentUserPermissions, memberCount: 4 }) as unknown as Server;

const ALL = ["ManageRoles", "KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers"];
const ctxOf = (userId: string, perms: string[], myRoles: string[]): ActorContext => ({
  server: server(perms),
  userId,
  me: member(userId, { roleIds: myRoles }),
  roles,
});

describe("member menu items over rights and hierarchy", () => {
  const helper = member("h", { roleIds: ["helper"] });
  const peer = member("p", { roleIds: ["mod"] });
  const bot = member("b", { isBot: true });
  const owner = member("owner");
  it.each([
    { who: "owner on a helper", ctx: ctxOf("owner", [], []), target: helper, social: ["roles", "message", "block"], moderation: ["timeout", "serverMute", "ban", "kick"] },
    { who: "a moderator with every right on a lower helper", ctx: ctxOf("m", ALL, ["mod"]), target: helper, social: ["roles", "message", "block"], moderation: ["timeout", "serverMute", "ban", "kick"] },
    { who: "a moderator on a peer of equal rank", ctx: ctxOf("m", ALL, ["mod"]), target: peer, social: ["message", "block"], moderation: [] },
    { who: "a moderator on the owner", ctx: ctxOf("m", ALL, ["mod"]), target: owner, social: ["message", "block"], moderation: [] },
    { who: "a moderator with only the timeout right", ctx: ctxOf("m", ["TimeoutMembers"], ["mod"]), target: helper, social: ["message", "block"], moderation: ["timeout"] },
    { who: "a member without rights", ctx: ctxOf("c", [], []), target: helper, social: ["message", "block"], moderation: [] },
    { who: "anyone on a bot: no message or block", ctx: ctxOf("owner", [], []), target: bot, social: ["roles"], moderation: ["timeout", "serverMute", "ban", "kick"] },
  ])("$who", ({ ctx, target, social, moderation }) => {
    const m = menuModel(ctx, target, 0);
    expect(m.social).toEqual(social);
    expect(m.moderation).toEqual(moderation);
    expect(m.localAudio).toBe(true);
  });

  it("on oneself: own roles with ManageRoles, never moderation or local audio; without roles to grant the menu is empty", () => {
    const withRights = menuModel(ctxOf("m", ALL, ["mod"]), member("m", { roleIds: ["mod"] }), 3);
    expect(withRights).toEqual({ social: ["roles"], localAudio: false, moderation: [] });
    const plain = menuModel(ctxOf("c", [], []), member("c"), 3);
    expect(isEmptyMenu(plain)).toBe(true);
  });

  it("invites are offered for servers where the user may invite and the person is not a known member", () => {
    const a = { ...server(["CreateInvites"]), id: "a" };
    const b = { ...server([]), id: "b" };
    const c = { ...server(["Administrator"]), id: "c" };
    const d = { ...server(["CreateInvites"]), id: "d" };
    const lists = { c: [member("x")], d: [member("y")] };
    expect(inviteTargets([a, b, c, d], lists, "me", "x").map((s) => s.id)).toEqual(["a", "d"]);
    expect(menuModel(ctxOf("c", [], []), member("x"), 2).social).toEqual(["invite", "message", "block"]);
  });
});

describe("placement", () => {
  const win = { width: 1280, height: 800 };
  it("keeps the menu 12 px inside the window", () => {
    expect(menuPosition(1270, 790, { width: 196, height: 520 }, win)).toEqual({ x: 1072, y: 268 });
    expect(menuPosition(2, 3, { width: 196, height: 520 }, win)).toEqual({ x: 12, y: 12 });
  });
  it("opens submenus to the left near the right edge", () => {
    expect(submenuOpensLeft(812, 1280)).toBe(false);
    expect(submenuOpensLeft(813, 1280)).toBe(true);
  });
  it.each([
    ["right of the anchor when it fits", { top: 200, left: 700, right: 800, bottom: 240 }, { top: 176, left: 818 }],
    ["left of the anchor when the right side is too narrow", { top: 200, left: 1000, right: 1240, bottom: 240 }, { top: 176, left: 642 }],
    ["kept inside at the bottom and top", { top: 790, left: 100, right: 200, bottom: 800 }, { top: 344, left: 218 }],
    ["never above 16 px", { top: 10, left: 100, right: 200, bottom: 30 }, { top: 16, left: 218 }],
  ])("popout %s", (_name, anchor, want) => {
    expect(popoutPosition(anchor, { width: 340, height: 440 }, win)).toEqual(want);
  });
});
