import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notificationApi } from "../../core/api/notificationApi";
import { useNotificationStore } from "../../core/notifications/notificationStore";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { NotificationLauncher } from "./NotificationLauncher";
import { PAGE_SIZE } from "./NotificationCenter";
import { item } from "./testItem";

const markAll = vi.spyOn(notificationApi, "markAllAsRead").mockResolvedValue(undefined);

function unreadItems(count: number) {
  return Array.from({ length: count }, (_, i) =>
    item({ id: `n${i}`, actorDisplayName: `User ${i}`, createdAt: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString() }),
  );
}

const launcher = () => document.querySelector<HTMLButtonElement>(".notification-launcher")!;
const openCenter = () => fireEvent.click(launcher());

beforeEach(() => {
  markAll.mockClear();
  useSettingsStore.setState({ localePreference: "en" });
  useNotificationStore.getState().reset();
});
afterEach(cleanup);

describe("notification launcher and centre", () => {
  it.each([
    [0, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
  ])("an unread count of %i shows the badge %j", (count, badge) => {
    useNotificationStore.getState().applyCountsSnapshot(count, {});
    render(<NotificationLauncher />);
    expect(document.querySelector(".notification-launcher-badge")?.textContent ?? null).toBe(badge);
    expect(launcher().classList.contains("is-attention")).toBe(count > 0);
    // The count shown on the bell is part of its name, so a screen reader hears it too.
    expect(launcher().getAttribute("aria-label")).toBe(badge === null ? "Open notifications" : `Open notifications, ${badge}`);
  });

  it("shows the empty state with mark-all disabled", () => {
    render(<NotificationLauncher />);
    openCenter();
    expect(document.querySelector(".notification-center-empty")?.textContent).toContain("No notifications");
    expect(document.querySelector(".notification-center-chip")).toBeNull();
    const markButton = [...document.querySelectorAll("button")].find((b) => b.textContent === "Mark as read")!;
    expect((markButton as HTMLButtonElement).disabled).toBe(true);
  });

  it("lists a page at a time, chips the full count, and marks all read here and at the service", () => {
    useNotificationStore.getState().applyCenterSnapshot(unreadItems(150), {}, 150);
    render(<NotificationLauncher />);
    expect(document.querySelector(".notification-launcher-badge")?.textContent).toBe("99+");
    openCenter();
    expect(document.querySelector(".notification-center-chip")?.textContent).toBe("150 unread");
    expect(document.querySelectorAll(".notification-entry.is-unread")).toHaveLength(PAGE_SIZE);
    // Newest first.
    expect(document.querySelector(".notification-entry-headline")?.textContent).toBe("User 149 mentioned you");
    fireEvent.click([...document.querySelectorAll("button")].find((b) => b.textContent === "Load more")!);
    expect(document.querySelectorAll(".notification-entry")).toHaveLength(2 * PAGE_SIZE);

    fireEvent.click([...document.querySelectorAll("button")].find((b) => b.textContent === "Mark as read")!);
    expect(markAll).toHaveBeenCalledTimes(1);
    expect(useNotificationStore.getState().unreadCount).toBe(0);
    expect(document.querySelectorAll(".notification-entry.is-unread")).toHaveLength(0);
    expect(document.querySelector(".notification-launcher-badge")).toBeNull();
  });

  it("renders names and previews as text, never as markup", () => {
    const hostile = '<img src=x onerror="alert(1)">';
    useNotificationStore.getState().applyCenterSnapshot([item({ actorDisplayName: hostile, preview: hostile })], {}, 1);
    render(<NotificationLauncher />);
    openCenter();
    expect(document.querySelector(".notification-center-list img")).toBeNull();
    expect(document.querySelector(".notification-entry-preview")?.textContent).toBe(hostile);
  });

  it("closes on Escape", () => {
    render(<NotificationLauncher />);
    openCenter();
    fireEvent.keyDown(document.querySelector(".notification-center")!, { key: "Escape" });
    expect(document.querySelector(".notification-center")).toBeNull();
  });
});
