import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService, makeJwt } from "../testing/fakeService";
import { message } from "../testing/records";

vi.mock("../realtime/hub", () => ({ restartSignalR: vi.fn(async () => undefined), stopSignalR: vi.fn(async () => undefined) }));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { ApiError } = await import("./http");
const { describeApiError } = await import("./describeApiError");
const { messageApi, muteUntil } = await import("./messageApi");
const { authApi } = await import("./authApi");
const { serverApi } = await import("./serverApi");
const { userApi, inviteApi } = await import("./socialApi");
const { readSearchPage, readPins, appendSearchResults } = await import("./pages");
const { attachmentContentType, checkAttachments } = await import("./attachments");
const { useSettingsStore } = await import("../settings/settingsStore");
const { forgetHeldTokensForTests } = await import("../session/tokens");
const { sessionTokenSource } = await import("../session/session");
(await import("./http")).setTokenSource(sessionTokenSource);

beforeEach(() => {
  service.reset();
  localStorage.clear();
  localStorage.setItem("accessToken", makeJwt(900));
  localStorage.setItem("refreshToken", "refresh-1");
  forgetHeldTokensForTests();
  useSettingsStore.setState({ localePreference: "en" } as never);
});

describe("describeApiError", () => {
  it("fills the service's code text from its metadata", () => {
    const error = new ApiError(429, { code: "messages.slowmode_rate_limited", metadata: { retryAfterSeconds: 12 } }, "x");
    expect(describeApiError(error, "chat.sendFailed")).toBe("Slowmode is on. Try again in 12 seconds.");
  });

  it("shows a host wrapper's fixed text as it stands", async () => {
    const { uploadStatusText } = await import("../host/upload");
    const { HostCommandError } = await import("../host/bridge");
    const tooLarge = new HostCommandError(uploadStatusText(413));
    expect(describeApiError(tooLarge, "chat.uploadFailed")).toBe("Dosya boyutu izin verilen sınırı aşıyor.");
  });

  it("falls back to the caller's key for an unknown code and to the network text without an answer", () => {
    expect(describeApiError(new ApiError(400, { code: "nope.unknown" }, "x"), "errors.common.unexpected")).toBe(
      describeApiError(new ApiError(500, null, "x")),
    );
    const network = describeApiError(new ApiError(null, null, "fetch failed"), "chat.sendFailed");
    expect(network).not.toBe("errors.common.network");
    expect(network).toMatch(/could not be reached|ulaşılamadı/i);
  });
});

describe("requests on the wire", () => {
  it("pages channel messages: no before first, then the previous oldestId, always 50", async () => {
    service.on("GET /api/channels/c1/messages", (r) => ({
      status: 200,
      body: r.path.includes("before=") ? { messages: [], hasMore: false, oldestId: null } : { messages: [message("m2")], hasMore: true, oldestId: "m2" },
    }));
    const first = await messageApi.getMessages("c1");
    await messageApi.getMessages("c1", first.oldestId);
    expect(service.seen.map((r) => r.path)).toEqual(["/api/channels/c1/messages?limit=50", "/api/channels/c1/messages?before=m2&limit=50"]);
  });

  it("sends reaction removals with a body, the refresh token header and encoded codes", async () => {
    service.on("DELETE /api/channels/c1/messages/m1/reactions/me", () => ({ status: 200, body: {} }));
    service.on("GET /api/auth/sessions", () => ({ status: 200, body: [] }));
    service.on("GET /api/invites/a%2F..%2Fb", () => ({ status: 200, body: {} }));
    expect(await messageApi.removeReaction("c1", "m1", { unicodeEmoji: "👍" })).toBeNull();
    await authApi.getSessions();
    await inviteApi.get("a/../b");
    expect(service.seen[0]!.body).toEqual({ unicodeEmoji: "👍" });
    expect(service.seen[1]!.headers["x-refresh-token"]).toBe("refresh-1");
    expect(service.seen[2]!.path).toBe("/api/invites/a%2F..%2Fb");
  });

  it.each([
    ["profile with blanks clears", { displayName: "Ada", aboutMe: "  ", pronouns: "she" }, { displayName: "Ada", clearAboutMe: true, pronouns: "she", clearPronouns: false }],
    ["status alone", { status: "dnd" as const }, { status: "dnd" }],
  ])("updateMe: %s", async (_name, update, body) => {
    service.on("PATCH /api/users/me", () => ({ status: 200, body: { id: "u1" } }));
    const user = await userApi.updateMe(update);
    expect(service.seen[0]!.body).toEqual(body);
    expect(user).toMatchObject({ id: "u1", allowDirectMessagesFromNonFriends: true, status: "offline" });
  });

  it("channel edits send slowmode only for text channels; vanity codes go lower-cased", async () => {
    service.on("PATCH /api/servers/s1/channels/v1", () => ({ status: 200, body: {} }));
    service.on("PUT /api/servers/s1/vanity", () => ({ status: 200, body: {} }));
    await serverApi.updateChannel("s1", { id: "v1", type: "voice" }, { name: " Lobby ", topic: "  ", slowmodeSeconds: 30 });
    await serverApi.setVanityCode("s1", "  MyCode ");
    expect(service.seen.map((r) => r.body)).toEqual([{ name: "Lobby", topic: null }, { code: "mycode" }]);
  });
});

describe("tolerant answers", () => {
  it.each([
    ["plain list: no next page", [message("a")], ["a"], null],
    ["messages with beforeMessageId", { messages: [{ message: message("a"), excerpt: "hi" }], beforeMessageId: "a" }, ["a"], "a"],
    ["results with nextCursor, dropping entries without id", { results: [message("b"), { content: "x" }], nextCursor: "n" }, ["b"], "n"],
    ["items with cursor", { items: [message("c")], cursor: "k" }, ["c"], "k"],
    ["anything else", "nonsense", [], null],
  ])("search: %s", (_name, answer, ids, cursor) => {
    const page = readSearchPage(answer);
    expect(page.results.map((r) => r.message.id)).toEqual(ids);
    expect(page.cursor).toBe(cursor);
  });

  it("builds excerpts and appends further pages without repeats", () => {
    const long = "x".repeat(200);
    const page = readSearchPage({ messages: [{ message: message("a", { content: ` ${long} ` }), excerpt: " " }, message("b", { content: "short" })] });
    expect(page.results[0]!.excerpt).toBe(`${"x".repeat(177)}...`);
    expect(page.results[1]!.excerpt).toBe("short");
    expect(appendSearchResults(page.results, readSearchPage([message("b"), message("c")]).results).map((r) => r.message.id)).toEqual(["a", "b", "c"]);
  });

  it.each([
    [[message("a")], ["a"]],
    [{ messages: [message("b")] }, ["b"]],
    [{ items: [message("c")] }, ["c"]],
    [{ other: 1 }, []],
  ])("pins from %o", (answer, ids) => {
    expect(readPins(answer).map((m) => m.id)).toEqual(ids);
  });

  it("a search query under 3 characters is not sent", async () => {
    expect(await messageApi.search("c1", " ab ")).toEqual({ results: [], cursor: null });
    expect(service.seen).toHaveLength(0);
  });
});

describe("attachments", () => {
  it.each([
    ["PHOTO.JPEG", "", "image/jpeg"],
    ["scan.Pdf", "", "application/pdf"],
    ["README", "", "application/octet-stream"],
    ["clip.bin", "video/mp4", "video/mp4"],
  ])("%s with type '%s' is sent as %s", (name, type, expected) => {
    expect(attachmentContentType({ name, type })).toBe(expected);
  });

  it("refuses blank names, empty and oversized files and anything past the fifth", () => {
    const file = (name: string, size: number) => new File([new Uint8Array(Math.min(size, 4))], name, { type: "text/plain" });
    const big = file("big.txt", 4);
    Object.defineProperty(big, "size", { value: 26_214_401 });
    const one = checkAttachments([file("ok.txt", 3), file(" ", 3)], 0);
    expect(one).toMatchObject({ rejectedText: "Bir dosya eklenemedi. Dosya başına sınır 25 MB." });
    expect(one.accepted.map((f) => f.name)).toEqual(["ok.txt"]);
    const many = checkAttachments([file("a", 2), big, new File([], "empty"), file("b", 2)], 4);
    expect(many.accepted.map((f) => f.name)).toEqual(["a"]);
    expect(many.rejectedText).toBe("3 dosya eklenemedi. Dosya başına sınır 25 MB.");
  });
});

describe("channel mute", () => {
  it("forever is about a hundred years ahead and clear is null", () => {
    const now = Date.UTC(2026, 0, 1);
    expect(new Date(muteUntil("forever", now)!).getUTCFullYear()).toBe(2125);
    expect(muteUntil("m15", now)).toBe("2026-01-01T00:15:00.000Z");
    expect(muteUntil("clear", now)).toBeNull();
  });
});
