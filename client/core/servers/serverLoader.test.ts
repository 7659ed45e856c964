import { beforeEach, describe, expect, it, vi } from "vitest";
import { channel, member } from "../testing/records";

vi.mock("../api/serverApi", () => ({
  serverApi: {
    getServer: vi.fn(),
    getChannelCategories: vi.fn(async () => []),
    getChannels: vi.fn(),
    getMembers: vi.fn(async () => []),
    getMemberDirectoryPage: vi.fn(async () => ({ members: [], nextCursor: null })),
    getChannelReadStates: vi.fn(async () => [{ channelId: "t1", unreadCount: 2 }]),
    getRoles: vi.fn(async () => []),
    getCommands: vi.fn(async () => []),
    getVoiceState: vi.fn(async () => [{ channelId: "v1", participants: [{ userId: "u", displayName: "U", avatarUrl: null }] }]),
  },
}));

import { serverApi } from "../api/serverApi";
import { registerVoiceLink } from "../voiceLink/voiceLink";
import { useReadStateStore } from "../readState/readStateStore";
import { loadServerSnapshot, reloadServer } from "./serverLoader";
import { useServerStore } from "./serverStore";

const snapshotVoice = vi.fn();
registerVoiceLink({ setChannelParticipantsSnapshot: snapshotVoice });

beforeEach(() => {
  useServerStore.getState().reset();
  useReadStateStore.getState().reset();
  useServerStore.getState().setServers([{ id: "s1", name: "old" } as never]);
  vi.mocked(serverApi.getServer).mockResolvedValue({ id: "s1", name: "new" } as never);
  vi.mocked(serverApi.getChannels).mockResolvedValue([channel("t1"), channel("t2"), channel("v1", { type: "voice" }), channel("v2", { type: "voice" })]);
  snapshotVoice.mockClear();
});

describe("server snapshot", () => {
  it("applies every part; a text channel missing from the read states gets 0, voice lists go to the voice store", async () => {
    useReadStateStore.getState().incrementFromMessage("t2", "m", "x");
    await loadServerSnapshot("s1");
    expect(useServerStore.getState().servers[0]!.name).toBe("new");
    expect(useReadStateStore.getState().counts).toEqual({ t1: 2, t2: 0 });
    expect(snapshotVoice).toHaveBeenCalledWith(["v1", "v2"], { v1: [{ userId: "u", displayName: "U", avatarUrl: null }] });
  });

  it("applies nothing when any of the nine calls fails", async () => {
    vi.mocked(serverApi.getRoles).mockRejectedValueOnce(new Error("down"));
    await expect(loadServerSnapshot("s1")).rejects.toThrow("down");
    expect(useServerStore.getState().servers[0]!.name).toBe("old");
    expect(useServerStore.getState().channels).toEqual({});
  });

  it("reload repairs a selection that disappeared", async () => {
    const s = useServerStore.getState();
    s.setChannels("s1", [channel("gone"), channel("vx", { type: "voice" })]);
    s.setActiveServer("s1");
    s.setActiveChannel("vx");
    await reloadServer("s1");
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: "t1", activeChannelId: "t1" });

    useServerStore.getState().setActiveChannel("v1");
    await reloadServer("s1");
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: "t1", activeChannelId: "v1" });
  });
});

describe("server reloads that overlap", () => {
  function gate<T>() {
    let open!: (value: T) => void;
    const shut = new Promise<T>((r) => (open = r));
    return { shut, open };
  }

  it("a burst of asks while a reload runs makes one more reload, which every ask waits for", async () => {
    const first = gate<never>();
    vi.mocked(serverApi.getServer).mockClear().mockReturnValueOnce(first.shut as never);
    const asks = Array.from({ length: 5 }, () => reloadServer("s1"));
    first.open({ id: "s1", name: "stale" } as never);
    await Promise.all(asks);
    expect(serverApi.getServer).toHaveBeenCalledTimes(2);
    expect(useServerStore.getState().servers[0]!.name).toBe("new");
    await reloadServer("s1");
    expect(serverApi.getServer).toHaveBeenCalledTimes(3);
  });

  it("a snapshot that lands after a later one is dropped", async () => {
    const slow = gate<never>();
    vi.mocked(serverApi.getServer).mockReturnValueOnce(slow.shut as never);
    vi.mocked(serverApi.getRoles).mockResolvedValueOnce([{ id: "r-old" }] as never).mockResolvedValueOnce([{ id: "r-new" }] as never);
    const older = loadServerSnapshot("s1");
    await loadServerSnapshot("s1");
    slow.open({ id: "s1", name: "stale" } as never);
    await older;
    expect(useServerStore.getState().servers[0]!.name).toBe("new");
    expect(useServerStore.getState().roles.s1).toEqual([{ id: "r-new" }]);
  });

  it("keeps the member directory pages scrolled in since the first", async () => {
    const s = useServerStore.getState();
    s.setMemberDirectoryPage("s1", { members: [member("a"), member("b")], nextCursor: "p2" });
    s.appendMemberDirectoryPage("s1", { members: [member("c"), member("d")], nextCursor: "p3" });
    vi.mocked(serverApi.getMemberDirectoryPage).mockResolvedValueOnce({ members: [member("a", { nickname: "A!" }), member("c")], nextCursor: "p2" });
    await reloadServer("s1");
    const after = useServerStore.getState();
    expect(after.memberDirectory.s1!.map((m) => m.nickname ?? m.userId)).toEqual(["A!", "c", "d"]);
    expect(after.memberDirectoryState.s1).toMatchObject({ nextCursor: "p3" });
  });
});
