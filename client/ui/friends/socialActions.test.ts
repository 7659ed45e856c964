import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../core/api/socialApi", () => ({ friendsApi: { acceptRequest: vi.fn(async () => undefined), getOverview: vi.fn() } }));

const { friendsApi } = await import("../../core/api/socialApi");
const { useConversationStore } = await import("../../core/conversations/conversationStore");
const { useFriendsStore } = await import("../../core/friends/friendsStore");
const { useWorkspaceStore } = await import("../../core/workspace/workspaceStore");
const { acceptRequest } = await import("./socialActions");

const ann = { userId: "u2", username: "ann", displayName: "Ann", avatarUrl: null, status: "online" as const };
const empty = { friends: [], incomingRequests: [], outgoingRequests: [], blockedUsers: [], blockedByUsers: [] };

beforeEach(() => {
  useFriendsStore.getState().reset();
  useWorkspaceStore.getState().reset();
  useConversationStore.getState().reset();
  useFriendsStore.getState().applyOverview({ ...empty, incomingRequests: [{ friendshipId: "f1", user: ann, createdAt: "" }] });
});

describe("accepting a friend request", () => {
  it.each([
    ["the reload brings the friend", () => vi.mocked(friendsApi.getOverview).mockResolvedValue({ ...empty, friends: [{ ...ann, directConversationId: null }] } as never)],
    ["the reload fails", () => vi.mocked(friendsApi.getOverview).mockRejectedValue(new Error("offline"))],
  ])("opens the conversation with the requester when %s", async (_, reload) => {
    reload();
    await acceptRequest("f1", ann);
    const ws = useWorkspaceStore.getState();
    expect(ws.activeWorkspace).toBe("friends");
    expect(ws.selectedDirectContact?.userId).toBe("u2");
  });
});
