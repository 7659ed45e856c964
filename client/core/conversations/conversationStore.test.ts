import { beforeEach, describe, expect, it } from "vitest";
import type { ConversationSummary } from "../records/types";
import { message } from "../testing/records";
import { useConversationStore } from "./conversationStore";

const summary = (over: Partial<ConversationSummary> = {}): ConversationSummary => ({
  id: "c1",
  type: "direct",
  name: null,
  members: [],
  lastMessage: null,
  lastMessageAt: "2026-01-01T10:00:00.000Z",
  updatedAt: "2026-01-01T09:00:00.000Z",
  ...over,
});

beforeEach(() => useConversationStore.getState().reset());

describe("live conversation messages", () => {
  it("a newer message becomes the summary's last one; an older or repeated one leaves it", () => {
    const store = useConversationStore.getState;
    store().upsertConversationSummary(summary());
    store().appendMessage(message("m1", { conversationId: "c1", content: "new", createdAt: "2026-01-01T11:00:00.000Z" }));
    expect(store().summaries.c1).toMatchObject({ lastMessage: { id: "m1", content: "new" }, lastMessageAt: "2026-01-01T11:00:00.000Z" });
    const after = store().summaries.c1;
    store().appendMessage(message("m0", { conversationId: "c1", createdAt: "2026-01-01T10:30:00.000Z" }));
    store().appendMessage(message("m1", { conversationId: "c1", createdAt: "2026-01-01T11:00:00.000Z" }));
    expect(store().summaries.c1).toBe(after);
    expect(store().messages.c1?.map((m) => m.id)).toEqual(["m1", "m0"]);
  });

  it("a message for a conversation not listed yet only starts its message list", () => {
    useConversationStore.getState().appendMessage(message("m1", { conversationId: "c2" }));
    expect(useConversationStore.getState().summaries).toEqual({});
    expect(useConversationStore.getState().messages.c2?.length).toBe(1);
  });
});
