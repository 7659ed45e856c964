import { describe, expect, it } from "vitest";
import { message } from "../testing/records";
import { readUser, readVoiceJoinTicket } from "./read";
import { inviteCodeOf, isInviteExpired, isInviteUsedUp, isPreviewOnly, isTimedOut, messagePreviewText, pollAcceptsVotes } from "./rules";
import { checkRegistration } from "../session/registration";
import type { LegalDocument } from "./types";
import { firstLink, tokenizeContent } from "./content";

const now = Date.parse("2026-06-01T12:00:00Z");

describe("record rules", () => {
  it.each([
    [null, false],
    ["2026-06-01T11:59:59Z", false],
    ["2026-06-01T12:00:01Z", true],
    ["not a time", false],
  ])("a member timed out until %s is timed out: %s", (until, expected) => {
    expect(isTimedOut({ timedOutUntil: until }, now)).toBe(expected);
  });

  it("a closed poll or one past its end accepts no votes", () => {
    const poll = { question: "q", options: [], multipleChoice: false, closesAt: null, isClosed: false, totalVoters: 0 };
    expect(pollAcceptsVotes(poll, now)).toBe(true);
    expect(pollAcceptsVotes({ ...poll, isClosed: true }, now)).toBe(false);
    expect(pollAcceptsVotes({ ...poll, closesAt: "2026-06-01T11:00:00Z" }, now)).toBe(false);
  });

  it("a message that is only its preview's link shows the preview alone", () => {
    const preview = { url: "https://x.test/a", title: null, description: null, siteName: null, imageUrl: null };
    expect(isPreviewOnly(message("m", { content: " https://x.test/a ", linkPreview: preview }))).toBe(true);
    expect(isPreviewOnly(message("m", { content: "see https://x.test/a", linkPreview: preview }))).toBe(false);
  });

  it.each([
    ["vesmoro-invite: AbC12", "AbC12"],
    ["  vesmoro-invite:xyz  ", "xyz"],
    ["vesmoro-invite:    ", null],
    ["hello vesmoro-invite:abc", null],
  ])("invite message %j has code %j", (content, code) => {
    expect(inviteCodeOf(content)).toBe(code);
  });

  it("previews collapse white space to 72 characters and name invite cards", () => {
    expect(messagePreviewText(`a \n\t b ${"c".repeat(100)}`)).toHaveLength(72);
    expect(messagePreviewText("vesmoro-invite: k")).toBe("Sunucu daveti");
  });

  it("invites are expired at their end and used up at their limit", () => {
    expect(isInviteExpired({ expiresAt: "2026-06-01T12:00:00Z" }, now)).toBe(true);
    expect(isInviteExpired({ expiresAt: null }, now)).toBe(false);
    expect(isInviteUsedUp({ maxUses: 3, useCount: 3 })).toBe(true);
    expect(isInviteUsedUp({ maxUses: null, useCount: 99 })).toBe(false);
  });

  it("restored users and voice tickets get their defaults", () => {
    expect(readUser({ id: "u", status: "busy" })).toMatchObject({ status: "offline", allowDirectMessagesFromNonFriends: true, avatarUrl: null });
    expect(readVoiceJoinTicket({ token: "t" }, "channel")).toMatchObject({ canPublishMicrophone: true, canShareScreen: true });
    expect(readVoiceJoinTicket({ token: "t" }, "conversation").canShareScreen).toBe(false);
  });
});

describe("registration rules", () => {
  const doc = (slug: string, version: string, required = true): LegalDocument => ({
    slug,
    version,
    title: slug,
    summary: "",
    eyebrow: "",
    updatedAt: "",
    requiredForRegistration: required,
    sections: [],
  });
  const catalog = [doc("terms", "3"), doc("privacy", "2"), doc("news", "1", false)];
  const base = { username: "alex_playing", displayName: "Alex", password: "12345678", accepted: { terms: "3", privacy: "2" } };

  it.each([
    ["valid", {}, catalog, null],
    ["two separators in a row", { username: "a..b" }, catalog, "login.error.usernameInvalid"],
    ["leading separator", { username: "_abc" }, catalog, "login.error.usernameInvalid"],
    ["two characters", { username: "ab" }, catalog, "login.error.usernameInvalid"],
    ["capitals are lower-cased", { username: "Alex.Two" }, catalog, null],
    ["short password", { password: "1234567" }, catalog, "login.error.passwordTooShort"],
    ["display name over 64", { displayName: "x".repeat(65) }, catalog, "login.error.displayNameTooLong"],
    ["an old version accepted", { accepted: { terms: "2", privacy: "2" } }, catalog, "login.error.legalAcceptanceRequired"],
    ["catalogue still loading", {}, null, "login.error.legalLoadingRetry"],
    ["catalogue without required documents", {}, [doc("news", "1", false)], "login.error.legalLoadingRetry"],
  ])("%s", (_name, over, docs, expected) => {
    expect(checkRegistration({ ...base, ...over }, docs)).toBe(expected);
  });
});

describe("content tokens", () => {
  const id = "0a1b2c3d-1111-2222-3333-444455556666";
  const show = (text: string) =>
    tokenizeContent(text).map((p) => (p.kind === "text" ? p.text : p.kind === "user" ? `U:${p.userId.slice(0, 4)}` : p.kind === "role" ? `R:${p.roleId.slice(0, 4)}` : p.kind === "link" ? `L:${p.url}` : `B:${p.text}`));

  it.each([
    [`hi <@${id}> and <@&${id}>`, ["hi ", "U:0a1b", " and ", "R:0a1b"]],
    ["<@not-a-uuid> stays", ["<@not-a-uuid> stays"]],
    ["@Everyone, @here! a@here x@everyone_", ["B:@Everyone", ", ", "B:@here", "! a@here x@everyone_"]],
    ["see https://x.test/a?b=1.", ["see ", "L:https://x.test/a?b=1", "."]],
    ["(https://x.test/wiki/A_(b)) ok", ["(", "L:https://x.test/wiki/A_(b)", ") ok"]],
    ["http://<x>", ["http://<x>"]],
    ["a https://x.test/p<b", ["a ", "L:https://x.test/p", "<b"]],
  ])("%s", (text, expected) => {
    expect(show(text)).toEqual(expected);
  });

  it("finds the first link of a draft", () => {
    expect(firstLink("a http://one.test, then https://two.test")).toBe("http://one.test");
    expect(firstLink("none")).toBeNull();
  });
});
