import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSettingsStore } from "../settings/settingsStore";
import { captureShortcut, formatShortcut, parseShortcut, startPushToTalk, startWindowPushToTalk, type ShortcutHost } from "./pushToTalk";
import { registerVoiceLink } from "./voiceLink";

const pressed: boolean[] = [];
registerVoiceLink({ applyPushToTalkState: (p) => pressed.push(p) });

function fakeHost(refuse: (shortcut: string) => "throw" | "unconfirmed" | null = () => null) {
  const log: string[] = [];
  let onState: ((pressed: boolean) => void) | null = null;
  const host: ShortcutHost = {
    available: () => true,
    async register(shortcut, fn) {
      log.push(`register ${shortcut}`);
      if (refuse(shortcut) === "throw") throw new Error("taken");
      onState = fn;
    },
    isRegistered: async (shortcut) => refuse(shortcut) === null,
    async unregister(shortcut) {
      log.push(`unregister ${shortcut}`);
    },
  };
  return { host, log, key: (p: boolean) => onState?.(p) };
}

const settings = () => useSettingsStore.getState();
const status = () => [settings().pushToTalkRegistrationStatus, settings().pushToTalkRegistrationError];
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  pressed.length = 0;
  settings().setVoiceActivationMode("open-mic");
  settings().setPushToTalkShortcut("Alt+Shift+V");
  settings().setPushToTalkRegistrationState("idle");
});

describe("push-to-talk registration", () => {
  it("without the desktop host reports unsupported until stopped", () => {
    const stop = startPushToTalk({ ...fakeHost().host, available: () => false });
    expect(status()).toEqual(["unsupported", "Global push-to-talk only works in the desktop app."]);
    stop();
    expect(status()).toEqual(["idle", null]);
  });

  it("follows the mode and the shortcut, registering each shortcut once", async () => {
    const { host, log, key } = fakeHost();
    const stop = startPushToTalk(host);
    await flush();
    expect(log).toEqual([]);
    expect(status()).toEqual(["idle", null]);

    settings().setVoiceActivationMode("push-to-talk");
    await vi.waitFor(() => expect(status()).toEqual(["registered", null]));
    key(true);
    key(false);
    expect(pressed.slice(-2)).toEqual([true, false]);

    settings().setPushToTalkShortcut("Alt+Shift+V");
    settings().setPushToTalkShortcut(" Alt+Shift+V ");
    await flush();
    settings().setPushToTalkShortcut("CommandOrControl+K");
    await vi.waitFor(() => expect(log).toEqual(["register Alt+Shift+V", "unregister Alt+Shift+V", "register CommandOrControl+K"]));

    settings().setPushToTalkShortcut("  ");
    await vi.waitFor(() => expect(status()).toEqual(["error", "Choose a shortcut for push-to-talk."]));
    expect(log.at(-1)).toBe("unregister CommandOrControl+K");

    stop();
    await vi.waitFor(() => expect(status()).toEqual(["idle", null]));
    expect(pressed.at(-1)).toBe(false);
  });

  it.each(["throw", "unconfirmed"] as const)("a refused registration (%s) is an error and the key reads released", async (how) => {
    const { host } = fakeHost((s) => (s === "Alt+Shift+V" ? how : null));
    settings().setVoiceActivationMode("push-to-talk");
    const stop = startPushToTalk(host);
    await vi.waitFor(() =>
      expect(status()).toEqual(["error", "The shortcut could not be registered. Another app may already be using it."]),
    );
    expect(pressed.at(-1)).toBe(false);
    settings().setPushToTalkShortcut("F9");
    await vi.waitFor(() => expect(status()).toEqual(["registered", null]));
    stop();
  });

  it("stopping unregisters and later setting changes do nothing", async () => {
    const { host, log } = fakeHost();
    settings().setVoiceActivationMode("push-to-talk");
    const stop = startPushToTalk(host);
    await vi.waitFor(() => expect(status()).toEqual(["registered", null]));
    stop();
    await vi.waitFor(() => expect(log).toEqual(["register Alt+Shift+V", "unregister Alt+Shift+V"]));
    settings().setPushToTalkShortcut("F8");
    await flush();
    expect(log).toHaveLength(2);
  });
});

const key = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}, code = "") => ({
  key,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("shortcut format", () => {
  it.each([
    ["Alt+Shift+V", { modifiers: ["Alt", "Shift"], key: "V" }],
    ["CommandOrControl+Alt+F12", { modifiers: ["CommandOrControl", "Alt"], key: "F12" }],
    ["PageDown", { modifiers: [], key: "PageDown" }],
    ["Shift+Alt+V", null],
    ["Alt+Alt+V", null],
    ["Alt+v", null],
    ["Alt+;", null],
    ["Alt+Shift", null],
    ["", null],
  ])("parses %j", (text, parts) => {
    expect(parseShortcut(text)).toEqual(parts);
  });

  it.each([
    ["Alt+Shift+V", true, "Option + Shift + V"],
    ["CommandOrControl+K", true, "Cmd + K"],
    ["CommandOrControl+Alt+Space", false, "Ctrl + Alt + Space"],
    ["  ", false, "No shortcut assigned"],
  ])("shows %j (mac %s) as %j", (shortcut, mac, shown) => {
    expect(formatShortcut(shortcut, mac)).toBe(shown);
  });

  it.each([
    [key("k", { metaKey: true, shiftKey: true }, "KeyK"), { shortcut: "CommandOrControl+Shift+K" }],
    [key("F12", { ctrlKey: true, altKey: true }, "F12"), { shortcut: "CommandOrControl+Alt+F12" }],
    [key("Escape", { altKey: true }), { shortcut: "Alt+Escape" }],
    [key("ArrowUp", { shiftKey: true }), { shortcut: "Shift+Up" }],
    [key(" "), { shortcut: "Space" }],
    // Option+V on a Mac types a symbol; the physical key still counts.
    [key("√", { altKey: true }, "KeyV"), { shortcut: "Alt+V" }],
    [key("Escape"), { error: "Shortcut capture cancelled.", done: true }],
    [key("Shift", { shiftKey: true }), { error: "You need to add a primary key too.", done: false }],
    [key(";", {}, "Semicolon"), { error: "This key is not supported as a global shortcut.", done: false }],
  ])("captures %j", (event, result) => {
    expect(captureShortcut(event)).toEqual(result);
  });
});

describe("push-to-talk in a plain browser", () => {
  function fire(type: "keydown" | "keyup", init: KeyboardEventInit) {
    const e = new KeyboardEvent(type, { cancelable: true, ...init });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  }

  it("holds the microphone while the combination is down in the window, and lets go on any key up or blur", () => {
    settings().setVoiceActivationMode("push-to-talk");
    const stop = startWindowPushToTalk();
    const v = { key: "v", code: "KeyV", altKey: true, shiftKey: true };
    expect(fire("keydown", { key: "v", code: "KeyV", altKey: true })).toBe(false);
    expect(pressed).toEqual([]);
    expect(fire("keydown", v)).toBe(true);
    fire("keydown", { ...v, repeat: true });
    expect(pressed).toEqual([true]);
    fire("keyup", { key: "Shift", code: "ShiftLeft", altKey: true });
    expect(pressed).toEqual([true, false]);

    fire("keydown", v);
    window.dispatchEvent(new Event("blur"));
    expect(pressed).toEqual([true, false, true, false]);

    fire("keydown", v);
    settings().setVoiceActivationMode("open-mic");
    fire("keydown", v);
    expect(pressed).toEqual([true, false, true, false, true, false]);
    stop();
  });
});
