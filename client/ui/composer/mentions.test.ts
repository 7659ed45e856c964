import { describe, expect, it } from "vitest";
import type { Role, ServerMember } from "../../core/records/types";
import { decodeMentions, encodeMentions, insertMention, mentionQuery, mentionSuggestions, shiftRanges, type EditorValue } from "./mentions";

const U1 = "11111111-1111-1111-1111-111111111111";
const U2 = "22222222-2222-2222-2222-222222222222";
const R1 = "33333333-3333-3333-3333-333333333333";

function member(userId: string, username: string, displayName: string, extra: Partial<ServerMember> = {}): ServerMember {
  return {
    userId, username, displayName, nickname: null, avatarUrl: null, status: "online", roleIds: [], isMuted: false,
    isTextMuted: false, timedOutUntil: null, mentionsEnabled: true, joinedAt: "2026-01-01T00:00:00Z", isBot: false, ...extra,
  };
}
function role(id: string, name: string, position: number, extra: Partial<Role> = {}): Role {
  return { id, name, colorHex: null, permissions: [], position, isSystemDefault: false, displaySeparately: false, mentionable: true, ...extra };
}
const compare = (a: string, b: string) => a.localeCompare(b, "en", { sensitivity: "base" });

describe("mention query before the caret", () => {
  it.each([
    ["@", 1, ""],
    ["hi @al", 6, "al"],
    ["(@al", 4, "al"],
    ["[@al", 4, "al"],
    ["{@al", 4, "al"],
    ["mail@al", 7, null],
    ["@al bo", 6, null],
    ["@@al", 4, null],
    ["hi @al", 4, ""],
  ])("%j at %i gives %j", (text, caret, query) => {
    expect(mentionQuery(text, caret)?.query ?? null).toBe(query);
  });
});

describe("encoding and decoding", () => {
  it("replaces ranges by tokens in order of start, skipping overlaps and ranges past the end", () => {
    const value: EditorValue = {
      text: "@Ann and @Mods hi",
      ranges: [
        { id: R1, type: "role", label: "Mods", start: 9, end: 14 },
        { id: U1, type: "user", label: "Ann", start: 0, end: 4 },
        { id: U2, type: "user", label: "Ann", start: 2, end: 6 },
        { id: U2, type: "user", label: "x", start: 15, end: 40 },
      ],
    };
    expect(encodeMentions(value)).toBe(`<@${U1}> and <@&${R1}> hi`);
  });

  it("turns tokens back into names with ranges, unknown ids as mention and role", () => {
    const members = [member(U1, "ann", "Ann", { nickname: "Annie" })];
    const decoded = decodeMentions(`hey <@${U1}> <@${U2}> <@&${R1}>!`, members, []);
    expect(decoded.text).toBe("hey @Annie @mention @role!");
    expect(encodeMentions(decoded)).toBe(`hey <@${U1}> <@${U2}> <@&${R1}>!`);
  });
});

describe("keeping ranges in step with edits", () => {
  const inserted = insertMention({ text: "hi @an", ranges: [] }, 3, 6, { id: U1, type: "user", label: "Ann" });

  it("inserts the label and one blank, caret after the blank", () => {
    expect(inserted.value.text).toBe("hi @Ann ");
    expect(inserted.caret).toBe(8);
    expect(encodeMentions(inserted.value)).toBe(`hi <@${U1}> `);
  });

  it.each([
    ["deleting a letter inside turns it into text", "hi @An ", `hi @An `],
    ["typing before it keeps it and moves it", "oh hi @Ann ", `oh hi <@${U1}> `],
    ["typing after it keeps it", "hi @Ann there", `hi <@${U1}> there`],
    ["typing into it turns it into text", "hi @Axnn ", "hi @Axnn "],
    ["deleting the blank before it keeps it", "hi@Ann ", `hi<@${U1}> `],
  ])("%s", (_name, edited, encoded) => {
    const ranges = shiftRanges(inserted.value.text, edited, inserted.value.ranges);
    expect(encodeMentions({ text: edited, ranges })).toBe(encoded);
  });
});

describe("suggestions", () => {
  const members = [
    member("me", "me", "Me Myself"),
    member(U1, "ann", "Ann"),
    member(U2, "bob", "Abel", { nickname: "Zed" }),
    member("u3", "alf", "Alf", { mentionsEnabled: false }),
    ...Array.from({ length: 10 }, (_, i) => member(`x${i}`, `a${i}`, `Ax ${i}`)),
  ];
  const roles = [
    role("everyone", "@everyone", 0, { isSystemDefault: true }),
    role("hidden", "Admins", 9, { mentionable: false }),
    ...Array.from({ length: 10 }, (_, i) => role(`r${i}`, `Role ${i}`, i)),
    role("ar", "Artists", 3),
  ];

  it("a bare @ offers up to 8 mentionable roles by position, and no users", () => {
    const s = mentionSuggestions("", members, roles, "me", "en", compare);
    expect(s.users).toEqual([]);
    expect(s.roles.map((r) => r.id)).toEqual(["r9", "r8", "r7", "r6", "r5", "r4", "ar", "r3"]);
  });

  it("a letter offers matching users by label (not me, not mention-off), at most 8, then at most 5 roles", () => {
    const s = mentionSuggestions("a", members, roles, "me", "en", compare);
    expect(s.users).toHaveLength(8);
    expect(s.users[0]!.label).toBe("Ann");
    expect(s.users.map((u) => u.id)).not.toContain("u3");
    expect(s.roles.map((r) => r.id)).toEqual(["ar"]);
    // The nickname is the label, but the display name still matches.
    expect(mentionSuggestions("abe", members, roles, "me", "en", compare).users.map((u) => u.label)).toEqual(["Zed"]);
    expect(mentionSuggestions("me", members, roles, "me", "en", compare).users).toEqual([]);
    expect(mentionSuggestions("role", members, roles, "me", "en", compare).roles).toHaveLength(5);
  });
});
