import { messageApi } from "../api/messageApi";
import { useChannelMessageStore } from "./channelMessageStore";
import { idsOf, newestPageWithArrivals } from "./messageLists";

export const HIGHLIGHT_MS = 2600;

/**
 * Opens a channel's timeline: around a pending jump target when there is one
 * for this channel (falling back to the newest page when that fails), else the
 * newest page. Answers always land in the list of the channel they were asked for.
 */
export async function openChannelTimeline(channelId: string): Promise<void> {
  const store = useChannelMessageStore.getState();
  store.setLoading(channelId, true);
  try {
    const target = store.pendingJumpTarget;
    if (target && target.channelId === channelId) {
      try {
        const context = await messageApi.getMessageContext(channelId, target.messageId);
        useChannelMessageStore.getState().setMessages(channelId, context.messages, context.hasOlder, context.messages[0]?.id ?? null);
        useChannelMessageStore.getState().clearPendingJumpTarget();
        useChannelMessageStore.getState().setHighlightedMessageId(context.messageId);
        return;
      } catch {
        useChannelMessageStore.getState().clearPendingJumpTarget();
        useChannelMessageStore.getState().setHighlightedMessageId(null);
      } finally {
        useChannelMessageStore.getState().setJumpLoading(false);
      }
    }
    const listedBefore = idsOf(useChannelMessageStore.getState().messages[channelId]);
    const page = await messageApi.getMessages(channelId);
    const list = newestPageWithArrivals(page.messages, listedBefore, useChannelMessageStore.getState().messages[channelId] ?? []);
    useChannelMessageStore.getState().setMessages(channelId, list, page.hasMore, page.oldestId);
  } finally {
    useChannelMessageStore.getState().setLoading(channelId, false);
  }
}

/** Called once the highlighted message is on screen. */
export function scheduleHighlightEnd(messageId: string): ReturnType<typeof setTimeout> {
  return setTimeout(() => {
    if (useChannelMessageStore.getState().highlightedMessageId === messageId) {
      useChannelMessageStore.getState().setHighlightedMessageId(null);
    }
  }, HIGHLIGHT_MS);
}

/** Loads the next older page when there is one and no load runs; false when nothing was asked. */
export async function loadOlderChannelMessages(channelId: string): Promise<boolean> {
  const s = useChannelMessageStore.getState();
  const before = s.oldestId[channelId];
  if (!s.hasMore[channelId] || !before || s.loading[channelId]) return false;
  s.setLoading(channelId, true);
  try {
    const page = await messageApi.getMessages(channelId, before);
    useChannelMessageStore.getState().prependMessages(channelId, page.messages, page.hasMore, page.oldestId);
    return true;
  } finally {
    useChannelMessageStore.getState().setLoading(channelId, false);
  }
}
