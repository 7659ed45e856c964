import { describe, expect, it } from "vitest";
import { contrastRatio, readableInk } from "./ink";

describe("readableInk", () => {
  it.each([
    ["#3498DB", "dark"],
    ["#3498DB", "light"],
    ["#2ECC71", "light"],
    ["#1a1a1a", "dark"],
    ["#ffff00", "light"],
    ["#000000", "dark"],
  ] as const)("%s on the %s scheme reaches 4.5:1 against its surface", (color, scheme) => {
    const ink = readableInk(color, scheme);
    expect(contrastRatio(ink, scheme === "dark" ? "#3a3239" : "#dcd8d0")).toBeGreaterThanOrEqual(4.5);
  });

  it("keeps colours that already read well, and values it cannot parse", () => {
    expect(readableInk("#f6c760", "dark")).toBe("#f6c760");
    expect(readableInk("#1c1a17", "light")).toBe("#1c1a17");
    expect(readableInk("var(--accent)", "dark")).toBe("var(--accent)");
  });
});
