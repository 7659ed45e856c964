import { describe, expect, it } from "vitest";
import { installWindowGuards, isBlockedShortcut } from "./guards";

const key = (k: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("window guards", () => {
  it.each([
    [key("r", { ctrlKey: true }), true],
    [key("R", { metaKey: true }), true],
    [key("F5"), true],
    [key("F12"), true],
    [key("i", { metaKey: true, altKey: true }), true],
    [key("I", { ctrlKey: true, shiftKey: true }), true],
    [key("J", { ctrlKey: true, shiftKey: true }), true],
    [key("u", { ctrlKey: true }), true],
    [key("r"), false],
    [key("k", { ctrlKey: true }), false],
    [key("c", { ctrlKey: true }), false],
  ])("%o blocked: %s", (event, blocked) => {
    expect(isBlockedShortcut(event)).toBe(blocked);
  });

  it("suppresses the context menu except in text fields", () => {
    const stop = installWindowGuards();
    const div = document.body.appendChild(document.createElement("div"));
    const input = document.body.appendChild(document.createElement("input"));
    const fire = (el: Element) => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(fire(div)).toBe(true);
    expect(fire(input)).toBe(false);
    stop();
    expect(fire(div)).toBe(false);
  });
});
