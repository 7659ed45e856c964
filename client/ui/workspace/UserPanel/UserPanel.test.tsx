import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePresenceStore } from "../../../core/presence/presenceStore";
import { useRealtimeStore } from "../../../core/realtime/realtimeStore";
import { useAuthStore } from "../../../core/session/authStore";
import { UserPanel } from "./UserPanel";

const logout = vi.fn(async () => undefined);

beforeEach(() => {
  logout.mockClear();
  usePresenceStore.getState().reset();
  useRealtimeStore.getState().setStatus("connected");
  // Signed-out flag with a user keeps the presence choice local: no request in this test.
  useAuthStore.setState({ user: { id: "me", username: "ada", displayName: "Ada", avatarUrl: null } as never, isAuthenticated: false, logout });
});
afterEach(cleanup);

describe("UserPanel", () => {
  it("shows the user, changes the presence from its menu and signs out", () => {
    render(<UserPanel />);
    expect(document.querySelector(".profile-names")?.textContent).toBe("Ada@ada");
    expect(document.querySelector(".profile-avatar .presence-dot")?.classList.contains("is-online")).toBe(true);

    fireEvent.click(document.querySelector(".profile-presence-button")!);
    const items = [...document.querySelectorAll<HTMLButtonElement>(".presence-menu .context-menu-item")];
    expect(items.map((b) => b.textContent)).toEqual(["Çevrim içi ✓", "Dışarıda", "Meşgul", "Çevrim dışı"]);
    fireEvent.click(items[2]!);
    expect(usePresenceStore.getState().preference).toBe("dnd");
    expect(document.querySelector(".presence-menu")).toBeNull();

    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Çıkış yap")!;
    fireEvent.click(button);
    expect(logout).toHaveBeenCalledTimes(1);
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows offline while the hub is down, whatever was chosen", () => {
    useRealtimeStore.getState().setStatus("error");
    render(<UserPanel />);
    expect(document.querySelector(".profile-avatar .presence-dot")?.classList.contains("is-offline")).toBe(true);
    expect(document.querySelector(".profile-connection-badge")?.getAttribute("title")).toBe("Ping • bağlantı yok");
  });
});
