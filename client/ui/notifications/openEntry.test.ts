import { beforeEach, describe, expect, it, vi } from "vitest";
import { conversationApi } from "../../core/api/conversationApi";
import { notificationApi } from "../../core/api/notificationApi";
import { useChannelMessageStore } from "../../core/messages/channelMessageStore";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import { useServerStore } from "../../core/servers/serverStore";
import { channel } from "../../core/testing/records";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { openEntry } from "./openEntry";
import { item } from "./testItem";

const markAsRead = vi.spyOn(notificationApi, "markAsRead").mockResolvedValue(undefined);
vi.spyOn(notificationApi, "markChannelAsRead").mockResolvedValue(undefined);
const getConversation = vi.spyOn(conversationApi, "getConversation").mockRejectedValue(new Error("offline"));

beforeEach(() => {
  vi.clearAllMocks();
  for (const s of [useNotificationStore, useServerStore, useWorkspaceStore, useChannelMessageStore]) s.getState().reset();
  useServerStore.getState().setServers([{ id: "s1", name: "Lounge" } as never]);
  useServerStore.getState().setChannels("s1", [channel("c1", { serverId: "s1" }), channel("c2", { serverId: "s1" })]);
  useServerStore.getState().setActiveServer("s1");
});

describe("opening an entry of the centre", () => {
  it("marks it read here and at the service, then opens the channel at the message", async () => {
    const mention = item({ id: "n1", serverId: "s1", channelId: "c2", messageId: "m9" });
    useNotificationStore.getState().applyCenterSnapshot([mention], { c2: 1 }, 1);
    await openEntry(mention);
    expect(markAsRead).toHaveBeenCalledWith("n1");
    expect(useNotificationStore.getState().unreadCount).toBe(0);
    expect(useServerStore.getState().activeTextChannelId).toBe("c2");
    expect(useChannelMessageStore.getState().pendingJumpTarget).toEqual({ serverId: "s1", channelId: "c2", messageId: "m9", source: "notification" });
  });

  it("a server no longer loaded opens nothing", async () => {
    useServerStore.getState().setActiveTextChannel("c1");
    await openEntry(item({ isRead: true, serverId: "gone", channelId: "x", messageId: "m1" }));
    expect(markAsRead).not.toHaveBeenCalled();
    expect(useServerStore.getState().activeTextChannelId).toBe("c1");
    expect(useChannelMessageStore.getState().pendingJumpTarget).toBeNull();
  });

  it("a conversation or call opens in the friends area even when its summary cannot be fetched", async () => {
    await openEntry(item({ type: "conversationVoicePing", conversationId: "v1" }));
    expect(useWorkspaceStore.getState()).toMatchObject({ activeWorkspace: "friends", selectedConversationId: "v1" });
    expect(getConversation).toHaveBeenCalledWith("v1");
  });

  it("a friend request opens the friends list with nothing selected", async () => {
    useWorkspaceStore.getState().selectConversation("v1");
    await openEntry(item({ type: "friendRequest", friendshipId: "f1" }));
    expect(useWorkspaceStore.getState()).toMatchObject({ activeWorkspace: "friends", selectedConversationId: null, selectedDirectContact: null });
  });
});
