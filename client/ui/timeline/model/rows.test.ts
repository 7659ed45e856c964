import { describe, expect, it } from "vitest";
import { message } from "../../../core/testing/records";
import { buildRows, embedFileName, formatFileSize, leadingOptions, pollShare, type UnreadContext } from "./rows";
import { messageSummary, quoteLine } from "./summary";

const at = (seconds: number) => new Date(Date.UTC(2026, 0, 1, 10, 0, seconds)).toISOString();
const none: UnreadContext = { meId: "me", joinedAt: null, firstUnreadAt: null, firstUnreadMessageId: null };

describe("grouping", () => {
  it("continues a group up to exactly 300 seconds and breaks after, or on another author", () => {
    const rows = buildRows(
      [
        message("a", { createdAt: at(0) }),
        message("b", { createdAt: at(300) }),
        message("c", { createdAt: at(601) }),
        message("d", { createdAt: at(602), authorId: "someone" }),
        message("e", { createdAt: "not a time", authorId: "someone" }),
      ],
      none,
    );
    expect(rows.map((r) => r.hasHeader)).toEqual([true, false, true, true, true]);
  });
});

describe("unread marks and the divider", () => {
  const list = [
    message("old", { createdAt: at(0) }),
    message("first", { createdAt: at(10) }),
    message("mine", { createdAt: at(20), authorId: "me" }),
    message("later", { createdAt: at(30) }),
    message("bad", { createdAt: "garbage" }),
  ];
  const marks = (ctx: Partial<UnreadContext>) => buildRows(list, { ...none, ...ctx }).map((r) => (r.divider ? "|" : "") + (r.unread ? "U" : "."));

  it.each([
    ["by first unread id", { firstUnreadMessageId: "first" }, [".", "|U", ".", ".", "."]],
    ["by first unread time, own messages skipped, a divider per run", { firstUnreadAt: Date.parse(at(5)) }, [".", "|U", ".", "|U", "."]],
    ["not before the user joined", { firstUnreadAt: Date.parse(at(5)), joinedAt: Date.parse(at(10)) }, [".", ".", ".", "|U", "."]],
    ["nothing known", {}, [".", ".", ".", ".", "."]],
  ])("%s", (_, ctx, expected) => {
    expect(marks(ctx)).toEqual(expected);
  });
});

describe("small formats", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [26_214_400, "25.0 MB"],
  ])("size %d is %s", (bytes, text) => expect(formatFileSize(bytes)).toBe(text));

  it("shares and leaders of a poll", () => {
    expect([pollShare(1, 3), pollShare(2, 3), pollShare(0, 0)]).toEqual([33, 67, 0]);
    expect([...leadingOptions([{ id: "a", voteCount: 2 }, { id: "b", voteCount: 2 }, { id: "c", voteCount: 1 }])]).toEqual(["a", "b"]);
    expect(leadingOptions([{ id: "a", voteCount: 0 }]).size).toBe(0);
  });

  it.each([
    ["https://cdn.test/a/cat%20pic.gif?x=1", "T", "cat pic.gif"],
    ["https://cdn.test/media/abc", "Fun cat: 100%!", "Fun_cat_100_.png"],
    ["https://cdn.test/render/webp", null, "media.webp"],
  ])("embed %s saves as %s", (url, title, name) => expect(embedFileName(url, title)).toBe(name));
});

describe("summaries", () => {
  const names = { user: (id: string) => (id.startsWith("1") ? "Ada" : null), role: () => null };
  const uid = "11111111-2222-3333-4444-555555555555";
  const unknown = "99999999-2222-3333-4444-555555555555";

  it("quotes with names, collapsed blanks and a length cut", () => {
    expect(quoteLine(`hi <@${uid}>\n\n  and <@${unknown}> <@&${unknown}>`, names)).toBe("hi @Ada and @mention @role");
    expect(quoteLine("x".repeat(100), names)).toHaveLength(72);
  });

  it.each([
    ["long text", { content: "y".repeat(161) }, `${"y".repeat(157)}...`],
    ["text at the limit", { content: "z".repeat(160) }, "z".repeat(160)],
    ["preview-only link with a title", { content: "https://a.test/x", linkPreview: { url: "https://a.test/x", title: "Page", description: null, siteName: "A", imageUrl: null } }, "Page"],
    ["a GIF", { content: "https://g.test/1.gif", linkPreview: { url: "https://g.test/1.gif", title: null, description: null, siteName: "KLIPY", imageUrl: "https://g.test/1.gif" } }, "GIF"],
    ["a bare link", { content: "https://a.test/x", linkPreview: { url: "https://a.test/x", title: null, description: null, siteName: null, imageUrl: null } }, "Link"],
    ["only files", { content: " ", attachments: [{ id: "f", fileName: "a", contentType: "x", sizeBytes: 1, url: "" }] }, "1 attachment message"],
    ["nothing", { content: "" }, "No content available"],
  ])("%s", (_, over, text) => expect(messageSummary(message("m", over), 157, 160)).toBe(text));

  it("names mentions before cutting when names are given", () => {
    expect(messageSummary(message("m", { content: `ping <@${uid}>` }), 157, 160, names)).toBe("ping @Ada");
  });
});
