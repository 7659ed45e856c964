import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService, makeJwt } from "../../../core/testing/fakeService";
import { channel } from "../../../core/testing/records";

vi.mock("../../../core/realtime/hub", () => ({
  joinServer: vi.fn(async () => undefined),
  leaveServer: vi.fn(async () => undefined),
  restartSignalR: vi.fn(async () => undefined),
  stopSignalR: vi.fn(async () => undefined),
}));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { ChannelSidebar } = await import("./ChannelSidebar");
const { useServerStore } = await import("../../../core/servers/serverStore");
const { useAuthStore } = await import("../../../core/session/authStore");
const { useToastStore } = await import("../../../core/toast/toastStore");
const { useSettingsStore } = await import("../../../core/settings/settingsStore");

const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "me", currentUserPermissions: [] };
const stored = [channel("a", { name: "alpha", position: 0 }), channel("b", { name: "beta", position: 1 }), channel("c", { name: "gamma", position: 2 })];

function serveStructure() {
  for (const path of ["/channels/categories", "/members", "/read-states", "/roles", "/commands", "/voice-state"])
    service.on(`GET /api/servers/s1${path}`, () => ({ status: 200, body: [] }));
  service.on("GET /api/servers/s1", () => ({ status: 200, body: server }));
  service.on("GET /api/servers/s1/channels", () => ({ status: 200, body: stored }));
  service.on("GET /api/servers/s1/members/directory", () => ({ status: 200, body: { members: [], nextCursor: null } }));
}

const order = () => [...(useServerStore.getState().channels["s1"] ?? [])].sort((x, y) => x.position - y.position).map((c) => c.id);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-channel-id="${id}"]`)!;

/** jsdom has no layout: the element under the pointer is whatever the test says. */
let under: Element | null = null;
document.elementFromPoint = () => under;

function drag(from: HTMLElement, to: Element, distance: number) {
  fireEvent.pointerDown(from, { button: 0, buttons: 1, clientX: 10, clientY: 10 });
  under = to;
  fireEvent.pointerMove(window, { buttons: 1, clientX: 10, clientY: 10 + distance });
  fireEvent.pointerUp(window, { button: 0, clientX: 10, clientY: 10 + distance });
  fireEvent.click(from);
}

beforeEach(() => {
  service.reset();
  localStorage.clear();
  localStorage.setItem("accessToken", makeJwt(900));
  useSettingsStore.setState({ localePreference: "en" } as never);
  useAuthStore.setState({ user: { id: "me" } as never, isAuthenticated: true });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useServerStore.getState().setServers([server as never]);
  useServerStore.getState().setChannels("s1", stored);
  useServerStore.getState().setCategories("s1", []);
  useServerStore.getState().setActiveServer("s1");
  serveStructure();
});
afterEach(cleanup);

describe("ChannelSidebar dragging", () => {
  it("a 5 px move is a click: no drag, the channel is selected", () => {
    service.on("POST /api/notifications/read", () => ({ status: 204 }));
    render(<ChannelSidebar server={server as never} />);
    drag(row("c"), document.querySelectorAll(".channel-drop-slot")[0]!, 5);
    expect(order()).toEqual(["a", "b", "c"]);
    expect(useServerStore.getState().activeChannelId).toBe("c");
    expect(service.count("PUT /api/servers/s1/channels/layout")).toBe(0);
  });

  it("drops at once in the store and sends the whole layout", async () => {
    service.on("PUT /api/servers/s1/channels/layout", () => ({ status: 204 }));
    render(<ChannelSidebar server={server as never} />);
    act(() => drag(row("c"), document.querySelectorAll(".channel-drop-slot")[0]!, 20));
    expect(order()).toEqual(["c", "a", "b"]);
    expect(useServerStore.getState().activeChannelId).toBe("a");
    await waitFor(() => expect(service.count("PUT /api/servers/s1/channels/layout")).toBe(1));
    expect(service.seen.find((r) => r.method === "PUT")!.body).toEqual({
      categories: [],
      channels: [
        { id: "a", categoryId: null, position: 1 },
        { id: "b", categoryId: null, position: 2 },
        { id: "c", categoryId: null, position: 0 },
      ],
    });
  });

  it("a refused layout toasts and reloads the service's order", async () => {
    service.on("PUT /api/servers/s1/channels/layout", () => ({ status: 403, body: { code: "test.denied" } }));
    render(<ChannelSidebar server={server as never} />);
    act(() => drag(row("a"), document.querySelectorAll(".channel-drop-slot")[3]!, 20));
    expect(order()).toEqual(["b", "c", "a"]);
    await waitFor(() => expect(order()).toEqual(["a", "b", "c"]));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("The channel order could not be saved.");
  });
});
