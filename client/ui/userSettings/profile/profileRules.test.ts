import { describe, expect, it } from "vitest";
import { avatarContentType, canSaveNickname, canSaveProfile } from "./profileRules";

describe("profile form rules", () => {
  it("needs a display name that is not blank", () => {
    expect(canSaveProfile("  Ada ")).toBe(true);
    expect(canSaveProfile("   ")).toBe(false);
  });

  it.each([
    ["", null, false],
    ["  ", "", false],
    [" Ada ", "Ada", false],
    ["Ada", null, true],
    ["", "Ada", true],
  ])("nickname %j over %j can be saved: %s", (value, current, expected) => {
    expect(canSaveNickname(value, current)).toBe(expected);
  });

  it.each([
    [{ name: "me.png", type: "image/png", size: 10 }, "image/png"],
    [{ name: "me.JPG", type: "", size: 10 }, "image/jpeg"],
    [{ name: "me.webp", type: "image/webp", size: 26_214_400 }, "image/webp"],
    [{ name: "me.gif", type: "image/gif", size: 10 }, null],
    [{ name: "me.svg", type: "image/svg+xml", size: 10 }, null],
    [{ name: "me.png", type: "image/png", size: 0 }, null],
    [{ name: "me.png", type: "image/png", size: 26_214_401 }, null],
  ])("avatar %j uploads as %s", (file, expected) => {
    expect(avatarContentType(file)).toBe(expected);
  });
});
