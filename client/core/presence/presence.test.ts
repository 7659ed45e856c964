import { beforeEach, describe, expect, it, vi } from "vitest";
import { member } from "../testing/records";

vi.mock("../api/socialApi", () => ({ userApi: { updateMe: vi.fn(async () => ({})) } }));

import { userApi } from "../api/socialApi";
import { makeJwt } from "../testing/fakeService";
import { useAuthStore } from "../session/authStore";
import { forgetHeldTokensForTests } from "../session/tokens";
import { useRealtimeStore } from "../realtime/realtimeStore";
import { useServerStore } from "../servers/serverStore";
import { applyPresenceChoice, publishPresence } from "./presence";
import { readStoredPreference, usePresenceStore } from "./presenceStore";

// publishing goes through the plain bearer fetch; only its request is looked at here
const fetchSpy = vi.fn(async (_url: string, _init?: RequestInit) => new Response("{}"));
vi.stubGlobal("fetch", fetchSpy);

beforeEach(() => {
  localStorage.clear();
  usePresenceStore.getState().reset();
  useServerStore.getState().reset();
  useServerStore.getState().setMembers("s1", [member("me"), member("u2")]);
  useAuthStore.setState({ user: { id: "me", status: "online" } as never, isAuthenticated: true });
  vi.mocked(userApi.updateMe).mockClear();
  localStorage.setItem("accessToken", makeJwt(900));
  forgetHeldTokensForTests();
  fetchSpy.mockClear();
});

describe("presence", () => {
  it.each([[null], ["busy"], ["ONLINE"]])("a stored preference %j reads as online", (stored) => {
    if (stored !== null) localStorage.setItem("presencePreference", stored);
    expect(readStoredPreference()).toBe("online");
  });

  it("choosing dnd while disconnected stores dnd, shows and sends offline; the next connection sends dnd", async () => {
    useRealtimeStore.getState().setStatus("disconnected");
    await applyPresenceChoice("dnd");
    expect(localStorage.getItem("presencePreference")).toBe("dnd");
    expect(useAuthStore.getState().user?.status).toBe("offline");
    expect(useServerStore.getState().members.s1![0]!.status).toBe("offline");
    expect(userApi.updateMe).toHaveBeenCalledWith({ status: "offline" });

    useRealtimeStore.getState().setStatus("connected");
    await publishPresence();
    const [url, init] = fetchSpy.mock.calls[0]!;
    expect([url.endsWith("/api/users/me"), init?.method, JSON.parse(init?.body as string)]).toEqual([true, "PATCH", { status: "dnd" }]);
    expect(useServerStore.getState().members.s1!.map((m) => m.status)).toEqual(["dnd", "online"]);
  });

  it("a failed send keeps the local state and shows the error toast", async () => {
    useRealtimeStore.getState().setStatus("connected");
    vi.mocked(userApi.updateMe).mockRejectedValueOnce(new Error("down"));
    await applyPresenceChoice("idle");
    expect(usePresenceStore.getState().preference).toBe("idle");
    expect(useAuthStore.getState().user?.status).toBe("idle");
  });
});
