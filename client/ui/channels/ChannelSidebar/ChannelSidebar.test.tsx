import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService } from "../../../core/testing/fakeService";
import { signInTestUser } from "../../../core/testing/signedIn";
import { channel, member } from "../../../core/testing/records";

vi.mock("../../../core/realtime/hub", () => ({
  joinServer: vi.fn(async () => undefined),
  leaveServer: vi.fn(async () => undefined),
  restartSignalR: vi.fn(async () => undefined),
  stopSignalR: vi.fn(async () => undefined),
}));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { ChannelSidebar } = await import("./ChannelSidebar");
const { useServerStore } = await import("../../../core/servers/serverStore");
const { useToastStore } = await import("../../../core/toast/toastStore");
const { useVoiceStore } = await import("../../../core/voiceLink/voiceStore");

const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "me", currentUserPermissions: [] };
const stored = [channel("a", { name: "alpha", position: 0 }), channel("b", { name: "beta", position: 1 }), channel("c", { name: "gamma", position: 2 })];

function serveStructure() {
  for (const path of ["/channels/categories", "/members", "/read-states", "/roles", "/commands", "/voice-state"])
    service.on(`GET /api/servers/s1${path}`, () => ({ status: 200, body: [] }));
  service.on("GET /api/servers/s1", () => ({ status: 200, body: server }));
  service.on("GET /api/servers/s1/channels", () => ({ status: 200, body: stored }));
  service.on("GET /api/servers/s1/members/directory", () => ({ status: 200, body: { members: [], nextCursor: null } }));
}

const order = () => [...(useServerStore.getState().channels["s1"] ?? [])].sort((x, y) => x.position - y.position).map((c) => c.id);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-channel-id="${id}"]`)!;

/** jsdom has no layout: the element under the pointer is whatever the test says. */
let under: Element | null = null;
document.elementFromPoint = () => under;

function drag(from: HTMLElement, to: Element, distance: number) {
  fireEvent.pointerDown(from, { button: 0, buttons: 1, clientX: 10, clientY: 10 });
  under = to;
  fireEvent.pointerMove(window, { buttons: 1, clientX: 10, clientY: 10 + distance });
  fireEvent.pointerUp(window, { button: 0, clientX: 10, clientY: 10 + distance });
  fireEvent.click(from);
}

beforeEach(async () => {
  service.reset();
  localStorage.clear();
  await signInTestUser();
  useServerStore.getState().reset();
  useServerStore.getState().setServers([server as never]);
  useServerStore.getState().setChannels("s1", stored);
  useServerStore.getState().setCategories("s1", []);
  useServerStore.getState().setActiveServer("s1");
  serveStructure();
});
afterEach(cleanup);

describe("ChannelSidebar dragging", () => {
  it("a 5 px move is a click: no drag, the channel is selected", () => {
    service.on("POST /api/notifications/read", () => ({ status: 204 }));
    render(<ChannelSidebar server={server as never} />);
    drag(row("c"), document.querySelectorAll(".channel-drop-slot")[0]!, 5);
    expect(order()).toEqual(["a", "b", "c"]);
    expect(useServerStore.getState().activeChannelId).toBe("c");
    expect(service.count("PUT /api/servers/s1/channels/layout")).toBe(0);
  });

  it("drops at once in the store and sends the whole layout", async () => {
    service.on("PUT /api/servers/s1/channels/layout", () => ({ status: 204 }));
    render(<ChannelSidebar server={server as never} />);
    act(() => drag(row("c"), document.querySelectorAll(".channel-drop-slot")[0]!, 20));
    expect(order()).toEqual(["c", "a", "b"]);
    expect(useServerStore.getState().activeChannelId).toBe("a");
    await waitFor(() => expect(service.count("PUT /api/servers/s1/channels/layout")).toBe(1));
    expect(service.seen.find((r) => r.method === "PUT")!.body).toEqual({
      categories: [],
      channels: [
        { id: "a", categoryId: null, position: 1 },
        { id: "b", categoryId: null, position: 2 },
        { id: "c", categoryId: null, position: 0 },
      ],
    });
  });

  it("a refused layout toasts and reloads the service's order", async () => {
    service.on("PUT /api/servers/s1/channels/layout", () => ({ status: 403, body: { code: "test.denied" } }));
    render(<ChannelSidebar server={server as never} />);
    act(() => drag(row("a"), document.querySelectorAll(".channel-drop-slot")[3]!, 20));
    expect(order()).toEqual(["b", "c", "a"]);
    await waitFor(() => expect(order()).toEqual(["a", "b", "c"]));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("The channel order could not be saved.");
  });
});

describe("ChannelSidebar server header", () => {
  it("its button toggles the server menu; a press elsewhere closes it", () => {
    render(<ChannelSidebar server={server as never} />);
    const trigger = document.querySelector<HTMLElement>(".channel-server-trigger")!;
    const press = (el: Element) => {
      fireEvent.mouseDown(el);
      fireEvent.click(el);
    };
    const menu = () => document.querySelector(".server-menu");
    press(trigger);
    expect(menu()).not.toBeNull();
    press(trigger);
    expect(menu()).toBeNull();
    press(trigger);
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
  });
});

describe("ChannelSidebar voice occupants", () => {
  const voiceChannels = [...stored, channel("v", { name: "lounge", type: "voice", position: 3 }), channel("w", { name: "den", type: "voice", position: 4 })];
  const person = (userId: string, displayName: string) => ({ userId, displayName, avatarUrl: null });
  const names = (id: string) =>
    [...document.querySelectorAll(`.voice-mini-user[data-channel-id="${id}"] .voice-mini-name`)].map((e) => e.textContent);
  const count = (id: string) => row(id).querySelector(".channel-badge.is-count")?.textContent ?? null;

  beforeEach(() => {
    useVoiceStore.getState().resetAll();
    useServerStore.getState().setChannels("s1", voiceChannels);
    useServerStore.getState().setMembers("s1", [
      member("ada", { displayName: "Ada", nickname: "Captain" }),
      member("bot", { displayName: "Beep", isBot: true, isMuted: true }),
      member("me", { displayName: "Me" }),
    ]);
  });

  it("shows each channel's snapshot with its count, member names and badges, and follows hub events", () => {
    useVoiceStore.getState().setChannelParticipantsSnapshot(["v", "w"], { v: [person("ada", "ada"), person("bot", "Beep")] });
    render(<ChannelSidebar server={server as never} />);
    expect(names("v")).toEqual(["Captain", "Beep"]);
    expect(count("v")).toBe("2");
    expect(count("w")).toBeNull();
    expect(document.querySelector('.voice-mini-user[data-user-id="bot"] .voice-mini-bot')?.textContent).toBe("BOT");
    expect(document.querySelector('.voice-mini-user[data-user-id="ada"] .voice-mini-avatar')?.textContent).toBe("C");
    // Mute icons belong to the user's own channel only.
    expect(document.querySelector(".voice-mini-state")).toBeNull();

    act(() => useVoiceStore.getState().applyVoiceStateChanged("channel", { action: "joined", scopeId: "w", userId: "x", displayName: "Xena", avatarUrl: null }));
    act(() => useVoiceStore.getState().applyVoiceStateChanged("channel", { action: "left", scopeId: "v", userId: "ada", displayName: null, avatarUrl: null }));
    expect(names("w")).toEqual(["Xena"]);
    expect(names("v")).toEqual(["Beep"]);
    expect(count("w")).toBe("1");
  });

  it("right-clicking a member among the occupants opens the member menu for them", async () => {
    const { useMemberOverlays } = await import("../../members/memberOverlays");
    useVoiceStore.getState().setChannelParticipantsSnapshot(["v", "w"], { v: [person("ada", "ada"), person("x", "Xena")] });
    render(<ChannelSidebar server={server as never} />);
    fireEvent.contextMenu(document.querySelector('.voice-mini-user[data-user-id="ada"]')!, { clientX: 40, clientY: 60 });
    expect(useMemberOverlays.getState().menu).toEqual({ serverId: "s1", userId: "ada", x: 40, y: 60, source: "member-list" });
    act(() => useMemberOverlays.getState().closeMenu());
    // Someone who is no member here (left the server meanwhile) has no member menu.
    fireEvent.contextMenu(document.querySelector('.voice-mini-user[data-user-id="x"]')!, { clientX: 40, clientY: 60 });
    expect(useMemberOverlays.getState().menu).toBeNull();
  });

  it("in the user's own channel the live list, speaking and mute states show, and the row reads Connected", () => {
    useVoiceStore.getState().setActiveChannel("v");
    useVoiceStore.getState().setParticipants([
      { ...person("me", "Me"), isSpeaking: true },
      { ...person("ada", "ada"), isSpeaking: true, isMuted: true },
      person("bot", "Beep"),
    ]);
    render(<ChannelSidebar server={server as never} />);
    expect(names("v")).toEqual(["Me", "Captain", "Beep"]);
    expect(row("v").classList.contains("is-connected")).toBe(true);
    expect(row("v").querySelector(".channel-badge.is-live")?.textContent).toBe("Connected");
    const cls = (id: string) => document.querySelector(`.voice-mini-user[data-user-id="${id}"]`)!.classList;
    expect(cls("me").contains("is-speaking")).toBe(true);
    expect(cls("ada").contains("is-speaking")).toBe(false);
    expect(document.querySelector('.voice-mini-user[data-user-id="ada"] .voice-mini-state')?.getAttribute("title")).toBe("Microphone off");
    expect(document.querySelector('.voice-mini-user[data-user-id="bot"] .voice-mini-state')?.getAttribute("title")).toBe("Muted on server");
  });

  it("dragging an occupant onto another voice channel moves the member; bots and the source row are no targets", async () => {
    service.on("PUT /api/servers/s1/members/ada/voice-channel", () => ({ status: 204 }));
    useVoiceStore.getState().setChannelParticipantsSnapshot(["v"], { v: [person("ada", "ada"), person("bot", "Beep")] });
    render(<ChannelSidebar server={server as never} />);
    const ada = document.querySelector<HTMLElement>('.voice-mini-user[data-user-id="ada"]')!;
    expect(ada.title).toBe("Drag to move to another voice channel");
    expect(document.querySelector<HTMLElement>('.voice-mini-user[data-user-id="bot"]')!.title).toBe("");

    act(() => drag(ada, row("v"), 20));
    expect(service.count("PUT /api/servers/s1/members/ada/voice-channel")).toBe(0);
    act(() => drag(ada, row("w"), 20));
    await waitFor(() => expect(service.count("PUT /api/servers/s1/members/ada/voice-channel")).toBe(1));
    expect(service.seen.find((r) => r.method === "PUT")!.body).toEqual({ channelId: "w" });
    // The drag did not also select or join anything.
    expect(useServerStore.getState().activeChannelId).not.toBe("w");
  });
});

describe("ChannelSidebar permission rules", () => {
  const menuItem = (text: string) => [...document.querySelectorAll<HTMLButtonElement>(".context-menu-item")].find((b) => b.textContent === text)!;
  const openPermissions = () => {
    fireEvent.contextMenu(row("b"), { clientX: 20, clientY: 20 });
    fireEvent.click(menuItem("Permissions"));
  };
  const toggle = (card: Element, side: "allow" | "deny", permission: string) =>
    fireEvent.click(card.querySelector(`.permission-rule-group.is-${side} [data-permission="${permission}"]`)!);

  beforeEach(() => {
    useServerStore.getState().setRoles("s1", [
      { id: "r-default", name: "@everyone", colorHex: null, permissions: [], position: 0, isSystemDefault: true } as never,
      { id: "r-mod", name: "Mods", colorHex: null, permissions: [], position: 1, isSystemDefault: false } as never,
    ]);
  });

  it("loads with everyone first, edits allow and deny as opposites, and saves only rules that say something", async () => {
    service.on("GET /api/servers/s1/channels/b/permissions", () => ({
      status: 200,
      body: [{ targetType: "Member", targetRoleId: null, targetUserId: "gone", allowPermissions: ["SendMessages"], denyPermissions: [] }],
    }));
    service.on("PUT /api/servers/s1/channels/b/permissions", () => ({ status: 204 }));
    render(<ChannelSidebar server={server as never} />);
    openPermissions();
    expect(document.querySelector(".permissions-loading")?.textContent).toContain("Loading permissions...");
    await waitFor(() => expect(document.querySelectorAll(".permission-rule-card")).toHaveLength(2));
    const titles = () => [...document.querySelectorAll(".permission-rule-head strong")].map((e) => e.textContent);
    expect(titles()).toEqual(["@everyone", "Member"]);
    // The system role is not offered; a role already ruled is not added twice.
    const rolePicker = document.querySelectorAll<HTMLSelectElement>(".permission-pickers select")[0]!;
    expect([...rolePicker.options].map((o) => o.value)).toEqual(["", "r-mod"]);
    fireEvent.change(rolePicker, { target: { value: "r-mod" } });
    fireEvent.change(rolePicker, { target: { value: "r-mod" } });
    expect(titles()).toEqual(["@everyone", "Member", "Mods"]);

    const [everyone, , mods] = [...document.querySelectorAll(".permission-rule-card")];
    toggle(everyone!, "allow", "ViewChannel");
    toggle(everyone!, "deny", "ViewChannel");
    expect(everyone!.querySelector('.is-allow [data-permission="ViewChannel"]')!.getAttribute("aria-pressed")).toBe("false");
    expect(mods!.querySelector(".permission-toggle.is-on")).toBeNull();
    fireEvent.click([...document.querySelectorAll(".modal-actions .button")].find((b) => b.textContent === "Save")!);

    await waitFor(() => expect(service.count("PUT /api/servers/s1/channels/b/permissions")).toBe(1));
    expect(service.seen.find((r) => r.method === "PUT")!.body).toEqual({
      overrides: [
        { targetType: "Everyone", targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ["ViewChannel"] },
        { targetType: "Member", targetRoleId: null, targetUserId: "gone", allowPermissions: ["SendMessages"], denyPermissions: [] },
      ],
    });
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("Permissions updated"));
    expect(document.querySelector(".permissions-modal")).toBeNull();
  });

  it("a failed load toasts and closes instead of offering an empty set to save", async () => {
    service.on("GET /api/servers/s1/channels/b/permissions", () => ({ status: 500, body: {} }));
    render(<ChannelSidebar server={server as never} />);
    openPermissions();
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("The permissions could not be loaded."));
    expect(document.querySelector(".permissions-modal")).toBeNull();
  });
});
