import { create } from "zustand";
import type { ReadState } from "../records/types";
import { changedOr, dropKeys, setKey, type IdMap } from "../state/patch";

const MARKERS = ["firstUnreadAt", "firstUnreadMessageId", "lastReadAt", "lastReadMessageId"] as const;
type Marker = (typeof MARKERS)[number];

export interface ReadStateState {
  counts: IdMap<number>;
  firstUnreadAt: IdMap<string>;
  firstUnreadMessageId: IdMap<string>;
  lastReadAt: IdMap<string>;
  lastReadMessageId: IdMap<string>;
  viewportChannelId: string | null;
  viewportAtBottom: boolean;
  setServerSnapshots(textChannelIds: readonly string[], states: readonly ReadState[]): void;
  applySnapshot(state: ReadState): void;
  incrementFromMessage(channelId: string, messageId: string, createdAt: string): void;
  clearCount(channelId: string): void;
  setViewportState(channelId: string | null, atBottom: boolean): void;
  reset(): void;
}

type Data = Pick<ReadStateState, "counts" | Marker>;

/** Applies one snapshot (or none: count 0, markers removed) to the maps. */
function applyTo(data: Data, channelId: string, state: ReadState | undefined): Data {
  const next: Data = { ...data, counts: setKey(data.counts, channelId, Math.max(0, state?.unreadCount ?? 0)) };
  for (const field of MARKERS) {
    const value = state?.[field];
    next[field] = typeof value === "string" ? setKey(data[field], channelId, value) : dropKeys(data[field], [channelId]);
  }
  return next;
}

const EMPTY = {
  counts: {},
  firstUnreadAt: {},
  firstUnreadMessageId: {},
  lastReadAt: {},
  lastReadMessageId: {},
  viewportChannelId: null,
  viewportAtBottom: false,
};

export const useReadStateStore = create<ReadStateState>()((set) => ({
  ...EMPTY,
  setServerSnapshots: (ids, states) =>
    set((s) => {
      const byChannel = new Map(states.map((r) => [r.channelId, r]));
      let data: Data = s;
      for (const id of ids) data = applyTo(data, id, byChannel.get(id));
      return changedOr(s, data);
    }),
  applySnapshot: (state) => set((s) => changedOr(s, applyTo(s, state.channelId, state))),
  incrementFromMessage: (channelId, messageId, createdAt) =>
    set((s) => {
      const hasFirst = channelId in s.firstUnreadMessageId || channelId in s.firstUnreadAt;
      return {
        counts: { ...s.counts, [channelId]: (s.counts[channelId] ?? 0) + 1 },
        ...(hasFirst
          ? {}
          : {
              firstUnreadAt: { ...s.firstUnreadAt, [channelId]: createdAt },
              firstUnreadMessageId: { ...s.firstUnreadMessageId, [channelId]: messageId },
            }),
      };
    }),
  clearCount: (channelId) => set((s) => changedOr(s, { counts: setKey(s.counts, channelId, 0) })),
  setViewportState: (viewportChannelId, viewportAtBottom) => set((s) => changedOr(s, { viewportChannelId, viewportAtBottom })),
  reset: () => set({ ...EMPTY }),
}));

/** Sum of all channel unread counts, negatives counted as 0. */
export function totalChannelUnread(counts: IdMap<number>): number {
  return Object.values(counts).reduce((sum, n) => sum + Math.max(0, n), 0);
}

/** Badge text of the home button: hidden at 0, "99+" above 99. */
export function unreadBadge(total: number): string | null {
  if (total <= 0) return null;
  return total > 99 ? "99+" : String(total);
}
