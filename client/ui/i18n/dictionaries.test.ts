import { describe, expect, it } from "vitest";
import { en, tr } from "./dictionaries";
import { MESSAGES } from "./messages";

const ENGLISH_LEAVES_TO_TURKISH = [
  "channelSidebar.modal.slowmodeLabel",
  "channelSidebar.modal.slowmodeHint",
  "channelSidebar.modal.slowmodeOff",
  "channelSidebar.modal.slowmodeSeconds",
  "channelSidebar.modal.slowmodeMinutes",
  "channelSidebar.modal.slowmodeHours",
];

function placeholders(entry: unknown): string[] {
  // A wording for one and one for many: each must take the other language's values.
  if (typeof entry === "function" && "forms" in entry) {
    const [one, other] = (entry as { forms: [string, string] }).forms.map(placeholders);
    return one!.join() === other!.join() ? other! : ["(forms differ)"];
  }
  return typeof entry === "string" ? [...entry.matchAll(/\{(\w+)\}/g)].map((m) => m[1]!).sort() : [];
}

describe("dictionaries", () => {
  it("English has every Turkish key except the slow mode labels, and nothing Turkish lacks", () => {
    const missing = Object.keys(tr).filter((key) => !(key in en));
    expect(missing.sort()).toEqual([...ENGLISH_LEAVES_TO_TURKISH].sort());
    expect(Object.keys(en).filter((key) => !(key in tr))).toEqual([]);
  });

  it("both languages of a plain entry take the same values", () => {
    const mismatched = Object.entries(MESSAGES).filter(
      ([, [english, turkish]]) => english !== null && placeholders(english).join() !== placeholders(turkish).join(),
    );
    expect(mismatched).toEqual([]);
  });

  it("keys are dotted camelCase segments and no text is empty", () => {
    for (const [key, entry] of [...Object.entries(tr), ...Object.entries(en)]) {
      expect(key).toMatch(/^[a-z][A-Za-z]*(\.[A-Za-z0-9_]+)+$/);
      if (typeof entry === "string") expect(entry.trim()).not.toBe("");
    }
  });
});
