import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService, makeJwt } from "../testing/fakeService";

vi.mock("../realtime/hub", () => ({
  restartSignalR: vi.fn(async () => undefined),
  stopSignalR: vi.fn(async () => undefined),
  onHubConnection: vi.fn(),
}));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { api, ApiError } = await import("../api/http");
const session = await import("./session");
const { page } = await import("./page");
const { useAuthStore } = await import("./authStore");
const hub = await import("../realtime/hub");
const { tokenExpiry, expiresWithin } = await import("./jwt");
const { forgetHeldTokensForTests } = await import("./tokens");
(await import("../app/install")).installCore();

const USER = { id: "u1", username: "ada", displayName: "Ada", email: "a@x" };

function signIn(access: string, refresh = "r2") {
  return { user: USER, accessToken: access, refreshToken: refresh };
}

beforeEach(() => {
  service.reset();
  localStorage.clear();
  sessionStorage.clear();
  vi.mocked(hub.restartSignalR).mockClear();
  vi.mocked(hub.stopSignalR).mockClear();
  useAuthStore.setState({ user: null, isAuthenticated: false });
  session.resetForcedLogoutForTests();
  forgetHeldTokensForTests();
});

function storeTokens(access: string, refresh: string | null = "r1") {
  localStorage.setItem("accessToken", access);
  if (refresh !== null) localStorage.setItem("refreshToken", refresh);
  localStorage.setItem("user", JSON.stringify(USER));
  forgetHeldTokensForTests();
}

describe("token expiry", () => {
  it.each([
    ["no second segment", "abc", null],
    ["segment not base64 json", "a.!!!.c", null],
    ["exp not a number", `a.${Buffer.from('{"exp":"soon"}').toString("base64url")}.c`, null],
    ["numeric exp", `a.${Buffer.from('{"exp":1700000000}').toString("base64url")}.c`, 1700000000],
  ])("%s", (_name, token, expected) => {
    expect(tokenExpiry(token)).toBe(expected);
  });

  it("counts a token as expiring only with a known exp inside the window", () => {
    expect(expiresWithin(makeJwt(30), 45)).toBe(true);
    expect(expiresWithin(makeJwt(120), 45)).toBe(false);
    expect(expiresWithin(makeJwt(null), 45)).toBe(false);
  });
});

describe("shared REST client and refresh", () => {
  it("ten calls with a token expiring in 30 s make one refresh and all carry the new token", async () => {
    storeTokens(makeJwt(30));
    const fresh = makeJwt(900);
    service.on("POST /api/auth/refresh", async () => {
      await new Promise((r) => setTimeout(r, 20));
      return { status: 200, body: signIn(fresh) };
    });
    service.on("GET /api/servers", () => ({ status: 200, body: [] }));

    await Promise.all(Array.from({ length: 10 }, () => api.get("/servers")));

    expect(service.count("POST /api/auth/refresh")).toBe(1);
    const calls = service.seen.filter((r) => r.path === "/api/servers");
    expect(calls).toHaveLength(10);
    expect(calls.every((r) => r.authorization === `Bearer ${fresh}`)).toBe(true);
    expect(service.seen.find((r) => r.path === "/api/auth/refresh")?.authorization).toBeUndefined();
    expect(localStorage.getItem("refreshToken")).toBe("r2");
  });

  it("sends a token of unknown expiry until a 401, then refreshes once and retries once", async () => {
    storeTokens("opaque-token");
    const fresh = makeJwt(900);
    service.on("POST /api/auth/refresh", () => ({ status: 200, body: signIn(fresh) }));
    service.on("GET /api/friends", (r) =>
      r.authorization === "Bearer opaque-token" ? { status: 401 } : { status: 200, body: { friends: [] } },
    );

    await expect(api.get("/friends")).resolves.toEqual({ friends: [] });
    expect(service.seen.map((r) => `${r.method} ${r.path} ${r.authorization ?? "-"}`)).toEqual([
      "GET /api/friends Bearer opaque-token",
      "POST /api/auth/refresh -",
      `GET /api/friends Bearer ${fresh}`,
    ]);
    // the 401 retry asks for the hub to follow the new token
    expect(hub.restartSignalR).toHaveBeenCalledTimes(1);
  });

  it("a 401 that arrives after another request refreshed retries with that token instead of refreshing again", async () => {
    storeTokens("opaque-token");
    const fresh = makeJwt(900);
    service.on("POST /api/auth/refresh", () => ({ status: 200, body: signIn(fresh) }));
    service.on("GET /api/servers", () => ({ status: 401 }));
    // The slow request's 401 comes back only once the fast one has refreshed.
    service.on("GET /api/friends", async (r) => {
      if (r.authorization === `Bearer ${fresh}`) return { status: 200, body: { friends: [] } };
      await vi.waitFor(() => expect(localStorage.getItem("accessToken")).toBe(fresh));
      return { status: 401 };
    });
    const servers = api.get("/servers").catch((e: unknown) => e);
    await expect(api.get("/friends")).resolves.toEqual({ friends: [] });
    await servers;
    expect(service.count("POST /api/auth/refresh")).toBe(1);
  });

  it("a second 401 on the retried request reaches the caller", async () => {
    storeTokens("opaque-token");
    service.on("POST /api/auth/refresh", () => ({ status: 200, body: signIn(makeJwt(900)) }));
    service.on("GET /api/friends", () => ({ status: 401, body: { code: "auth.authentication_required" } }));
    const failure = await api.get("/friends").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as InstanceType<typeof ApiError>).status).toBe(401);
    expect(service.count("POST /api/auth/refresh")).toBe(1);
  });

  it("a 401 on /auth/refresh itself never triggers another refresh", async () => {
    storeTokens(makeJwt(900));
    service.on("POST /api/auth/refresh", () => ({ status: 401, body: { code: "auth.refresh_token_invalid" } }));
    const failure = await api.post("/auth/refresh", { token: "x" }).catch((e: unknown) => e);
    expect((failure as InstanceType<typeof ApiError>).code).toBe("auth.refresh_token_invalid");
    expect(service.count("POST /api/auth/refresh")).toBe(1);
  });

  it("a refresh that fails after a 401 signs out exactly once and reloads", async () => {
    storeTokens(makeJwt(900));
    const reload = vi.spyOn(page, "reload").mockImplementation(() => undefined);
    service.on("POST /api/auth/refresh", () => ({ status: 401 }));
    service.on("GET /api/servers", () => ({ status: 401 }));
    // forceLogout never resolves, so the callers are not awaited
    for (let i = 0; i < 3; i += 1) void api.get("/servers");
    await vi.waitFor(() => expect(reload).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 50));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(service.count("POST /api/auth/refresh")).toBe(1);
    expect(localStorage.getItem("accessToken")).toBeNull();
    expect(localStorage.getItem("user")).toBeNull();
    reload.mockRestore();
  });

  it("restarts the hub once only when some concurrent caller asked for it", async () => {
    storeTokens(makeJwt(10));
    service.on("POST /api/auth/refresh", async () => {
      await new Promise((r) => setTimeout(r, 20));
      return { status: 200, body: signIn(makeJwt(900)) };
    });
    await Promise.all([session.refreshSession(), session.refreshSession()]);
    expect(hub.restartSignalR).not.toHaveBeenCalled();
    await Promise.all([session.refreshSession(), session.refreshSession({ restartRealtime: true }), session.refreshSession()]);
    expect(hub.restartSignalR).toHaveBeenCalledTimes(1);
    expect(service.count("POST /api/auth/refresh")).toBe(2);
  });

  it.each([
    ["platform-wide", "Your account is banned platform-wide.", true],
    ["Turkish platform message", "Hesabın platform genelinde yasaklandı.", true],
    ["other 403", "Forbidden in this server.", false],
  ])("403 with %s", async (_name, message, banned) => {
    storeTokens(makeJwt(900));
    const reload = vi.spyOn(page, "reload").mockImplementation(() => undefined);
    service.on("GET /api/servers", () => ({ status: 403, body: { message } }));
    await expect(api.get("/servers")).rejects.toBeInstanceOf(ApiError);
    expect(reload).toHaveBeenCalledTimes(banned ? 1 : 0);
    expect(localStorage.getItem("accessToken") === null).toBe(banned);
    expect(vi.mocked(hub.stopSignalR).mock.calls.length).toBe(banned ? 1 : 0);
    reload.mockRestore();
  });

  it("a 401 without any session reaches the caller and signs nobody out", async () => {
    const reload = vi.spyOn(page, "reload").mockImplementation(() => undefined);
    service.on("POST /api/auth/login", () => ({ status: 401, body: { code: "auth.invalid_credentials" } }));
    const failure = await api.post("/auth/login", { identifier: "a", password: "b" }).catch((e: unknown) => e);
    expect((failure as InstanceType<typeof ApiError>).code).toBe("auth.invalid_credentials");
    expect(service.count("POST /api/auth/refresh")).toBe(0);
    expect(reload).not.toHaveBeenCalled();
    reload.mockRestore();
  });

  it("leaves query values without a value out and adds nothing without a session", async () => {
    service.on("GET /api/channels/c1/messages", () => ({ status: 200, body: { messages: [], hasMore: false } }));
    await api.get("/channels/c1/messages", { params: { before: undefined, limit: 50, cursor: null } });
    expect(service.seen[0]).toMatchObject({ path: "/api/channels/c1/messages?limit=50", authorization: undefined });
  });
});

describe("authorizedFetch", () => {
  it("returns null without a token and retries a 401 once with a forced refresh", async () => {
    expect(await session.authorizedFetch(`${service.origin}/api/friends`)).toBeNull();
    expect(service.seen).toHaveLength(0);

    storeTokens(makeJwt(900));
    const fresh = makeJwt(900, { n: 2 });
    service.on("POST /api/auth/refresh", () => ({ status: 200, body: signIn(fresh) }));
    service.on("GET /api/friends", (r) => (r.authorization === `Bearer ${fresh}` ? { status: 200, body: {} } : { status: 401 }));
    const answer = await session.authorizedFetch(`${service.origin}/api/friends`, { headers: { "X-Test": "1" } });
    expect(answer?.status).toBe(200);
    expect(service.seen.filter((r) => r.path === "/api/friends").map((r) => r.headers["x-test"])).toEqual(["1", "1"]);
  });

  it("gives the first 401 back when no token can be had", async () => {
    storeTokens(makeJwt(900));
    service.on("POST /api/auth/refresh", () => ({ status: 401 }));
    service.on("GET /api/friends", () => ({ status: 401 }));
    const answer = await session.authorizedFetch(`${service.origin}/api/friends`);
    expect(answer?.status).toBe(401);
    expect(service.count("GET /api/friends")).toBe(1);
  });
});

describe("auth store", () => {
  it("restores a stored user with defaults and needs both user and token", async () => {
    localStorage.setItem("user", JSON.stringify({ id: "u1", username: "ada" }));
    await useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);

    localStorage.setItem("accessToken", "  ");
    forgetHeldTokensForTests();
    await useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);

    localStorage.setItem("accessToken", "tok");
    forgetHeldTokensForTests();
    await useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState().user).toMatchObject({ status: "offline", allowDirectMessagesFromNonFriends: true, email: "" });
  });

  it("treats a stored user that is not JSON as signed out", async () => {
    localStorage.setItem("user", "{not json");
    localStorage.setItem("accessToken", "tok");
    forgetHeldTokensForTests();
    await useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });

  it("updateUser merges and stores, and is a no-op signed out or without change", async () => {
    useAuthStore.getState().updateUser({ displayName: "X" });
    expect(useAuthStore.getState().user).toBeNull();
    await useAuthStore.getState().setAuth(
      { ...USER, avatarUrl: null, bannerUrl: null, aboutMe: null, pronouns: null, status: "online", isPlatformAdmin: false, allowDirectMessagesFromNonFriends: true },
      "a",
      "r",
    );
    const before = useAuthStore.getState();
    useAuthStore.getState().updateUser({ displayName: "Ada" });
    expect(useAuthStore.getState()).toBe(before);
    useAuthStore.getState().updateUser({ displayName: "Ada L." });
    expect(JSON.parse(localStorage.getItem("user")!).displayName).toBe("Ada L.");
  });

  it("logout without a refresh token still runs every step", async () => {
    storeTokens("a", null);
    sessionStorage.setItem("vesmoro.voice.resume", "{}");
    localStorage.setItem("presencePreference", "dnd");
    await useAuthStore.getState().initFromStorage();
    await useAuthStore.getState().logout();
    expect(hub.stopSignalR).toHaveBeenCalledTimes(1);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect([localStorage.getItem("accessToken"), localStorage.getItem("user"), localStorage.getItem("presencePreference")]).toEqual([null, null, null]);
    expect(sessionStorage.getItem("vesmoro.voice.resume")).toBeNull();
  });
});
