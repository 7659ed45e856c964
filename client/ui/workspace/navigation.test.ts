import { beforeEach, describe, expect, it, vi } from "vitest";
import { channel } from "../../core/testing/records";

vi.mock("../../core/realtime/hub", () => ({ joinServer: vi.fn(async () => undefined) }));
vi.mock("../../core/servers/serverLoader", () => ({
  loadServerSnapshot: vi.fn(async () => [general, hangout]),
  selectTextChannel: vi.fn(),
}));

const general = channel("t1", { name: "general" });
const hangout = channel("v1", { name: "Hangout", type: "voice" });
const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "me", currentUserPermissions: [] };

const { useServerStore } = await import("../../core/servers/serverStore");
const { useVoiceStore } = await import("../../core/voiceLink/voiceStore");
const { useWorkspaceStore } = await import("../../core/workspace/workspaceStore");
const { registerVoiceLink } = await import("../../core/voiceLink/voiceLink");
const { openServerById, selectChannel, selectHome, selectServer } = await import("./navigation");
const { openDesktopNotificationTarget } = await import("./notificationTargets");

registerVoiceLink({ joinVoiceChannel: vi.fn(async () => null), leaveVoiceChannel: vi.fn(async () => undefined) });

beforeEach(() => {
  useServerStore.getState().reset();
  useServerStore.getState().setServers([server as never]);
  useServerStore.getState().setChannels("s1", [general, hangout]);
  useServerStore.getState().setActiveServer("s1");
  useServerStore.getState().setActiveTextChannel("t1");
  useServerStore.getState().setActiveChannel("t1");
  useWorkspaceStore.getState().setActiveWorkspace("server");
  useVoiceStore.getState().setActiveScreenShare("bob");
});

// The selection already matches each target, so only the operation itself can
// take the stream off the centre.
describe("navigation leaves a watched stream", () => {
  it.each([
    ["the text channel already open", () => selectChannel(general)],
    ["a voice channel", () => selectChannel(hangout)],
    ["the server already open", () => selectServer("s1")],
    ["the server by a link", () => openServerById("s1")],
    ["the home area", () => selectHome()],
  ])("%s", async (_, move) => {
    await move();
    expect(useVoiceStore.getState().activeScreenShareUserId).toBeNull();
  });
});

describe("a desktop notification click", () => {
  it("for a friend request opens the friends list with nothing selected", async () => {
    useWorkspaceStore.getState().selectConversation("v1");
    const ids = { notificationId: "n1", friendshipId: "f1", serverId: null, channelId: null, messageId: null, conversationId: null, conversationMessageId: null };
    await openDesktopNotificationTarget(ids);
    const ws = useWorkspaceStore.getState();
    expect([ws.activeWorkspace, ws.selectedConversationId, ws.selectedDirectContact]).toEqual(["friends", null, null]);
  });
});
