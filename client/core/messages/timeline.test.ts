import { beforeEach, describe, expect, it, vi } from "vitest";
import { message, unicode } from "../testing/records";

vi.mock("../api/messageApi", () => ({
  messageApi: {
    getMessages: vi.fn(),
    getMessageContext: vi.fn(),
    updateReadState: vi.fn(),
    addReaction: vi.fn(),
    removeReaction: vi.fn(),
  },
}));

import { messageApi } from "../api/messageApi";
import { useReadStateStore } from "../readState/readStateStore";
import { useChannelMessageStore } from "./channelMessageStore";
import { changeReaction } from "./messageActions";
import { ReadMarker } from "./readMarker";
import { loadOlderChannelMessages, openChannelTimeline } from "./timeline";

const store = () => useChannelMessageStore.getState();
const page = (ids: string[], hasMore: boolean) => ({ messages: ids.map((id) => message(id)), hasMore, oldestId: ids[0] ?? null });

beforeEach(() => {
  store().reset();
  useReadStateStore.getState().reset();
  vi.mocked(messageApi.getMessages).mockReset();
  vi.mocked(messageApi.getMessageContext).mockReset();
  vi.mocked(messageApi.updateReadState).mockReset();
});

describe("opening a timeline", () => {
  const target = { serverId: "s1", channelId: "c1", messageId: "m5", source: "notification" as const };

  it("loads around a pending jump target and highlights it", async () => {
    store().queueJumpTarget(target);
    vi.mocked(messageApi.getMessageContext).mockResolvedValue({ messages: [message("m4"), message("m5")], hasOlder: true, messageId: "m5" });
    await openChannelTimeline("c1");
    expect(store()).toMatchObject({ pendingJumpTarget: null, highlightedMessageId: "m5", jumpLoading: false, oldestId: { c1: "m4" }, hasMore: { c1: true } });
    expect(messageApi.getMessages).not.toHaveBeenCalled();
  });

  it("falls back to the newest page when the context fails", async () => {
    store().queueJumpTarget(target);
    vi.mocked(messageApi.getMessageContext).mockRejectedValue(new Error("gone"));
    vi.mocked(messageApi.getMessages).mockResolvedValue(page(["m8", "m9"], false));
    await openChannelTimeline("c1");
    expect(store()).toMatchObject({ pendingJumpTarget: null, highlightedMessageId: null, loading: { c1: false } });
    expect(store().messages.c1!.map((m) => m.id)).toEqual(["m8", "m9"]);
  });

  it("keeps messages that arrived live while the newest page was on its way, once", async () => {
    store().setMessages("c1", [message("m1")], false, "m1");
    vi.mocked(messageApi.getMessages).mockImplementation(async () => {
      // The hub delivers two messages during the request; the page was read before the second.
      store().appendMessage(message("m9"));
      store().appendMessage(message("m10"));
      return page(["m8", "m9"], false);
    });
    await openChannelTimeline("c1");
    expect(store().messages.c1!.map((m) => m.id)).toEqual(["m8", "m9", "m10"]);
  });

  it("asks for older pages only while there are more and nothing loads", async () => {
    vi.mocked(messageApi.getMessages).mockResolvedValueOnce(page(["m3", "m4"], true)).mockResolvedValueOnce(page(["m1", "m2", "m3"], false));
    await openChannelTimeline("c1");
    expect(await loadOlderChannelMessages("c1")).toBe(true);
    expect(vi.mocked(messageApi.getMessages).mock.calls[1]).toEqual(["c1", "m3"]);
    expect(store().messages.c1!.map((m) => m.id)).toEqual(["m1", "m2", "m3", "m4"]);
    expect(await loadOlderChannelMessages("c1")).toBe(false);
  });
});

describe("read marker", () => {
  it("keeps one request in flight and acknowledges the newest message afterwards", async () => {
    store().setMessages("c1", [message("m1")], false, "m1");
    useReadStateStore.getState().incrementFromMessage("c1", "m1", "t");
    const answers: ((v: unknown) => void)[] = [];
    vi.mocked(messageApi.updateReadState).mockImplementation(
      (_c, id) => new Promise((r) => answers.push(() => r({ channelId: "c1", unreadCount: 0, lastReadMessageId: id }))) as never,
    );
    const marker = new ReadMarker("c1");
    expect(useReadStateStore.getState().counts.c1).toBe(0);
    marker.setAtBottom(false);
    expect(messageApi.updateReadState).not.toHaveBeenCalled();
    marker.setAtBottom(true);
    store().appendMessage(message("m2"));
    marker.update();
    expect(vi.mocked(messageApi.updateReadState).mock.calls).toEqual([["c1", "m1"]]);
    answers[0]!(undefined);
    await vi.waitFor(() => expect(vi.mocked(messageApi.updateReadState).mock.calls).toEqual([["c1", "m1"], ["c1", "m2"]]));
    answers[1]!(undefined);
    await vi.waitFor(() => expect(useReadStateStore.getState().lastReadMessageId.c1).toBe("m2"));
    marker.update();
    expect(messageApi.updateReadState).toHaveBeenCalledTimes(2);
    marker.close();
    expect(useReadStateStore.getState()).toMatchObject({ viewportChannelId: null, viewportAtBottom: false });
  });
});

describe("read marker against a mark it cannot pass", () => {
  const at = (minute: number) => `2026-01-01T10:${String(minute).padStart(2, "0")}:00.000Z`;
  const listed = (...ids: [string, number][]) => ids.map(([id, minute]) => message(id, { createdAt: at(minute) }));
  // answers come back on a later turn, as on the wire
  const answering = (answer: unknown) => () =>
    new Promise((resolve, reject) => setTimeout(() => (answer instanceof Error ? reject(answer) : resolve(answer)), 1));
  const mark = (id: string, minute: number) => ({ channelId: "c1", unreadCount: 0, firstUnreadAt: null, firstUnreadMessageId: null, lastReadMessageId: id, lastReadAt: at(minute) });

  it.each([
    // the newest message was deleted while the view sat at the bottom: the service keeps its newer mark
    ["the service answers with a newer mark", null, listed(["m1", 1], ["m2", 2]), answering(mark("m3", 3)), 1],
    // a jump whose context ends before the mark has nothing to report
    ["the list ends before the known mark", mark("m9", 9), listed(["m1", 1], ["m2", 2]), answering(mark("m9", 9)), 0],
    ["the report fails", null, listed(["m1", 1], ["m2", 2]), answering(new Error("offline")), 1],
  ])("%s: reports at most once", async (_name, known, list, answer, reports) => {
    if (known) useReadStateStore.getState().applySnapshot(known);
    store().setMessages("c1", list, false, list[0]!.id);
    vi.mocked(messageApi.updateReadState).mockImplementation(answer as never);
    const marker = new ReadMarker("c1");
    marker.setAtBottom(true);
    for (let i = 0; i < 5; i += 1) {
      await new Promise((r) => setTimeout(r, 5));
      marker.update();
    }
    expect(messageApi.updateReadState).toHaveBeenCalledTimes(reports);
    // a newer message is reported again, once
    store().appendMessage(listed(["m10", 10])[0]!);
    marker.update();
    await vi.waitFor(() => expect(messageApi.updateReadState).toHaveBeenCalledTimes(reports + 1));
    await new Promise((r) => setTimeout(r, 20));
    expect(vi.mocked(messageApi.updateReadState).mock.calls.at(-1)).toEqual(["c1", "m10"]);
    expect(messageApi.updateReadState).toHaveBeenCalledTimes(reports + 1);
    marker.close();
  });
});

describe("own reactions", () => {
  it("an answer without reactions: adding one already given leaves the count unchanged", async () => {
    store().setMessages("c1", [message("m1", { reactions: [unicode("👍", 2, true)] })], false, null);
    vi.mocked(messageApi.addReaction).mockResolvedValue(null);
    await changeReaction({ kind: "channel", id: "c1" }, "m1", { unicodeEmoji: "👍" }, false);
    expect(store().messages.c1![0]!.reactions).toEqual([unicode("👍", 2, true)]);
  });

  it("an answer with reactions is taken as it is", async () => {
    store().setMessages("c1", [message("m1")], false, null);
    vi.mocked(messageApi.addReaction).mockResolvedValue([unicode("🎉", 4, true)]);
    await changeReaction({ kind: "channel", id: "c1" }, "m1", { unicodeEmoji: "🎉" }, false);
    expect(store().messages.c1![0]!.reactions).toEqual([unicode("🎉", 4, true)]);
  });
});
