import { beforeEach, describe, expect, it } from "vitest";
import { message, unicode } from "../testing/records";
import type { Reaction } from "../records/types";
import { computeLocalReactions } from "./messageLists";
import { useChannelMessageStore } from "./channelMessageStore";
import { useConversationStore } from "../conversations/conversationStore";

const store = () => useChannelMessageStore.getState();
const ids = (channelId = "c1") => store().messages[channelId]?.map((m) => m.id);

beforeEach(() => {
  store().reset();
  useConversationStore.getState().reset();
});

describe("duplicate-free message lists", () => {
  it("a page that overlaps adds only the missing messages, before the existing ones", () => {
    store().setMessages("c1", [message("m3"), message("m4")], true, "m3");
    store().prependMessages("c1", [message("m1"), message("m2"), message("m3")], false, "m1");
    expect(ids()).toEqual(["m1", "m2", "m3", "m4"]);
    expect(store()).toMatchObject({ hasMore: { c1: false }, oldestId: { c1: "m1" } });
  });

  it("a live message for a never-loaded list starts it; the loaded page later replaces it", () => {
    store().appendMessage(message("live", { channelId: "c2" }));
    expect(ids("c2")).toEqual(["live"]);
    store().setMessages("c2", [message("a", { channelId: "c2" })], false, "a");
    expect(ids("c2")).toEqual(["a"]);
  });

  it("operations that change nothing leave the state object identical", () => {
    store().setMessages("c1", [message("m1")], false, "m1");
    const before = store();
    store().appendMessage(message("m1"));
    store().updateMessage(message("zz"));
    store().deleteMessage("c1", "zz");
    store().setLoading("c9", false);
    store().setLoading("c9", false);
    store().clearReplyTarget("c1");
    store().setHighlightedMessageId(null);
    store().updateAuthorProfile("nobody", { authorDisplayName: "X" });
    store().prependMessages("c1", [message("m1")], false, "m1");
    expect(store().messages).toBe(before.messages);
    store().setLoading("c9", false);
    const afterLoading = store();
    store().setLoading("c9", false);
    expect(store()).toBe(afterLoading);
  });

  it("a profile change reaches messages, replies quoting the author and reply targets", () => {
    const reply = { authorId: "u2", authorDisplayName: "Old", authorAvatarUrl: null, content: "x", isDeleted: false };
    store().setMessages("c1", [message("m1", { authorId: "u2" }), message("m2", { replyTo: reply })], false, null);
    store().setReplyTarget("c1", message("m1", { authorId: "u2" }));
    store().updateAuthorProfile("u2", { authorDisplayName: "New", authorAvatarUrl: "a.png" });
    const [m1, m2] = store().messages.c1!;
    expect(m1).toMatchObject({ authorDisplayName: "New", authorAvatarUrl: "a.png", authorUsername: "other" });
    expect(m2!.replyTo).toMatchObject({ authorDisplayName: "New", authorAvatarUrl: "a.png" });
    expect(store().replyTargets.c1).toMatchObject({ authorDisplayName: "New" });
  });

  it("a jump target already pending while loading is not queued again", () => {
    const target = { serverId: "s", channelId: "c", messageId: "m", source: "reply" as const };
    store().queueJumpTarget(target);
    const before = store();
    store().queueJumpTarget({ ...target });
    expect(store()).toBe(before);
    store().queueJumpTarget({ ...target, source: "notification" });
    expect(store().pendingJumpTarget?.source).toBe("notification");
  });

  it("conversation lists follow the same rules keyed by conversation id", () => {
    const c = useConversationStore.getState();
    c.appendMessage(message("k1m", { channelId: undefined, conversationId: "k1" }));
    c.appendMessage(message("k1m", { channelId: undefined, conversationId: "k1" }));
    expect(useConversationStore.getState().messages.k1).toHaveLength(1);
  });
});

describe("local reaction computation", () => {
  const custom = (id: string, count: number, mine = false): Reaction => ({
    key: id,
    kind: "custom",
    unicodeEmoji: null,
    customEmoji: { id, name: "party", imageUrl: "p.png" },
    count,
    reactedByCurrentUser: mine,
  });

  it.each([
    ["adding one I already gave keeps the count", [unicode("👍", 2, true)], { unicodeEmoji: "👍" }, false, [["👍", 2, true]]],
    ["adding to someone else's raises it", [unicode("👍", 2)], { unicodeEmoji: "👍" }, false, [["👍", 3, true]]],
    ["adding a new one appends it", [unicode("👍", 2)], { unicodeEmoji: "🎉" }, false, [["👍", 2, false], ["🎉", 1, true]]],
    ["removing the last drops the entry", [unicode("👍", 1, true)], { unicodeEmoji: "👍" }, true, []],
    ["removing lowers and clears my flag", [unicode("👍", 3, true)], { unicodeEmoji: "👍" }, true, [["👍", 2, false]]],
    ["removing one not shown changes nothing", [unicode("👍", 1)], { unicodeEmoji: "🎉" }, true, [["👍", 1, false]]],
    ["entries at 0 are not carried over", [unicode("👀", 0), unicode("👍", 1)], { unicodeEmoji: "👍" }, false, [["👍", 2, true]]],
    ["custom by emoji id", [custom("e1", 1)], { customEmojiId: "e1" }, false, [["e1", 2, true]]],
  ] as const)("%s", (_name, current, target, removal, expected) => {
    const result = computeLocalReactions(current as readonly Reaction[], target, removal);
    expect(result.map((r) => [r.key, r.count, r.reactedByCurrentUser])).toEqual(expected);
  });

  it("a new custom reaction takes the emoji record given", () => {
    const [entry] = computeLocalReactions([], { customEmojiId: "e9" }, false, { id: "e9", name: "x", imageUrl: "x.png" });
    expect(entry).toMatchObject({ key: "e9", kind: "custom", customEmoji: { imageUrl: "x.png" }, count: 1 });
  });
});
