import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useServerStore } from "../../../core/servers/serverStore";
import { useSettingsStore } from "../../../core/settings";
import { useVoiceStore } from "../../../core/voiceLink/voiceStore";
import type { HostEventHandler } from "../../../core/host/bridge";
import { startTrayVoiceRemote } from "./trayVoiceRemote";

/** A stand-in host that records what reaches the tray and can deliver the tray's clicks. */
function installHost() {
  const synced: Record<string, unknown>[] = [];
  let deliver: (payload: unknown) => void = () => undefined;
  window.__VESMORO_HOST__ = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      if (command === "sync_tray_voice_state") synced.push(args ?? {});
      return null;
    },
    listen: async (event: string, handler: HostEventHandler) => {
      if (event === "vesmoro://tray-action") deliver = (payload) => handler({ event, id: 1, payload });
      return 1;
    },
    unlisten: () => {},
    channel: () => ({ id: 1, close: () => {} }),
  };
  return { synced, click: (kind: string) => deliver({ kind, presence: null }) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  useSettingsStore.setState({ localePreference: "en" } as never);
  useServerStore.setState({
    servers: [{ id: "s1", name: "Demo" }] as never,
    channels: { s1: [{ id: "c1", name: "General", type: "voice" }] } as never,
  });
  useVoiceStore.getState().resetAll();
});
afterEach(() => {
  delete window.__VESMORO_HOST__;
  useVoiceStore.getState().resetAll();
});

describe("the tray's voice remote", () => {
  it("mirrors the room and its states, and the tray's entries run the session's operations", async () => {
    const host = installHost();
    const ran: string[] = [];
    const stop = startTrayVoiceRemote({
      // The session's own operations change the store, as the real ones do.
      toggleMute: () => {
        ran.push("mute");
        useVoiceStore.getState().setMuted(!useVoiceStore.getState().isMuted);
      },
      toggleDeafen: () => ran.push("deafen"),
      leave: async () => {
        ran.push("leave");
        useVoiceStore.getState().resetConnection();
      },
    });
    await flush();
    expect(host.synced.at(-1)).toMatchObject({ room: null });

    useVoiceStore.setState({ activeScope: "channel", activeChannelId: "c1" });
    expect(host.synced.at(-1)).toEqual({
      room: "General",
      muted: false,
      deafened: false,
      labels: { mute: "Mute", deafen: "Deafen", leave: "Leave" },
    });

    host.click("toggleMute");
    expect(host.synced.at(-1)).toMatchObject({ room: "General", muted: true });
    // A deafen the session did not carry out is synced back, so the menu's own mark is undone.
    const before = host.synced.length;
    host.click("toggleDeafen");
    expect(host.synced.length).toBe(before + 1);
    expect(host.synced.at(-1)).toMatchObject({ deafened: false });

    useSettingsStore.setState({ localePreference: "tr" } as never);
    expect(host.synced.at(-1)).toMatchObject({ labels: { mute: "Sessize al", leave: "Ayrıl" } });

    host.click("leaveVoice");
    await flush();
    expect(host.synced.at(-1)).toMatchObject({ room: null });
    expect(ran).toEqual(["mute", "deafen", "leave"]);
    stop();
  });
});
