import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePresenceStore } from "../../core/presence/presenceStore";
import { useRealtimeStore } from "../../core/realtime/realtimeStore";
import { useServerStore } from "../../core/servers/serverStore";
import { useAuthStore } from "../../core/session/authStore";
import { useVoiceStore } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { useMemberOverlays } from "../members";
import { useDialogStore } from "../shell/dialogs";
import { ProfileCard } from "./ProfileCard";

const logout = vi.fn(async () => undefined);
const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

beforeEach(() => {
  logout.mockClear();
  usePresenceStore.getState().reset();
  useRealtimeStore.getState().setStatus("connected");
  useVoiceStore.getState().resetAll();
  useServerStore.getState().reset();
  useDialogStore.getState().close();
  useWorkspaceStore.getState().reset();
  useMemberOverlays.getState().reset();
  // Signed-out flag with a user keeps the presence choice local: no request in this test.
  useAuthStore.setState({ user: { id: "me", username: "ada", displayName: "Ada", avatarUrl: null } as never, isAuthenticated: false, logout });
});
afterEach(cleanup);

describe("ProfileCard", () => {
  it("shows the user, changes the presence from its menu and signs out", () => {
    render(<ProfileCard />);
    expect(document.querySelector(".profile-names")?.textContent).toBe("Ada@ada");
    expect(document.querySelector(".profile-avatar .presence-dot")?.classList.contains("is-online")).toBe(true);

    fireEvent.click(document.querySelector(".profile-presence-button")!);
    const items = [...document.querySelectorAll<HTMLButtonElement>(".presence-menu .context-menu-item")];
    expect(items.map((b) => b.textContent)).toEqual(["Çevrim içi ✓", "Dışarıda", "Meşgul", "Çevrim dışı"]);
    fireEvent.click(items[2]!);
    expect(usePresenceStore.getState().preference).toBe("dnd");
    expect(document.querySelector(".presence-menu")).toBeNull();

    fireEvent.click(button("Çıkış yap"));
    expect(logout).toHaveBeenCalledTimes(1);
    expect(button("Çıkış yap").disabled).toBe(true);
  });

  it("shows offline while the hub is down, whatever was chosen", () => {
    useRealtimeStore.getState().setStatus("error");
    usePresenceStore.setState({ preference: "dnd" } as never);
    render(<ProfileCard />);
    expect(document.querySelector(".profile-avatar .presence-dot")?.classList.contains("is-offline")).toBe(true);
    const presence = document.querySelector(".profile-presence-button")!;
    expect(presence.classList.contains("is-offline")).toBe(true);
    expect(presence.querySelector(".presence-dot")?.classList.contains("is-offline")).toBe(true);
    expect(presence.textContent).toBe("Çevrim dışı");
    // The menu still marks what was chosen, which returns with the connection.
    fireEvent.click(presence);
    expect(document.querySelector(".presence-menu")?.textContent).toContain("Meşgul ✓");
    const badge = document.querySelector(".profile-connection-badge")!;
    expect(badge.getAttribute("title")).toBe("Ping • bağlantı yok");
    expect(badge.classList.contains("is-offline")).toBe(true);
  });

  it.each([
    ["the name", () => document.querySelector<HTMLElement>(".profile-names")!, "profile"],
    ["Profil", () => button("Profil"), "profile"],
    ["Ayarlar", () => button("Ayarlar"), "audio"],
  ])("%s opens the settings on its tab", (_name, target, tab) => {
    render(<ProfileCard />);
    fireEvent.click(target());
    expect(useDialogStore.getState().dialog).toEqual({ kind: "userSettings", tab });
  });

  it.each([
    ["server", { userId: "me", serverId: "s1" }],
    ["friends", { userId: "me" }],
  ] as const)("the avatar opens the user's own profile (workspace %s)", (workspace, request) => {
    useServerStore.getState().setServers([{ id: "s1", name: "Guild" } as never]);
    useServerStore.getState().setActiveServer("s1");
    useWorkspaceStore.getState().setActiveWorkspace(workspace);
    render(<ProfileCard />);
    fireEvent.click(document.querySelector(".profile-avatar")!);
    expect(useMemberOverlays.getState().profile).toEqual(request);
  });

  it("names the voice channel in place of the presence while in voice", () => {
    useServerStore.getState().setServers([{ id: "s1", name: "Guild" } as never]);
    useServerStore.getState().setChannels("s1", [{ id: "v1", name: "Lounge", type: "voice" } as never]);
    useVoiceStore.setState({ activeScope: "channel", activeChannelId: "v1" });
    render(<ProfileCard />);
    const presence = document.querySelector(".profile-presence-button")!;
    expect(presence.textContent).toBe("Guild / Lounge");
    expect(presence.getAttribute("title")).toBe("Guild / Lounge");
    expect(presence.classList.contains("is-voice-active")).toBe(true);
  });
});
