import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService, makeJwt } from "../../../core/testing/fakeService";

vi.mock("../../../core/realtime/hub", () => ({
  joinServer: vi.fn(async () => undefined),
  leaveServer: vi.fn(async () => undefined),
  restartSignalR: vi.fn(async () => undefined),
  stopSignalR: vi.fn(async () => undefined),
}));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { firstUsableLink, parseDeepLink, takeLaunchParams } = await import("./links");
const { handleLink, joinInviteOnce, resetLinkState, takePendingInvite, usePendingInviteStore } = await import("./linkActions");
const { useAuthStore } = await import("../../../core/session/authStore");
const { useServerStore } = await import("../../../core/servers/serverStore");
const { useToastStore } = await import("../../../core/toast/toastStore");
const { useSettingsStore } = await import("../../../core/settings/settingsStore");

describe("parseDeepLink", () => {
  it.each([
    ["vesmoro://invite/abc123", { code: null, invite: "abc123" }],
    ["vesmoro://invite//abc123", { code: null, invite: "abc123" }],
    ["vesmoro://AUTH?code=h1&invite=inv", { code: "h1", invite: "inv" }],
    ["vesmoro://auth?code=%20%20", { code: null, invite: null }],
    ["vesmoro://settings/x", { code: null, invite: null }],
    ["https://example.com/invite/abc", { code: null, invite: null }],
    ["not a url", { code: null, invite: null }],
    ["VESMORO://invite/Up?x=1#y", { code: null, invite: "Up" }],
    ["vesmoro:invite/abc", { code: null, invite: null }],
    ["vesmoro://invite/%E0%A4%A", { code: null, invite: null }],
    ["vesmoro://invite/a%20b", { code: null, invite: "a b" }],
  ])("%s", (url, expected) => {
    expect(parseDeepLink(url)).toEqual(expected);
  });

  it("takes the first URL of a batch that yields something", () => {
    expect(firstUsableLink(["https://x.test", "vesmoro://other", "vesmoro://invite/second"])).toEqual({ code: null, invite: "second" });
    expect(firstUsableLink(["vesmoro://other"])).toBeNull();
  });
});

describe("takeLaunchParams", () => {
  it("reads code and invite, then removes both from the address without navigating", () => {
    window.history.replaceState(null, "", "/index.html?code=%20h9%20&invite=inv7&keep=1#x");
    expect(takeLaunchParams()).toEqual({ code: "h9", invite: "inv7" });
    expect(window.location.search).toBe("?keep=1");
    expect(window.location.hash).toBe("#x");
  });
});

const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "u2", currentUserPermissions: [] };

function routesForServer() {
  for (const path of ["/channels/categories", "/members", "/read-states", "/roles", "/commands", "/voice-state"])
    service.on(`GET /api/servers/s1${path}`, () => ({ status: 200, body: [] }));
  service.on("GET /api/servers/s1", () => ({ status: 200, body: server }));
  service.on("GET /api/servers/s1/channels", () => ({ status: 200, body: [{ id: "c1", name: "general", type: "text", position: 0, categoryId: null }] }));
  service.on("GET /api/servers/s1/members/directory", () => ({ status: 200, body: { members: [], nextCursor: null } }));
}

const toasts = () => useToastStore.getState().toasts.map((t) => `${t.kind}:${t.message}`);

describe("link actions", () => {
  beforeEach(() => {
    service.reset();
    resetLinkState();
    localStorage.clear();
    useToastStore.setState({ toasts: [] });
    useServerStore.getState().reset();
    useSettingsStore.setState({ localePreference: "en" } as never);
    routesForServer();
  });

  it("joins an invite once per run, and again after a failure", async () => {
    localStorage.setItem("accessToken", makeJwt(900));
    let fail = true;
    service.on("POST /api/invites/inv1/join", () => (fail ? { status: 404, body: { code: "invites.not_found" } } : { status: 200, body: server }));
    await joinInviteOnce("inv1");
    fail = false;
    await joinInviteOnce("inv1");
    await joinInviteOnce("inv1");
    expect(service.count("POST /api/invites/inv1/join")).toBe(2);
    expect(useServerStore.getState().activeServerId).toBe("s1");
    expect(useServerStore.getState().activeChannelId).toBe("c1");
    expect(toasts().at(-1)).toBe("success:Invite accepted");
  });

  it("opens the server when the user is already a member", async () => {
    localStorage.setItem("accessToken", makeJwt(900));
    service.on("POST /api/invites/inv2/join", () => ({ status: 409, body: { code: "invites.already_member" } }));
    service.on("GET /api/invites/inv2", () => ({ status: 200, body: { serverId: "s1", serverName: "Lounge" } }));
    await joinInviteOnce("inv2");
    expect(useServerStore.getState().servers.map((s) => s.id)).toEqual(["s1"]);
    expect(toasts()).toEqual(["info:You were already in this server, so it opened directly"]);
  });

  it("a handoff code signs in once and then joins its invite", async () => {
    const session = { user: { id: "u1", username: "ada", displayName: "Ada" }, accessToken: makeJwt(900), refreshToken: "r" };
    service.on("POST /api/auth/handoff/exchange", () => ({ status: 200, body: session }));
    service.on("POST /api/invites/inv3/join", () => ({ status: 200, body: server }));
    await Promise.all([handleLink({ code: "h1", invite: "inv3" }), handleLink({ code: "h1", invite: "inv3" })]);
    expect(service.count("POST /api/auth/handoff/exchange")).toBe(1);
    expect(service.count("POST /api/invites/inv3/join")).toBe(1);
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });

  it("keeps an invite that arrives signed out until sign-in", async () => {
    useAuthStore.setState({ isAuthenticated: false, user: null });
    await handleLink({ code: null, invite: "later" });
    expect(usePendingInviteStore.getState().invite).toBe("later");
    expect(service.count("POST /api/invites/later/join")).toBe(0);
    localStorage.setItem("accessToken", makeJwt(900));
    service.on("POST /api/invites/later/join", () => ({ status: 200, body: server }));
    await takePendingInvite();
    expect(usePendingInviteStore.getState().invite).toBeNull();
    expect(service.count("POST /api/invites/later/join")).toBe(1);
  });
});
