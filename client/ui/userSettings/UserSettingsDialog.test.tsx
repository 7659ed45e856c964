import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authApi } from "../../core/api/authApi";
import { serverApi } from "../../core/api/serverApi";
import type { HostBridge } from "../../core/host/bridge";
import { useServerStore } from "../../core/servers/serverStore";
import { useAuthStore } from "../../core/session/authStore";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { useToastStore } from "../../core/toast/toastStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { changeMentionPreference } from "./server/ServerTab";
import type { SettingsTab } from "./tabs";
import { UserSettingsDialog } from "./UserSettingsDialog";

const ME = { id: "me", username: "ada", displayName: "Ada", avatarUrl: null, allowDirectMessagesFromNonFriends: true } as never;
const tabNames = () => [...document.querySelectorAll(".user-settings-tab")].map((b) => b.getAttribute("data-tab"));
const shownTab = () => document.querySelector(".user-settings-section")?.getAttribute("data-tab");
const toasts = () => useToastStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`);
const switchNamed = (title: string) =>
  [...document.querySelectorAll<HTMLLabelElement>(".user-settings-switch")].find((l) => l.textContent?.startsWith(title))!.querySelector("input")!;

function withServer(): void {
  useServerStore.getState().setServers([{ id: "s1", name: "Guild" } as never]);
  useServerStore.getState().setActiveServer("s1");
  useServerStore.getState().setMembers("s1", [{ userId: "me", username: "ada", displayName: "Ada", nickname: null, mentionsEnabled: true } as never]);
}

function fakeHost(answers: Record<string, unknown>): ReturnType<typeof vi.fn> {
  const invoke = vi.fn(async (command: string) => {
    const answer = answers[command];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  });
  window.__VESMORO_HOST__ = { invoke, listen: async () => 1, unlisten: () => undefined, channel: () => ({ id: 1, close() {} }) } as HostBridge;
  return invoke;
}

beforeEach(() => {
  useServerStore.getState().reset();
  useWorkspaceStore.getState().reset();
  useSettingsStore.setState({ localePreference: "en", voiceActivationMode: "open-mic", pushToTalkShortcut: "Alt+Shift+V" });
  useAuthStore.setState({ user: ME, isAuthenticated: true });
  useToastStore.setState({ toasts: [] });
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { enumerateDevices: async () => [{ deviceId: "m1", kind: "audioinput", label: "Desk mic" }], addEventListener() {}, removeEventListener() {} },
  });
});
afterEach(() => {
  cleanup();
  delete window.__VESMORO_HOST__;
  vi.restoreAllMocks();
});

describe("settings dialog tabs", () => {
  it.each<[string, boolean, SettingsTab | undefined, string]>([
    ["no tab asked", true, undefined, "audio"],
    ["server with a server", true, "server", "server"],
    ["server without one", false, "server", "profile"],
  ])("%s", (_name, server, tab, expected) => {
    if (server) withServer();
    render(<UserSettingsDialog tab={tab} onClose={() => undefined} />);
    expect(shownTab()).toBe(expected);
    expect(tabNames()).toEqual(server ? ["profile", "server", "audio", "security", "app"] : ["profile", "audio", "security", "app"]);
  });

  it("keeps Server and the nickname card when opened from the friends area while a server is active", () => {
    withServer();
    useWorkspaceStore.getState().setActiveWorkspace("friends");
    render(<UserSettingsDialog tab="profile" onClose={() => undefined} />);
    expect(tabNames()).toEqual(["profile", "server", "audio", "security", "app"]);
    expect(screen.getByText("Server nickname")).toBeTruthy();
  });

  it("falls back to Profile when the active server goes away, and stays there", () => {
    withServer();
    render(<UserSettingsDialog tab="server" onClose={() => undefined} />);
    act(() => useServerStore.getState().setActiveServer(null));
    expect(shownTab()).toBe("profile");
    act(() => useServerStore.getState().setActiveServer("s1"));
    expect(shownTab()).toBe("profile");
  });
});

describe("application tab in and out of the desktop host", () => {
  it("outside the host explains autostart and has no updater", async () => {
    render(<UserSettingsDialog tab="app" onClose={() => undefined} />);
    expect(screen.getByText("Autostart is only available in the desktop application.")).toBeTruthy();
    expect(switchNamed("Launch on system startup").disabled).toBe(true);
    fireEvent.click(screen.getByText("Check for updates"));
    expect(toasts()).toEqual(["info: The updater is not configured yet."]);
  });

  it("inside the host reads and toggles autostart, and offers a found release", async () => {
    const invoke = fakeHost({
      "plugin:autostart|is_enabled": true,
      check_for_app_update: { version: "2.0.0", currentVersion: "0.1.8", notes: " Faster voice ", pubDate: null },
      install_app_update: new Error("Güncelleme indirilemedi."),
    });
    render(<UserSettingsDialog tab="app" onClose={() => undefined} />);
    const toggle = switchNamed("Launch on system startup");
    await waitFor(() => expect(toggle.checked).toBe(true));
    expect(toggle.disabled).toBe(false);
    fireEvent.click(toggle);
    await waitFor(() => expect(toasts()).toContain("success: Launch on startup is now off"));
    expect(invoke).toHaveBeenCalledWith("plugin:autostart|disable", undefined);

    fireEvent.click(screen.getByText("Check for updates"));
    await screen.findByText("Update available: v2.0.0");
    expect(screen.getByText("Faster voice")).toBeTruthy();
    fireEvent.click(screen.getByText("Install v2.0.0"));
    await waitFor(() => expect(toasts()).toContain("error: Update installation failed"));
    expect((screen.getByText("Install v2.0.0") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("push-to-talk shortcut recorder", () => {
  it("refuses lone modifiers and odd keys, stores a combination, and keeps Escape from closing the dialog", async () => {
    const onClose = vi.fn();
    render(<UserSettingsDialog onClose={onClose} />);
    fireEvent.click(screen.getByLabelText("Push to talk"));
    const field = await screen.findByText("Alt + Shift + V");
    fireEvent.click(field);
    expect(field.textContent).toBe("Press the key combination now...");

    fireEvent.keyDown(window, { key: "Shift", code: "ShiftLeft", shiftKey: true });
    expect(screen.getByText("You need to add a primary key too.")).toBeTruthy();
    fireEvent.keyDown(window, { key: ";", code: "Semicolon", altKey: true });
    expect(screen.getByText("This key is not supported as a global shortcut.")).toBeTruthy();
    fireEvent.keyDown(window, { key: "k", code: "KeyK", metaKey: true, shiftKey: true });
    expect(useSettingsStore.getState().pushToTalkShortcut).toBe("CommandOrControl+Shift+K");
    expect(field.textContent).toMatch(/^(Cmd|Ctrl) \+ Shift \+ K$/);

    fireEvent.click(field);
    fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
    expect(screen.getByText("Shortcut capture cancelled.")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(useSettingsStore.getState().pushToTalkShortcut).toBe("CommandOrControl+Shift+K");

    fireEvent.click(screen.getByText("Use default"));
    expect(useSettingsStore.getState().pushToTalkShortcut).toBe("Alt+Shift+V");
  });
});

describe("sessions and server preferences", () => {
  it("disables signing out other devices while this is the only session", async () => {
    vi.spyOn(authApi, "getSessions").mockResolvedValue([
      { id: "a", deviceLabel: null, userAgent: null, ipAddress: null, lastSeenAt: null, isCurrent: true },
    ]);
    render(<UserSettingsDialog tab="security" onClose={() => undefined} />);
    await screen.findByText("Unknown device");
    expect(screen.getByText("— · this device")).toBeTruthy();
    expect((screen.getByText("Sign out other devices") as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows a mention choice at once, keeps the service's answer and puts it back on failure", async () => {
    withServer();
    const enabled = () => useServerStore.getState().members.s1?.[0]?.mentionsEnabled;
    const save = vi.spyOn(serverApi, "updateOwnMentionPreference").mockResolvedValueOnce({ userId: "me", mentionsEnabled: false });
    await changeMentionPreference("s1", "me", false, true);
    expect(enabled()).toBe(false);

    let fail: (e: Error) => void = () => undefined;
    save.mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    const running = changeMentionPreference("s1", "me", true, false);
    expect(enabled()).toBe(true);
    fail(new Error("offline"));
    await running;
    expect(enabled()).toBe(false);
    expect(toasts()).toEqual(["error: The mention preference could not be saved"]);
  });
});
