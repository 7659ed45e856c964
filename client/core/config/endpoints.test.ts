import { describe, expect, it } from "vitest";
import { inviteLink, normalizeInviteCode, SITE_ORIGIN } from "./endpoints";

describe("normalizeInviteCode", () => {
  it.each([
    ["  abc123  ", "abc123"],
    ["https://site.example/tr/invite/XyZ9?ref=share#top", "XyZ9"],
    ["https://site.example/en/INVITE/code7/extra", "code7"],
    ["vesmoro://invite/", ""],
    ["   ", ""],
    ["", ""],
    ["invited", "invited"],
  ])("%j gives %j", (input, code) => {
    expect(normalizeInviteCode(input)).toBe(code);
  });
});

describe("inviteLink", () => {
  it("puts the Turkish locale code and the bare code after the site origin", () => {
    expect(inviteLink(" https://x.example/en/invite/k9?x=1 ", "tr")).toBe(`${SITE_ORIGIN}/tr/invite/k9`);
    expect(inviteLink("k9", "en")).toBe(`${SITE_ORIGIN}/en/invite/k9`);
  });
});
