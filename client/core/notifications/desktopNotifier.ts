import type { NotificationItem } from "./mapNotification";

/**
 * Arriving notifications are offered to the desktop notification service,
 * which registers itself here; without one (tests, early start) they only
 * enter the list.
 */
let notifier: ((item: NotificationItem) => void) | null = null;

export function registerDesktopNotifier(fn: ((item: NotificationItem) => void) | null): void {
  notifier = fn;
}

export function offerDesktopNotification(item: NotificationItem): void {
  try {
    notifier?.(item);
  } catch (error) {
    console.warn("[notifications] desktop notification failed", error);
  }
}
