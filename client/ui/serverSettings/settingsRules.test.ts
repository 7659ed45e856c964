import { describe, expect, it } from "vitest";
import type { ActorContext } from "../../core/admin/hierarchy";
import { reorderedRoleIds } from "../../core/admin/roles";
import type { Server } from "../../core/records/types";
import { member, role } from "../../core/testing/records";
import { railOffersSettings } from "../servers/ServerRail/ServerRail";
import { emojiFileAccepted } from "./sections/EmojisSection";
import { filterMembers, memberAbilities } from "./sections/MembersSection";
import { lockedCount } from "./sections/RoleList";
import { firstSection, inviteAccess, inviteLifetime, settingsSections } from "./settingsRules";

const server = (permissions: string[], ownerId = "owner") =>
  ({ id: "s", name: "S", iconUrl: null, backgroundUrl: null, ownerId, currentUserPermissions: permissions }) as unknown as Server;

describe("who sees which section", () => {
  const everything = ["general", "permissions", "roles", "reactionRoles", "emojis", "members", "moderation", "bans", "invites"];
  it.each([
    ["the owner without roles", server([], "me"), everything, "general"],
    ["an administrator", server(["Administrator"]), everything, "general"],
    ["nothing at all", server([]), [], "general"],
    ["ManageServerSettings", server(["ManageServerSettings"]), ["general"], "general"],
    ["EditChannels", server(["EditChannels"]), ["permissions"], "permissions"],
    ["ManageRoles", server(["ManageRoles"]), ["roles", "reactionRoles", "members", "moderation", "bans"], "roles"],
    ["ManageCustomEmoji", server(["ManageCustomEmoji"]), ["emojis"], "emojis"],
    ["KickMembers", server(["KickMembers"]), ["members", "moderation", "bans"], "moderation"],
    ["TimeoutMembers and invites", server(["TimeoutMembers", "CreateInvites"]), ["members", "moderation", "bans", "invites"], "moderation"],
    ["ManageInvites only", server(["ManageInvites"]), ["invites"], "invites"],
  ])("%s", (_name, s, sections, first) => {
    const shown = settingsSections(s, "me");
    expect(shown).toEqual(sections);
    expect(firstSection(shown)).toBe(first);
  });

  it.each([
    ["the owner", server([], "me"), true],
    ["ManageServerSettings", server(["ManageServerSettings"]), true],
    ["ManageRoles", server(["ManageRoles"]), true],
    // The rail counts the two rights as such: an administrator without them gets no item there.
    ["Administrator alone", server(["Administrator"]), false],
    ["ManageInvites alone", server(["ManageInvites"]), false],
  ])("the rail menu offers settings with %s: %s", (_, s, expected) => {
    expect(railOffersSettings(s, "me")).toBe(expected);
  });
});

describe("invites", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  const at = (minutes: number, seconds = 0) => new Date(now + minutes * 60_000 + seconds * 1000).toISOString();
  it.each([
    ["no end", null, { key: "serverSettings.invites.lifetimeUnlimited" }],
    ["already passed", at(-1), { key: "serverSettings.invites.lifetimeExpired" }],
    ["ends right now", at(0), { key: "serverSettings.invites.lifetimeExpired" }],
    ["a few seconds round up to a minute", at(0, 5), { key: "serverSettings.invites.lifetimeMinutes", days: 0, hours: 0, minutes: 1 }],
    ["59 minutes and change", at(59, 1), { key: "serverSettings.invites.lifetimeHoursMinutes", days: 0, hours: 1, minutes: 0 }],
    ["a day less a minute", at(1439), { key: "serverSettings.invites.lifetimeHoursMinutes", days: 0, hours: 23, minutes: 59 }],
    ["a day and a half", at(2160), { key: "serverSettings.invites.lifetimeDaysHours", days: 1, hours: 12, minutes: 0 }],
  ])("remaining lifetime: %s", (_name, expiresAt, expected) => {
    expect(inviteLifetime({ expiresAt }, now)).toEqual(expected);
  });

  it("names the access the user has", () => {
    expect([inviteAccess(true, true), inviteAccess(true, false), inviteAccess(false, true)]).toEqual(["createManage", "createOnly", "manageOnly"]);
  });
});

describe("role order in the list", () => {
  // Bob's rank is 5 ("mods"); "top" and "mods" are out of his reach and stay on top.
  const list = [role("top", 9), role("mods", 5), role("helpers", 3), role("fans", 1)];
  const bob: ActorContext = {
    server: server(["ManageRoles"]),
    userId: "bob",
    me: member("bob", { roleIds: ["mods"] }),
    roles: [role("everyone", 0, { isSystemDefault: true }), ...list],
  };
  const owner: ActorContext = { ...bob, userId: "owner", me: null };

  it.each([
    ["a moderator", bob, 2],
    ["the owner", owner, 0],
  ])("%s cannot move roles at or above their own rank", (_name, actor, locked) => {
    expect(lockedCount(actor, list)).toBe(locked);
  });

  it.each([
    ["dropping above the locked roles lands just below them", 3, 0, ["top", "mods", "fans", "helpers"]],
    ["moving down past the next role", 2, 4, ["top", "mods", "fans", "helpers"]],
    ["dropping back in its own place sends nothing", 2, 3, null],
  ])("%s", (_name, from, drop, expected) => {
    expect(reorderedRoleIds(list, from, drop, lockedCount(bob, list))).toEqual(expected);
  });
});

describe("members section", () => {
  const people = [member("u1", { displayName: "Zed", username: "zed" }), member("u2", { displayName: "Ada", username: "lovelace", nickname: "Countess" })];
  it.each([
    ["", ["Countess", "Zed"]],
    ["  coun ", ["Countess"]],
    ["LOVE", ["Countess"]],
    ["nobody", []],
  ])("search %j", (query, names) => {
    expect(filterMembers(people, query, (s) => s.toLowerCase()).map((m) => m.nickname ?? m.displayName)).toEqual(names);
  });

  it("offers a moderator no action on an equal or the owner, and every allowed one below", () => {
    const roles = [role("everyone", 0, { isSystemDefault: true }), role("mods", 2), role("regulars", 1)];
    const bob: ActorContext = { server: server(["ManageRoles", "KickMembers", "TimeoutMembers"]), userId: "bob", me: member("bob", { roleIds: ["mods"] }), roles };
    const none = { roles: false, kick: false, mute: false, timeout: false, ban: false };
    expect(memberAbilities(bob, member("peer", { roleIds: ["mods"] }))).toEqual(none);
    expect(memberAbilities(bob, member("owner"))).toEqual(none);
    expect(memberAbilities(bob, member("carol"))).toEqual({ roles: true, kick: true, mute: false, timeout: true, ban: false });
  });
});

describe("emoji files", () => {
  it.each([
    [{ name: "a.png", type: "image/png" }, true],
    [{ name: "a.webp", type: "image/webp" }, true],
    [{ name: "a.GIF", type: "" }, true],
    [{ name: "a.jpg", type: "image/jpeg" }, false],
    [{ name: "a.svg", type: "image/svg+xml" }, false],
    [{ name: "notes", type: "" }, false],
  ])("%j accepted: %s", (file, expected) => {
    expect(emojiFileAccepted(file)).toBe(expected);
  });
});
