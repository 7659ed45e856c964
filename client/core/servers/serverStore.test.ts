import { beforeEach, describe, expect, it } from "vitest";
import { channel, member } from "../testing/records";
import { useServerStore } from "./serverStore";
import { buildChannelTree } from "./channelOrder";
import type { ChannelCategory } from "../records/types";

const store = () => useServerStore.getState();

beforeEach(() => {
  store().reset();
  store().setServers([{ id: "s1" } as never, { id: "s2" } as never]);
});

describe("server store", () => {
  it("removing the active server clears the active server and both channel ids", () => {
    store().setChannels("s1", [channel("v", { type: "voice" }), channel("t1"), channel("t2")]);
    store().setActiveServer("s1");
    expect(store()).toMatchObject({ activeChannelId: "t1", activeTextChannelId: "t1" });
    store().removeServer("s1");
    expect(store()).toMatchObject({ activeServerId: null, activeChannelId: null, activeTextChannelId: null, channels: {} });
    expect(store().servers.map((s) => s.id)).toEqual(["s2"]);
  });

  it("selecting a server whose channels are not loaded sets both channel ids to null", () => {
    store().setActiveServer("s2");
    expect(store()).toMatchObject({ activeServerId: "s2", activeChannelId: null, activeTextChannelId: null });
  });

  it("member changes reach both lists; unknown members leave the state identical", () => {
    store().setMembers("s1", [member("u1")]);
    store().setMemberDirectoryPage("s1", { members: [member("u1")], nextCursor: "n" });
    const before = store();
    store().updateMemberMute("s1", "ghost", true);
    store().updateMemberStatus("ghost", "idle");
    store().setMemberDirectoryLoading("s1", false);
    expect(store()).toBe(before);
    store().updateMemberTimeout("s1", "u1", "2030-01-01T00:00:00Z");
    store().updateMemberProfile("u1", { displayName: "Neo" });
    expect(store().members.s1![0]).toMatchObject({ timedOutUntil: "2030-01-01T00:00:00Z", displayName: "Neo" });
    expect(store().memberDirectory.s1![0]).toMatchObject({ timedOutUntil: "2030-01-01T00:00:00Z", displayName: "Neo" });
  });

  it("directory pages merge by user id and keep the cursor while loading", () => {
    store().setMemberDirectoryPage("s1", { members: [member("a"), member("b")], nextCursor: "p2" });
    store().setMemberDirectoryLoading("s1", true);
    expect(store().memberDirectoryState.s1).toEqual({ nextCursor: "p2", loading: true });
    store().appendMemberDirectoryPage("s1", { members: [member("b", { nickname: "B!" }), member("c")], nextCursor: null });
    expect(store().memberDirectory.s1!.map((m) => m.nickname ?? m.userId)).toEqual(["a", "B!", "c"]);
    expect(store().memberDirectoryState.s1).toEqual({ nextCursor: null, loading: false });
  });
});

describe("channel order", () => {
  const cat = (id: string, position: number): ChannelCategory => ({ id, serverId: "s1", name: id, position });

  it("interleaves categories with uncategorised channels; ties by id with digits by value", () => {
    const tree = buildChannelTree(
      [cat("k2", 1), cat("k1", 0)],
      [
        channel("ch10", { position: 0 }),
        channel("ch9", { position: 0 }),
        channel("in-b", { categoryId: "k1", position: 2 }),
        channel("in-a", { categoryId: "k1", position: 1 }),
        channel("orphan", { categoryId: "gone", position: 5 }),
      ],
    );
    expect(tree.map((e) => (e.kind === "category" ? `${e.category.id}[${e.channels.map((c) => c.id)}]` : e.channel.id))).toEqual([
      "ch9",
      "ch10",
      "k1[in-a,in-b]",
      "k2[]",
      "orphan",
    ]);
  });
});
