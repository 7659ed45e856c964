import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../host/bridge";
import { offerDesktopNotification } from "./desktopNotifier";
import { bootstrapDesktopNotifications, setNotificationOpenTarget } from "./desktopNotifications";
import { mapNotification } from "./mapNotification";

// The host as the page sees it: window flags it answers, the calls it got, the Notifications made.
const flags = { is_focused: true, is_visible: true, is_minimized: false };
const calls: string[] = [];
let onAction: ((message: unknown) => void) | null = null;
const shown: { title: string; options: Record<string, unknown> }[] = [];

const host: HostBridge = {
  invoke: vi.fn(async (command: string) => {
    calls.push(command);
    const op = command.replace("plugin:window|", "") as keyof typeof flags;
    if (op in flags) return flags[op];
    if (command === "plugin:notification|is_permission_granted") return true;
    return null;
  }),
  listen: vi.fn(async () => 1),
  unlisten: vi.fn(),
  channel: vi.fn((fn: (message: unknown) => void) => {
    onAction = fn;
    return { id: 3, close: () => undefined };
  }),
};

class FakeNotification {
  static permission = "default";
  static requestPermission = async () => "granted";
  constructor(title: string, options: Record<string, unknown>) {
    shown.push({ title, options });
  }
}

const item = mapNotification({
  id: "n1",
  type: "user_tagged",
  serverId: "s1",
  serverName: "Deep Circuit",
  channelId: "c1",
  channelName: "general",
  messageId: "m1",
  body: "come to voice",
  actor: { userId: "u", displayName: "Ada", avatarUrl: null },
  createdAt: "2026-01-01T00:00:00Z",
})!;

let focus: ReturnType<typeof vi.spyOn>;
beforeAll(async () => {
  window.__VESMORO_HOST__ = host;
  vi.stubGlobal("Notification", FakeNotification);
  focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
  await bootstrapDesktopNotifications();
});
afterAll(() => {
  delete window.__VESMORO_HOST__;
  vi.unstubAllGlobals();
  focus.mockRestore();
});

describe("desktop notifications in the host", () => {
  it("registers the open action type and listens for clicks at start", () => {
    expect(calls).toContain("plugin:notification|register_action_types");
    expect(calls).toContain("plugin:notification|register_listener");
    expect(onAction).not.toBeNull();
  });

  it("shows nothing while the app is in front, and one when the window is minimised", async () => {
    offerDesktopNotification(item);
    await new Promise((r) => setTimeout(r, 20));
    expect(shown).toEqual([]);

    flags.is_minimized = true;
    offerDesktopNotification(item);
    await vi.waitFor(() => expect(shown).toHaveLength(1));
    expect(shown[0]!.title).toBe("Ada · Deep Circuit");
    expect(shown[0]!.options).toMatchObject({
      body: "#general: come to voice",
      actionTypeId: "vesmoro-notification-actions",
      extra: { kind: "notification", notificationId: "n1", channelId: "c1" },
    });
  });

  it("a click brings the window forward and then opens the target; foreign messages do nothing", async () => {
    const opened = vi.fn();
    const clear = setNotificationOpenTarget(opened);
    calls.length = 0;
    onAction!({ actionId: "open-notification", extra: { kind: "notification", notificationId: "n1", serverId: "s1", channelId: "c1" } });
    await vi.waitFor(() => expect(opened).toHaveBeenCalledTimes(1));
    expect(opened.mock.calls[0]![0]).toMatchObject({ notificationId: "n1", serverId: "s1", channelId: "c1", conversationId: null });
    const order = ["plugin:window|unminimize", "plugin:window|show", "plugin:window|set_focus"].map((c) => calls.indexOf(c));
    expect(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1]!))).toBe(true);

    onAction!({ extra: { kind: "something-else" } });
    clear();
    onAction!({ extra: { kind: "notification", notificationId: "n2" } });
    await new Promise((r) => setTimeout(r, 20));
    expect(opened).toHaveBeenCalledTimes(1);
  });
});
