/**
 * Registers the push-to-talk shortcut with the host's global shortcut
 * facility while a user is signed in, in step with the settings; presses and
 * releases go to the voice session.
 */
import { t } from "../../ui/i18n";
import { hostBridge, invokeHost } from "../host/bridge";
import { useSettingsStore } from "../settings/settingsStore";
import { voice } from "./voiceLink";

/** The host's global shortcut operations, replaceable in tests. */
export interface ShortcutHost {
  available(): boolean;
  register(shortcut: string, onState: (pressed: boolean) => void): Promise<void>;
  isRegistered(shortcut: string): Promise<boolean>;
  unregister(shortcut: string): Promise<void>;
}

const bridgeShortcuts: ShortcutHost = {
  available: () => hostBridge() !== undefined,
  async register(shortcut, onState) {
    const channel = hostBridge()!.channel((message) => {
      const state = typeof message === "object" && message !== null ? (message as { state?: unknown }).state : undefined;
      if (state === "Pressed" || state === "Released") onState(state === "Pressed");
    });
    try {
      await invokeHost("plugin:global-shortcut|register", { shortcuts: [shortcut], handler: channel });
    } catch (error) {
      channel.close();
      throw error;
    }
  },
  isRegistered: async (shortcut) => (await invokeHost<boolean>("plugin:global-shortcut|is_registered", { shortcut })) === true,
  unregister: async (shortcut) => {
    await invokeHost("plugin:global-shortcut|unregister", { shortcuts: [shortcut] });
  },
};

/** Starts the registration; the returned function unregisters and goes idle (sign-out). */
export function startPushToTalk(host: ShortcutHost = bridgeShortcuts): () => void {
  const settings = () => useSettingsStore.getState();
  if (!host.available()) {
    settings().setPushToTalkRegistrationState("unsupported", t("pushToTalk.desktopOnly"));
    return () => settings().setPushToTalkRegistrationState("idle");
  }
  let registered: string | null = null;
  let running: Promise<void> | null = null;
  let again = false;
  let stopped = false;
  const press = (pressed: boolean) => voice().applyPushToTalkState(pressed);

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
