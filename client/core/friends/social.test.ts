import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../api/socialApi", () => ({ friendsApi: { search: vi.fn(), getOverview: vi.fn(), rejectRequest: vi.fn(), removeFriend: vi.fn() } }));

import { friendsApi } from "../api/socialApi";
import { changeUserSearch, friendRows, refreshUserSearch, runFriendAction, sharedServersLabel, USER_SEARCH_DELAY_MS } from "./friendsModel";
import { useToastStore } from "../toast/toastStore";
import { ApiError } from "../api/http";
import { useFriendsStore } from "./friendsStore";
import { conversationPreview, conversationTitle, pickConversation, sortConversations } from "../conversations/conversationModel";
import { member } from "../testing/records";
import type { ConversationSummary, Friend } from "../records/types";

beforeEach(() => {
  useFriendsStore.getState().reset();
  vi.mocked(friendsApi.search).mockReset();
});
afterEach(() => vi.useRealTimers());

describe("friend rows", () => {
  it.each([
    [[], "Ortak sunucu yok"],
    [["A"], "A"],
    [["A", "B"], "A ve B"],
    [["A", "B", "C"], "A, B +1"],
  ])("shared servers %j read %s", (names, label) => {
    expect(sharedServersLabel(names)).toBe(label);
  });

  it("sorts by presence rank then name, with shared servers by name", () => {
    const friend = (userId: string, displayName: string, status: string): Friend =>
      ({ userId, displayName, username: userId, avatarUrl: null, status, directConversationId: null, friendsSince: "" }) as Friend;
    const servers = [{ id: "s1", name: "Zeta" }, { id: "s2", name: "alpha" }] as never[];
    const rows = friendRows(
      [friend("a", "Bob", "offline"), friend("b", "amy", "dnd"), friend("c", "Cid", "weird"), friend("d", "Al", "online")],
      servers,
      { s1: [member("d")], s2: [member("d")] },
    );
    expect(rows.map((r) => `${r.displayName}:${r.status}`)).toEqual(["Al:online", "amy:dnd", "Bob:offline", "Cid:offline"]);
    expect(rows[0]!.sharedServersLabel).toBe("alpha ve Zeta");
  });
});

describe("user search", () => {
  it("a one-character query sends nothing and shows no results", () => {
    vi.useFakeTimers();
    changeUserSearch("a");
    vi.advanceTimersByTime(1000);
    expect(friendsApi.search).not.toHaveBeenCalled();
    expect(useFriendsStore.getState()).toMatchObject({ searchResults: [], searchLoading: false });
  });

  it("asks once after the typing pauses and drops an answer for an older query", async () => {
    vi.useFakeTimers();
    let answer!: (v: unknown) => void;
    vi.mocked(friendsApi.search)
      .mockImplementationOnce(() => new Promise((r) => (answer = r)) as never)
      .mockResolvedValue([{ userId: "y" }] as never);
    changeUserSearch("al");
    vi.advanceTimersByTime(100);
    changeUserSearch("ali");
    vi.advanceTimersByTime(USER_SEARCH_DELAY_MS);
    expect(vi.mocked(friendsApi.search).mock.calls).toEqual([["ali"]]);
    changeUserSearch("alic");
    answer([{ userId: "x" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(useFriendsStore.getState()).toMatchObject({ searchResults: [], searchLoading: true });
    await vi.runAllTimersAsync();
    expect(vi.mocked(friendsApi.search).mock.calls).toEqual([["ali"], ["alic"]]);
    expect(useFriendsStore.getState()).toMatchObject({ searchResults: [{ userId: "y" }], searchLoading: false });
  });
});

describe("conversation list", () => {
  const conv = (over: Partial<ConversationSummary>): ConversationSummary => ({
    id: "k",
    type: "direct",
    name: null,
    members: [],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: "2026-01-01T00:00:00Z",
    ...over,
  });
  const m = (userId: string, displayName: string) => ({ userId, displayName, username: userId, avatarUrl: null, status: "online" as const, isOwner: false });

  it("sorts by last message time, falling back to the update time", () => {
    const list = [
      conv({ id: "old", lastMessageAt: "2026-01-02T00:00:00Z" }),
      conv({ id: "new", updatedAt: "2026-01-05T00:00:00Z" }),
      conv({ id: "mid", lastMessageAt: "2026-01-03T00:00:00Z", updatedAt: "2026-01-09T00:00:00Z" }),
    ];
    expect(sortConversations(list).map((c) => c.id)).toEqual(["new", "mid", "old"]);
    expect(pickConversation("gone", sortConversations(list))).toBe("new");
    expect(pickConversation(null, [])).toBeNull();
  });

  it.each([
    ["a trimmed name wins", conv({ name: "  Team " }), "Team"],
    ["direct: the other member", conv({ members: [m("me", "Me"), m("u", "Una")] }), "Una"],
    ["group: first three names", conv({ type: "group", members: [m("a", "A"), m("b", "B"), m("c", "C"), m("d", "D")] }), "A, B, C"],
  ])("title: %s", (_name, summary, title) => {
    expect(conversationTitle(summary, "me")).toBe(title);
  });

  it("previews collapse white space and cut long lines at 55 with an ellipsis", () => {
    expect(conversationPreview(" a \n b ")).toBe("a b");
    expect(conversationPreview(`${"x".repeat(54)} ${"y".repeat(10)}`)).toBe(`${"x".repeat(54)}…`);
  });
});

describe("friend actions", () => {
  it.each([
    ["reject", "info", "Friend request rejected"],
    ["remove", "info", "Friend removed"],
  ] as const)("%s toasts %s %j and reloads the overview", async (action, kind, message) => {
    useToastStore.setState({ toasts: [] });
    vi.mocked(friendsApi.rejectRequest).mockResolvedValue(undefined);
    vi.mocked(friendsApi.removeFriend).mockResolvedValue(undefined);
    vi.mocked(friendsApi.getOverview).mockResolvedValue({ friends: [], incomingRequests: [], outgoingRequests: [], blockedUsers: [], blockedByUsers: [] });
    vi.mocked(friendsApi.getOverview).mockClear();
    expect(await runFriendAction(action, "x")).toBe(true);
    expect(useToastStore.getState().toasts.map((t) => [t.kind, t.message])).toEqual([[kind, message]]);
    expect(friendsApi.getOverview).toHaveBeenCalledTimes(1);
  });

  it("a failed reload after an action keeps friends, requests and blocks", async () => {
    const someone = { userId: "u1", username: "ann", displayName: "Ann", avatarUrl: null };
    const overview = {
      friends: [{ ...someone, status: "online", directConversationId: null }],
      incomingRequests: [{ friendshipId: "f2", user: { ...someone, userId: "u2", status: "online" }, createdAt: "" }],
      outgoingRequests: [],
      blockedUsers: [{ ...someone, userId: "u3" }],
      blockedByUsers: [],
    } as never;
    useFriendsStore.getState().applyOverview(overview);
    vi.mocked(friendsApi.rejectRequest).mockResolvedValue(undefined);
    vi.mocked(friendsApi.getOverview).mockRejectedValue(new Error("offline"));
    expect(await runFriendAction("reject", "f9")).toBe(true);
    const s = useFriendsStore.getState();
    expect([s.friends, s.incomingRequests, s.blockedUsers].map((l) => l.length)).toEqual([1, 1, 1]);
    expect(s.overviewLoading).toBe(false);
  });

  it("a refused action toasts the fallback and reloads nothing", async () => {
    useToastStore.setState({ toasts: [] });
    vi.mocked(friendsApi.rejectRequest).mockRejectedValue(new ApiError(500, null, "boom"));
    vi.mocked(friendsApi.getOverview).mockClear();
    expect(await runFriendAction("reject", "x")).toBe(false);
    expect(useToastStore.getState().toasts.map((t) => [t.kind, t.message])).toEqual([["error", "The friend request could not be rejected."]]);
    expect(friendsApi.getOverview).not.toHaveBeenCalled();
  });

  it("a refreshed search keeps the rows when the query changed meanwhile or it failed", async () => {
    const row = (userId: string) => ({ userId }) as never;
    useFriendsStore.getState().setSearchQuery("ali");
    useFriendsStore.getState().setSearchResults([row("old")]);
    vi.mocked(friendsApi.search).mockImplementation(async () => {
      useFriendsStore.getState().setSearchQuery("alic");
      return [row("late")];
    });
    await refreshUserSearch();
    expect(useFriendsStore.getState().searchResults).toEqual([row("old")]);
    vi.mocked(friendsApi.search).mockRejectedValue(new Error("down"));
    await refreshUserSearch();
    expect(useFriendsStore.getState().searchResults).toEqual([row("old")]);
    vi.mocked(friendsApi.search).mockResolvedValue([row("new")]);
    await refreshUserSearch();
    expect(useFriendsStore.getState().searchResults).toEqual([row("new")]);
  });
});
