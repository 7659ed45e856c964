import { describe, expect, it } from "vitest";
import { updateSummary } from "./updateSummary";

const published = (d: string) => `Published on ${d.slice(0, 10)}.`;

describe("update summary", () => {
  it.each([
    [{ pubDate: "2026-12-01T10:00:00Z", notes: "  Faster voice.  " }, "Published on 2026-12-01. Faster voice."],
    [{ pubDate: null, notes: "Fixes" }, "Fixes"],
    [{ pubDate: "not a date", notes: " " }, "Ready."],
    [{ pubDate: null, notes: null }, "Ready."],
  ])("%j", (info, expected) => {
    expect(updateSummary(info, published, "Ready.")).toBe(expected);
  });
});
