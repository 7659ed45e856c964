import { normalizeTagCounts, readNotificationList, readUnreadCount, type NotificationItem } from "../notifications/mapNotification";
import { api } from "./http";

export type MarkReadBody =
  | { notificationIds: string[] }
  | { channelId: string }
  | { conversationId: string }
  | { markAll: true };

export interface NotificationCenter {
  notifications: NotificationItem[];
  channelTagCounts: Record<string, number>;
  unreadCount: number;
}

export const notificationApi = {
  getNotifications: async () => readNotificationList(await api.get("/notifications")),
  getUnreadCount: async () => readUnreadCount(await api.get("/notifications/unread-count")),
  getChannelTagCounts: async () => normalizeTagCounts(await api.get("/notifications/channel-tag-counts")),
  async getCenter(): Promise<NotificationCenter> {
    const [notifications, unreadCount, channelTagCounts] = await Promise.all([
      notificationApi.getNotifications(),
      notificationApi.getUnreadCount(),
      notificationApi.getChannelTagCounts(),
    ]);
    return { notifications, channelTagCounts, unreadCount };
  },
  markRead: (body: MarkReadBody) => api.post<void>("/notifications/read", body),
  markAsRead: (id: string) => notificationApi.markRead({ notificationIds: [id] }),
  markChannelAsRead: (channelId: string) => notificationApi.markRead({ channelId }),
  markConversationAsRead: (conversationId: string) => notificationApi.markRead({ conversationId }),
  markAllAsRead: () => notificationApi.markRead({ markAll: true }),
};
