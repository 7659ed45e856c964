import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("./presence", () => ({ applyPresenceChoice: vi.fn(async () => undefined) }));

import type { HostBridge, HostEventHandler } from "../host/bridge";
import { useAuthStore } from "../session/authStore";
import { applyPresenceChoice } from "./presence";
import { usePresenceStore } from "./presenceStore";
import { startTraySync } from "./traySync";

afterEach(() => {
  delete window.__VESMORO_HOST__;
});

describe("tray sync in the desktop host", () => {
  it("sends the sign-in flag and presence on every change and applies tray choices", async () => {
    let trayHandler: HostEventHandler | null = null;
    const host: HostBridge = {
      invoke: vi.fn(async () => null),
      listen: vi.fn(async (_event: string, handler: HostEventHandler) => {
        trayHandler = handler;
        return 7;
      }),
      unlisten: vi.fn(),
      channel: vi.fn() as never,
    };
    window.__VESMORO_HOST__ = host;
    usePresenceStore.getState().reset();
    const logout = vi.fn(async () => undefined);
    useAuthStore.setState({ user: null, isAuthenticated: false, logout });

    const stop = startTraySync();
    useAuthStore.setState({ isAuthenticated: true });
    usePresenceStore.getState().setPreference("dnd");
    usePresenceStore.getState().setPreference("dnd");
    await vi.waitFor(() => expect(trayHandler).not.toBeNull());
    expect(vi.mocked(host.invoke).mock.calls).toEqual([
      ["sync_tray_menu_state", { isAuthenticated: false, presencePreference: "online" }],
      ["sync_tray_menu_state", { isAuthenticated: true, presencePreference: "online" }],
      ["sync_tray_menu_state", { isAuthenticated: true, presencePreference: "dnd" }],
    ]);

    trayHandler!({ event: "vesmoro://tray-action", id: 7, payload: { kind: "setPresence", presence: "idle" } });
    trayHandler!({ event: "vesmoro://tray-action", id: 7, payload: { kind: "setPresence", presence: "away" } });
    trayHandler!({ event: "vesmoro://tray-action", id: 7, payload: { kind: "logout", presence: null } });
    expect(vi.mocked(applyPresenceChoice).mock.calls).toEqual([["idle"]]);
    expect(logout).toHaveBeenCalledTimes(1);
    stop();
    await vi.waitFor(() => expect(host.unlisten).toHaveBeenCalledWith("vesmoro://tray-action", 7));
  });
});
