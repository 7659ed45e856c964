import { create } from "zustand";
import { parseTime } from "../records/read";
import type { NotificationItem } from "./mapNotification";

export interface NotificationState {
  notifications: readonly NotificationItem[];
  channelTagCounts: Readonly<Record<string, number>>;
  unreadCount: number;
  hydrated: boolean;
  applyCenterSnapshot(notifications: readonly NotificationItem[], channelTagCounts: Record<string, number>, unreadCount: number): void;
  applyCountsSnapshot(unreadCount: number, channelTagCounts: Record<string, number>): void;
  upsertNotification(item: NotificationItem): void;
  markNotificationAsRead(id: string): void;
  markChannelNotificationsAsRead(channelId: string): void;
  markConversationNotificationsAsRead(conversationId: string): void;
  markAllNotificationsAsRead(): void;
  reset(): void;
}

/** Newest first; times that do not parse go last. */
function sorted(list: readonly NotificationItem[]): NotificationItem[] {
  return [...list].sort((a, b) => (parseTime(b.createdAt) ?? -Infinity) - (parseTime(a.createdAt) ?? -Infinity));
}

function positiveCounts(counts: Record<string, number>): Record<string, number> {
  return Object.fromEntries(Object.entries(counts).filter(([, n]) => typeof n === "number" && n > 0));
}

function markRead(item: NotificationItem, now: string): NotificationItem {
  return { ...item, isRead: true, readAt: item.readAt ?? now };
}

type Data = Pick<NotificationState, "notifications" | "channelTagCounts" | "unreadCount">;

/** Marks the unread items matching `pick`; a tag count drops by one per item of its channel. */
function markWhere(s: Data, pick: (n: NotificationItem) => boolean, dropTags: boolean): Data | null {
  const now = new Date().toISOString();
  let marked = 0;
  const tags = { ...s.channelTagCounts };
  const notifications = s.notifications.map((n) => {
    if (n.isRead || !pick(n)) return n;
    marked += 1;
    if (dropTags && n.channelId !== null && tags[n.channelId] !== undefined) {
      const left = tags[n.channelId]! - 1;
      if (left > 0) tags[n.channelId] = left;
      else delete tags[n.channelId];
    }
    return markRead(n, now);
  });
  if (marked === 0) return null;
  return { notifications, channelTagCounts: dropTags ? tags : s.channelTagCounts, unreadCount: Math.max(0, s.unreadCount - marked) };
}

const EMPTY = { notifications: [], channelTagCounts: {}, unreadCount: 0, hydrated: false };

export const useNotificationStore = create<NotificationState>()((set) => ({
  ...EMPTY,
  applyCenterSnapshot: (notifications, counts, unreadCount) =>
    set({
      notifications: sorted(notifications),
      channelTagCounts: positiveCounts(counts),
      unreadCount: Math.max(0, unreadCount),
      hydrated: true,
    }),
  applyCountsSnapshot: (unreadCount, counts) =>
    set({ unreadCount: Math.max(0, Number.isFinite(unreadCount) ? unreadCount : 0), channelTagCounts: positiveCounts(counts), hydrated: true }),
  upsertNotification: (item) =>
    set((s) => {
      const old = s.notifications.find((n) => n.id === item.id);
      let unread = s.unreadCount;
      if (!item.isRead && (!old || old.isRead)) unread += 1;
      else if (item.isRead && old && !old.isRead) unread = Math.max(0, unread - 1);
      const rest = s.notifications.filter((n) => n.id !== item.id);
      return { notifications: sorted([...rest, item]), unreadCount: unread };
    }),
  markNotificationAsRead: (id) => set((s) => markWhere(s, (n) => n.id === id, true) ?? s),
  markChannelNotificationsAsRead: (channelId) =>
    set((s) => {
      const marked = markWhere(s, (n) => n.channelId === channelId, false) ?? s;
      if (marked === s && !(channelId in s.channelTagCounts)) return s;
      const { [channelId]: _dropped, ...tags } = marked.channelTagCounts;
      return { ...marked, channelTagCounts: tags };
    }),
  markConversationNotificationsAsRead: (conversationId) =>
    set((s) => markWhere(s, (n) => n.conversationId === conversationId, false) ?? s),
  markAllNotificationsAsRead: () =>
    set((s) => {
      if (s.unreadCount === 0 && Object.keys(s.channelTagCounts).length === 0 && s.notifications.every((n) => n.isRead)) return s;
      const now = new Date().toISOString();
      return { notifications: s.notifications.map((n) => (n.isRead ? n : markRead(n, now))), channelTagCounts: {}, unreadCount: 0 };
    }),
  reset: () => set({ ...EMPTY }),
}));
