import { beforeEach, describe, expect, it, vi } from "vitest";
import { channel } from "../../../core/testing/records";

vi.mock("../navigation", () => ({
  selectServer: vi.fn(async (id: string) => {
    const { useServerStore } = await import("../../../core/servers/serverStore");
    useServerStore.getState().setActiveServer(id);
    useServerStore.getState().setChannels(id, [channel("t1"), channel("v1", { type: "voice" })]);
  }),
  selectChannel: vi.fn(),
}));

import type { ConversationSummary, Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { RESUME_KEY } from "../../../core/voiceLink/resumeMarker";
import { registerVoiceLink } from "../../../core/voiceLink/voiceLink";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { selectChannel, selectServer } from "../navigation";
import { resumeVoiceRoom } from "./workspaceLoad";

const joinConversation = vi.fn(async () => null);
registerVoiceLink({ joinConversationVoice: joinConversation });

const servers = [{ id: "s1" }, { id: "s2" }] as Server[];
const conversations = [{ id: "c1" }] as ConversationSummary[];

beforeEach(() => {
  sessionStorage.clear();
  useServerStore.getState().reset();
  useWorkspaceStore.getState().reset();
  vi.mocked(selectServer).mockClear();
  vi.mocked(selectChannel).mockClear();
  joinConversation.mockClear();
});

const mark = (value: object) => sessionStorage.setItem(RESUME_KEY, JSON.stringify(value));

describe("voice resume after a reload", () => {
  it.each([
    ["no marker", null],
    ["a conversation that is gone", { scope: "conversation", roomId: "c9", serverId: null }],
    ["a server no longer listed", { scope: "channel", roomId: "v1", serverId: "s9" }],
    ["a channel marker without a server", { scope: "channel", roomId: "v1" }],
  ])("%s resumes nothing", async (_, marker) => {
    if (marker) mark(marker);
    expect(await resumeVoiceRoom(servers, conversations)).toBe(false);
    expect(selectServer).not.toHaveBeenCalled();
    expect(joinConversation).not.toHaveBeenCalled();
  });

  it("a conversation room switches home, selects it and joins its call", async () => {
    mark({ scope: "conversation", roomId: "c1", serverId: null });
    expect(await resumeVoiceRoom(servers, conversations)).toBe(true);
    expect(useWorkspaceStore.getState()).toMatchObject({ activeWorkspace: "friends", selectedConversationId: "c1" });
    expect(joinConversation).toHaveBeenCalledWith("c1");
  });

  it("a channel room opens its server and selects the voice channel, which joins it", async () => {
    mark({ scope: "channel", roomId: "v1", serverId: "s2" });
    expect(await resumeVoiceRoom(servers, conversations)).toBe(true);
    expect(selectServer).toHaveBeenCalledWith("s2");
    expect(vi.mocked(selectChannel).mock.calls[0]![0]).toMatchObject({ id: "v1", type: "voice" });
  });

  it("a room id that is not a voice channel of that server fails after opening it", async () => {
    mark({ scope: "channel", roomId: "t1", serverId: "s2" });
    expect(await resumeVoiceRoom(servers, conversations)).toBe(false);
    expect(selectChannel).not.toHaveBeenCalled();
  });
});
