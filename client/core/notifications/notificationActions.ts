import { notificationApi } from "../api/notificationApi";
import type { NotificationItem } from "./mapNotification";
import { useNotificationStore } from "./notificationStore";

/** The centre at start; a failure shows an empty one rather than stale counts. */
export async function loadNotificationCenter(): Promise<void> {
  try {
    const center = await notificationApi.getCenter();
    useNotificationStore.getState().applyCenterSnapshot(center.notifications, center.channelTagCounts, center.unreadCount);
  } catch {
    useNotificationStore.getState().applyCenterSnapshot([], {}, 0);
  }
}

/** Opening an item marks it read here and at the service (best effort) before navigating. */
export function markOpened(item: NotificationItem): void {
  if (item.isRead) return;
  useNotificationStore.getState().markNotificationAsRead(item.id);
  void notificationApi.markAsRead(item.id).catch(() => undefined);
}

export function markAllRead(): void {
  useNotificationStore.getState().markAllNotificationsAsRead();
  void notificationApi.markAllAsRead().catch(() => undefined);
}
