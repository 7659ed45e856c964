/**
 * Registers the push-to-talk shortcut with the host's global shortcut
 * facility while a user is signed in, in step with the settings; presses and
 * releases go to the voice session. Also the shortcut format itself: parsing,
 * display, capture from a key press, and matching key events.
 */
import { t } from "../../ui/i18n";
import { hostBridge, invokeHost, type HostChannel } from "../host/bridge";
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, useSettingsStore } from "../settings/settingsStore";
import { voice } from "./voiceLink";

const MODIFIERS = ["CommandOrControl", "Alt", "Shift"] as const;
type Modifier = (typeof MODIFIERS)[number];

const NAMED_KEYS = ["Space", "Up", "Down", "Left", "Right", "Escape", "Enter", "Tab", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown"];
const ARROWS: Readonly<Record<string, string>> = { ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right", " ": "Space", Spacebar: "Space" };
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "OS"]);

/** A shortcut split into its parts: modifiers in canonical order and the one key. */
export interface ShortcutParts {
  modifiers: Modifier[];
  key: string;
}

function isKeyName(key: string): boolean {
  return /^[A-Z0-9]$/.test(key) || /^F\d{1,2}$/.test(key) || NAMED_KEYS.includes(key);
}

/** Reads a shortcut text; null when it is not in the format the host accepts (order, duplicates, key names). */
export function parseShortcut(text: string): ShortcutParts | null {
  const parts = text.split("+");
  const key = parts.pop() ?? "";
  if (!isKeyName(key)) return null;
  let last = -1;
  for (const part of parts) {
    const at = MODIFIERS.indexOf(part as Modifier);
    if (at <= last) return null;
    last = at;
  }
  return { modifiers: parts as Modifier[], key };
}

function isMac(): boolean {
  return typeof navigator !== "undefined" && /Mac/i.test(navigator.platform || navigator.userAgent);
}

/** The shortcut as the settings show it: the platform's modifier names, spaced pluses. */
export function formatShortcut(shortcut: string, mac = isMac()): string {
  const text = shortcut.trim();
  if (text === "") return t("pushToTalk.unassigned");
  const names: Readonly<Record<string, string>> = mac ? { CommandOrControl: "Cmd", Alt: "Option" } : { CommandOrControl: "Ctrl" };
  return text
    .split("+")
    .map((part) => names[part] ?? part)
    .join(" + ");
}

/** The key name of a key event, or null for keys the host cannot take. */
function keyName(e: Pick<KeyboardEvent, "key" | "code">): string | null {
  const key = ARROWS[e.key] ?? e.key;
  if (key.length === 1 && /[a-z0-9]/i.test(key)) return key.toUpperCase();
  if (/^f\d{1,2}$/i.test(key)) return key.toUpperCase();
  if (NAMED_KEYS.includes(key)) return key;
  // Option on a Mac turns letters into symbols; the physical key still names it.
  const physical = /^Key([A-Z])$|^Digit(\d)$/.exec(e.code ?? "");
  return physical ? (physical[1] ?? physical[2]!) : null;
}

type KeyInput = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** The combination a key event makes, or null for a lone modifier or a key the host cannot take. */
export function shortcutFromEvent(e: KeyInput): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const key = keyName(e);
  if (key === null) return null;
  const held = [(e.ctrlKey || e.metaKey) && "CommandOrControl", e.altKey && "Alt", e.shiftKey && "Shift"].filter(Boolean);
  return [...held, key].join("+");
}

/** What one key-down does to a running capture. */
export type CaptureResult = { shortcut: string } | { error: string; done: boolean };

/** Capture on the settings screen: a shortcut to store, or an error text and whether capture ends. */
export function captureShortcut(e: KeyInput): CaptureResult {
  const anyModifier = e.ctrlKey || e.metaKey || e.altKey || e.shiftKey;
  if (e.key === "Escape" && !anyModifier) return { error: t("pushToTalk.captureCancelled"), done: true };
  if (MODIFIER_KEYS.has(e.key)) return { error: t("pushToTalk.primaryKeyRequired"), done: false };
  const shortcut = shortcutFromEvent(e);
  return shortcut === null ? { error: t("pushToTalk.unsupportedKey"), done: false } : { shortcut };
}

/** Puts the default shortcut back; the settings subscription reconciles the registration. */
export function resetPushToTalkShortcut(): void {
  useSettingsStore.getState().setPushToTalkShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT);
}

/** The host's global shortcut operations, replaceable in tests. */
export interface ShortcutHost {
  available(): boolean;
  register(shortcut: string, onState: (pressed: boolean) => void): Promise<void>;
  isRegistered(shortcut: string): Promise<boolean>;
  unregister(shortcut: string): Promise<void>;
}

// The event channel of each registered shortcut, closed when it is unregistered.
const channels = new Map<string, HostChannel>();

const bridgeShortcuts: ShortcutHost = {
  available: () => hostBridge() !== undefined,
  async register(shortcut, onState) {
    const channel = hostBridge()!.channel((message) => {
      const state = typeof message === "object" && message !== null ? (message as { state?: unknown }).state : undefined;
      if (state === "Pressed" || state === "Released") onState(state === "Pressed");
    });
    try {
      await invokeHost("plugin:global-shortcut|register", { shortcuts: [shortcut], handler: channel });
      channels.get(shortcut)?.close();
      channels.set(shortcut, channel);
    } catch (error) {
      channel.close();
      throw error;
    }
  },
  isRegistered: async (shortcut) => (await invokeHost<boolean>("plugin:global-shortcut|is_registered", { shortcut })) === true,
  unregister: async (shortcut) => {
    try {
      await invokeHost("plugin:global-shortcut|unregister", { shortcuts: [shortcut] });
    } finally {
      channels.get(shortcut)?.close();
      channels.delete(shortcut);
    }
  },
};

const press = (pressed: boolean) => voice().applyPushToTalkState(pressed);
const settings = () => useSettingsStore.getState();

/**
 * A plain browser has no system-wide keys, so push-to-talk falls back to the
 * combination held while the page has focus. Releasing any of its keys, or the
 * window losing focus, lets go.
 */
export function startWindowPushToTalk(target: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  let held = false;
  const release = () => {
    if (!held) return;
    held = false;
    press(false);
  };
  const active = () => (settings().voiceActivationMode === "push-to-talk" ? parseShortcut(settings().pushToTalkShortcut.trim()) : null);
  const down = (e: KeyboardEvent) => {
    const wanted = active();
    if (!wanted || shortcutFromEvent(e) !== [...wanted.modifiers, wanted.key].join("+")) return;
    e.preventDefault();
    if (held) return;
    held = true;
    press(true);
  };
  const up = (e: KeyboardEvent) => {
    const wanted = active();
    if (!held || !wanted) return release();
    const modifier = e.key === "Control" || e.key === "Meta" ? "CommandOrControl" : e.key;
    if (keyName(e) === wanted.key || wanted.modifiers.includes(modifier as Modifier)) release();
  };
  const offSettings = useSettingsStore.subscribe((now, before) => {
    if (now.voiceActivationMode !== before.voiceActivationMode || now.pushToTalkShortcut !== before.pushToTalkShortcut) release();
  });
  target.addEventListener("keydown", down as EventListener, true);
  target.addEventListener("keyup", up as EventListener, true);
  target.addEventListener("blur", release);
  return () => {
    offSettings();
    target.removeEventListener("keydown", down as EventListener, true);
    target.removeEventListener("keyup", up as EventListener, true);
    target.removeEventListener("blur", release);
    release();
  };
}

/** Starts the registration; the returned function unregisters and goes idle (sign-out). */
export function startPushToTalk(host: ShortcutHost = bridgeShortcuts): () => void {
  if (!host.available()) {
    settings().setPushToTalkRegistrationState("unsupported", t("pushToTalk.desktopOnly"));
    const stopWindowKeys = typeof window === "undefined" ? () => undefined : startWindowPushToTalk();
    return () => {
      stopWindowKeys();
      settings().setPushToTalkRegistrationState("idle");
    };
  }
  let registered: string | null = null;
  let running: Promise<void> | null = null;
  let again = false;
  let stopped = false;
  const unregister = async () => {
    if (registered === null) return;
    const old = registered;
    registered = null;
    await host.unregister(old).catch(() => undefined);
  };

  const pass = async () => {
    again = false;
    const { voiceActivationMode, pushToTalkShortcut } = settings();
    const shortcut = pushToTalkShortcut.trim();
    if (stopped || voiceActivationMode !== "push-to-talk") {
      await unregister();
      press(false);
      if (!stopped) settings().setPushToTalkRegistrationState("idle");
      return;
    }
    if (shortcut === "") {
      await unregister();
      press(false);
      settings().setPushToTalkRegistrationState("error", t("pushToTalk.shortcutRequired"));
      return;
    }
    if (shortcut === registered) {
      settings().setPushToTalkRegistrationState("registered");
      return;
    }
    await unregister();
    try {
      await host.register(shortcut, press);
      if (!(await host.isRegistered(shortcut))) throw new Error("not registered");
      registered = shortcut;
      settings().setPushToTalkRegistrationState("registered");
    } catch {
      registered = null;
      press(false);
      settings().setPushToTalkRegistrationState("error", t("pushToTalk.registerFailed"));
    }
  };

  // Single flight: a change during a pass asks for one more pass when it ends.
  const reconcile = (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      do await pass();
      while (again);
    })().finally(() => (running = null));
    return running;
  };

  const offSettings = useSettingsStore.subscribe((now, before) => {
    if (now.voiceActivationMode !== before.voiceActivationMode || now.pushToTalkShortcut !== before.pushToTalkShortcut) void reconcile();
  });
  void reconcile();
  return () => {
    stopped = true;
    offSettings();
    press(false);
    void (running ?? Promise.resolve()).then(unregister).then(() => settings().setPushToTalkRegistrationState("idle"));
  };
}
