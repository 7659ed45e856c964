import { describe, expect, it } from "vitest";
import type { ConversationSummary, Friend } from "../../core/records/types";
import { message } from "../../core/testing/records";
import { translate } from "../i18n";
import { addableFriends, composerPlaceholder, factsOf, headerSubtitle, leadLine, mayAddPeople, mayRename } from "./conversationFacts";
import { filterInbox, inviteCodeOf, lastMessageLine, shownInInbox, unreadByConversation } from "./inbox";
import { inviteStatus, serverInitials } from "./inviteStatus";

const t = (key: string, values?: Record<string, string | number | null | undefined>) => translate("en", key, values);
const person = (userId: string, isOwner = false) => ({ userId, username: userId, displayName: userId.toUpperCase(), avatarUrl: null, status: "online" as const, isOwner });
function summary(id: string, over: Partial<ConversationSummary> = {}): ConversationSummary {
  return { id, type: "direct", name: null, members: [person("me"), person("bob")], lastMessage: null, lastMessageAt: null, updatedAt: "2026-01-01T00:00:00Z", ...over };
}
const friend = (userId: string): Friend => ({ userId, username: userId, displayName: userId.toUpperCase(), avatarUrl: null, status: "online", directConversationId: null, friendsSince: "2026-01-01T00:00:00Z" });

describe("inbox", () => {
  const list = [
    summary("d1", { lastMessage: message("m1", { content: "see you at the harbour", authorDisplayName: "BOB" }) }),
    summary("g1", { type: "group", name: "Weekend plans", members: [person("me"), person("bob"), person("carol")] }),
  ];
  const lower = (s: string) => s.toLocaleLowerCase("en");
  it.each([
    ["all", "", ["d1", "g1"]],
    ["direct", "", ["d1"]],
    ["group", "", ["g1"]],
    // a word found only in the last message's content
    ["all", "  HARBOUR ", ["d1"]],
    ["all", "weekend", ["g1"]],
    ["group", "harbour", []],
  ] as const)("filter %s with %j", (filter, query, ids) => {
    expect(filterInbox(list, filter, query, "me", lower).map((c) => c.id)).toEqual(ids);
  });

  it("shows a last message of 56 characters whole and cuts 57 to 55 and an ellipsis", () => {
    const line = (content: string) => lastMessageLine(summary("x", { lastMessage: message("m", { content, authorDisplayName: "Ann" }) }));
    expect(line("a".repeat(56))).toBe(`Ann: ${"a".repeat(56)}`);
    expect(line("a".repeat(57))).toBe(`Ann: ${"a".repeat(55)}…`);
    expect(line(" one \n\n two ")).toBe("Ann: one two");
    expect(lastMessageLine(summary("x"))).toBeNull();
  });

  it("counts only unread notifications per conversation", () => {
    const n = (conversationId: string | null, isRead: boolean) => ({ conversationId, isRead }) as never;
    expect(unreadByConversation([n("a", false), n("a", false), n("a", true), n("b", true), n(null, false)])).toEqual({ a: 2 });
  });

  it("keeps a hidden conversation out until something newer happens in it", () => {
    const at = Date.parse("2026-01-01T10:00:00Z");
    const c = (lastMessageAt: string | null) => summary("h", { lastMessageAt, updatedAt: "2026-01-01T09:00:00Z" });
    expect(shownInInbox(c("2026-01-01T10:00:00Z"), {})).toBe(true);
    expect(shownInInbox(c("2026-01-01T10:00:00Z"), { h: at })).toBe(false);
    expect(shownInInbox(c(null), { h: at })).toBe(false);
    expect(shownInInbox(c("2026-01-01T10:00:01Z"), { h: at })).toBe(true);
  });

  it.each([
    ["vesmoro-invite:abc123", "abc123"],
    ["  vesmoro-invite:  abc123 \n", "abc123"],
    ["vesmoro-invite:", ""],
    ["look: vesmoro-invite:abc", null],
    ["hello", null],
  ])("invite code of %j is %j", (content, code) => expect(inviteCodeOf(content)).toBe(code));
});

describe("conversation facts", () => {
  const group = summary("g", { type: "group", name: " Crew ", members: [person("me", true), person("bob"), person("carol")] });
  const direct = summary("d");
  const contact = { userId: "dan", username: "dan", displayName: "Dan", avatarUrl: null, status: "online" as const, directConversationId: null };
  it.each([
    ["group", factsOf(group, null, "me")!, "3 members / group chat", "Send a message to Crew", "3 members"],
    ["direct", factsOf(direct, null, "me")!, "Direct message line with @bob", "Send a message to @bob", "@bob"],
    ["new", factsOf(null, contact, "me")!, "New direct message with @dan", "Start a chat with @dan", "@dan"],
  ])("%s: subtitle, placeholder and lead", (_kind, facts, subtitle, placeholder, lead) => {
    expect([headerSubtitle(facts, t), composerPlaceholder(facts, t), leadLine(facts, t)]).toEqual([subtitle, placeholder, lead]);
  });

  it("offers Add people to both direct members and to group owners only; Rename to group owners only", () => {
    const friends = [friend("bob"), friend("carol"), friend("erin")];
    const notOwner = { ...group, members: [person("me"), person("bob", true), person("carol")] };
    expect(addableFriends(group, friends).map((f) => f.userId)).toEqual(["erin"]);
    expect([mayAddPeople(direct, "me", friends), mayAddPeople(direct, "bob", friends)]).toEqual([true, true]);
    expect([mayAddPeople(group, "me", friends), mayAddPeople(notOwner, "me", friends)]).toEqual([true, false]);
    // nobody left to add
    expect(mayAddPeople(group, "me", [friend("bob")])).toBe(false);
    expect([mayRename(group, "me"), mayRename(notOwner, "me"), mayRename(direct, "me")]).toEqual([true, false, false]);
  });
});

describe("invite card status", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  it.each([
    [{ expiresAt: "2026-06-01T11:59:59Z", maxUses: null, useCount: 0 }, "expired"],
    [{ expiresAt: "2026-06-01T11:00:00Z", maxUses: 1, useCount: 5 }, "expired"],
    [{ expiresAt: null, maxUses: 3, useCount: 3 }, "usedUp"],
    [{ expiresAt: "2026-06-02T12:00:00Z", maxUses: 3, useCount: 2 }, "temporary"],
    [{ expiresAt: null, maxUses: null, useCount: 40 }, "permanent"],
  ] as const)("%j is %s", (preview, status) => expect(inviteStatus(preview, now)).toBe(status));

  it("uses the initials of the first two words", () => {
    expect([serverInitials("deep water crew"), serverInitials("solo"), serverInitials("  ")]).toEqual(["DW", "S", "?"]);
  });
});
