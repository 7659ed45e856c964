import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { channel } from "../../core/testing/records";

const ops = vi.hoisted(() => ({
  toggleMicrophoneMute: vi.fn(),
  toggleDeafen: vi.fn(),
  leaveActiveVoiceSession: vi.fn(),
  toggleCamera: vi.fn(),
  startScreenShare: vi.fn(),
  stopScreenShare: vi.fn(),
  changeScreenShareSource: vi.fn(),
  updateScreenSharePreferences: vi.fn(),
  isDisplayCaptureSupported: vi.fn(() => true),
}));
vi.mock("./voiceOps", () => ops);

const { useServerStore } = await import("../../core/servers/serverStore");
const { useAuthStore } = await import("../../core/session/authStore");
const { useSettingsStore } = await import("../../core/settings/settingsStore");
const { useVoiceStore } = await import("../../core/voiceLink/voiceStore");
const { useWorkspaceStore } = await import("../../core/workspace/workspaceStore");
const { registerVoiceLink } = await import("../../core/voiceLink/voiceLink");
const { VoiceChannelView } = await import("./VoiceChannelView");
const { VoiceControls, VoiceShareButtons } = await import("./VoiceControls");

const server = { id: "s1", name: "Lounge", iconUrl: null, backgroundUrl: null, ownerId: "me", currentUserPermissions: [] };
const general = channel("t1", { name: "general", topic: "Say hi" });
const hangout = channel("v1", { name: "Hangout", type: "voice", topic: null });
const stage = channel("v2", { name: "Stage", type: "voice", topic: null });
const person = (userId: string, patch: Record<string, unknown> = {}) => ({ userId, displayName: userId === "me" ? "Me" : "Bob", avatarUrl: null, ...patch });
const join = vi.fn(async () => null);
const leave = vi.fn(async () => undefined);
registerVoiceLink({ joinVoiceChannel: join, leaveVoiceChannel: leave });

beforeEach(() => {
  useSettingsStore.setState({ localePreference: "en", localMutedUsersByServer: {} } as never);
  useAuthStore.setState({ user: { id: "me", avatarUrl: null } as never, isAuthenticated: true });
  useServerStore.getState().reset();
  useServerStore.getState().setServers([server as never]);
  useServerStore.getState().setChannels("s1", [general, hangout, stage]);
  useServerStore.getState().setActiveServer("s1");
  useVoiceStore.getState().resetAll();
  useWorkspaceStore.getState().setActiveWorkspace("server");
  vi.clearAllMocks();
});
afterEach(cleanup);

const text = () => document.body.textContent ?? "";
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

function connect(channelId: string, people: ReturnType<typeof person>[]) {
  const v = useVoiceStore.getState();
  v.setActiveChannel(channelId);
  v.setSessionPublishCapabilities({ canPublishMicrophone: true, canShareScreen: true });
  v.setParticipants(people);
}

describe("voice channel view", () => {
  it.each([
    ["idle", () => undefined, ["Waiting stage", "Ready", "Stage is ready", "Join the channel and unmute"], "Join channel", false],
    ["joining another channel", () => useVoiceStore.getState().setConnecting(true), ["Waiting stage", "Connecting", "Stage is ready"], "Connecting...", true],
    ["in another channel", () => connect("v2", [person("me")]), ["Waiting stage", "Ready", "When you connect, participants"], "Join channel", false],
  ])("not connected here (%s): join button and empty stage", (_, arrange, texts, joinLabel, disabled) => {
    arrange();
    render(<VoiceChannelView server={server as never} channel={hangout} />);
    for (const t of texts) expect(text()).toContain(t);
    expect(button(joinLabel).disabled).toBe(disabled);
    expect(screen.queryByRole("button", { name: "Leave channel" })).toBeNull();
    expect(document.querySelectorAll(".voice-card")).toHaveLength(0);
    fireEvent.click(button(joinLabel));
    expect(join).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });

  it("shows the channel topic, else the server's first topic", () => {
    render(<VoiceChannelView server={server as never} channel={{ ...hangout, topic: "  Late shift " }} />);
    expect(text()).toContain("Late shift");
    cleanup();
    render(<VoiceChannelView server={server as never} channel={hangout} />);
    expect(text()).toContain("Say hi");
  });

  it("connected: one card per participant with speaking, muted and locally muted states, and the speaking count", () => {
    useSettingsStore.setState({ localMutedUsersByServer: { s1: ["carol"] } } as never);
    connect("v1", [person("me"), person("bob"), { ...person("carol"), displayName: "Carol" }]);
    const v = useVoiceStore.getState();
    v.updateParticipant("bob", { isSpeaking: true });
    v.updateParticipant("carol", { isSpeaking: true });
    v.updateParticipant("me", { isMuted: true });
    render(<VoiceChannelView server={server as never} channel={hangout} />);
    const cards = [...document.querySelectorAll<HTMLElement>(".voice-card")];
    expect(cards.map((c) => [c.dataset.userId, c.classList.contains("is-speaking"), c.querySelector(".voice-card-state")!.textContent])).toEqual([
      ["me", false, "Microphone off"],
      ["bob", true, "Speaking"],
      ["carol", false, "Locally muted"],
    ]);
    expect(text()).toContain("2 speaking");
    expect(text()).toContain("3 people are on the same voice line.");
    expect(text()).toContain("Live stage");
    expect(cards[0]!.querySelector(".voice-card-avatar")!.textContent).toBe("M");
    fireEvent.click(button("Turn camera on"));
    expect(ops.toggleCamera).toHaveBeenCalledWith(true);
  });

  it("connected alone with an empty list shows the waiting stage; leaving selects a text channel first", async () => {
    connect("v1", []);
    useServerStore.getState().setActiveChannel("v1");
    render(<VoiceChannelView server={server as never} channel={hangout} />);
    expect(text()).toContain("You are alone for now");
    leave.mockImplementationOnce(async () => {
      expect(useServerStore.getState().activeChannelId).toBe("t1");
    });
    fireEvent.click(button("Leave channel"));
    await vi.waitFor(() => expect(leave).toHaveBeenCalledOnce());
  });
});

describe("profile card voice controls", () => {
  const Card = () => (
    <>
      <VoiceControls />
      <VoiceShareButtons />
    </>
  );

  it("are absent outside voice and when the session's server is not loaded", () => {
    render(<Card />);
    expect(screen.queryByRole("button")).toBeNull();
    act(() => useVoiceStore.getState().setActiveChannel("gone"));
    expect(screen.queryByRole("button")).toBeNull();
    act(() => useVoiceStore.getState().setActiveChannel("v1"));
    expect(screen.queryAllByRole("button").length).toBeGreaterThan(0);
  });

  it("mute, deafen, share and leave reach the voice session; the share button follows the permission", () => {
    connect("v1", [person("me")]);
    render(<Card />);
    expect(screen.getByRole("group", { name: "Lounge / Hangout" })).toBeTruthy();
    fireEvent.click(button("Mikrofonu kapat"));
    fireEvent.click(button("Sesi kapat"));
    fireEvent.click(button("Ses kanalından ayrıl"));
    expect([ops.toggleMicrophoneMute, ops.toggleDeafen, ops.leaveActiveVoiceSession].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);

    fireEvent.click(button("Ekran paylaşımı"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(text()).toContain("Connected channel: Hangout");
    fireEvent.click(screen.getByRole("radio", { name: /60 FPS/ }));
    expect(ops.updateScreenSharePreferences).toHaveBeenCalledWith({ frameRate: 60 });
    fireEvent.click(button("Close"));

    act(() => useVoiceStore.setState({ isMuted: true, isDeafened: true, canShareScreen: false }));
    expect(button("Mikrofonu aç").getAttribute("aria-pressed")).toBe("true");
    expect(button("Sesi aç")).toBeTruthy();
    expect(button("Ekran paylaşımı").disabled).toBe(true);
    expect(button("Ekran paylaşımı").title).toBe("Bu kanalda yayın açma iznin yok");
  });

  it("in the desktop app the share dialog says the whole screen is shared, in both languages", () => {
    connect("v1", [person("me")]);
    render(<Card />);
    fireEvent.click(button("Ekran paylaşımı"));
    expect(text()).not.toContain("whole screen");
    fireEvent.click(button("Close"));
    vi.stubGlobal("__VESMORO_HOST__", {});
    try {
      fireEvent.click(button("Ekran paylaşımı"));
      expect(text()).toContain("The desktop app shares your whole screen; choosing a single window is not available here.");
      act(() => useSettingsStore.setState({ localePreference: "tr" } as never));
      expect(text()).toContain("Masaüstü uygulaması ekranının tamamını paylaşır; burada tek bir pencere seçilemez.");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("offer no stream buttons in a conversation call", () => {
    useVoiceStore.getState().setActiveConversation("c1");
    render(<Card />);
    expect(screen.getByRole("group", { name: "Sesli sohbet" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Ekran paylaşımı" })).toBeNull();
  });
});

describe("voice connection badge", () => {
  it("follows the session from not connected through connecting to a lost connection", async () => {
    const { VoiceConnectionBadge } = await import("./VoiceControls");
    render(<VoiceConnectionBadge />);
    const badge = () => screen.getByRole("img");
    expect([badge().title, badge().dataset.bars]).toEqual(["Ses sunucusu • bağlı değil", "0"]);
    act(() => {
      useVoiceStore.getState().setActiveChannel("v1");
      useVoiceStore.getState().setConnecting(true);
    });
    expect(badge().title).toBe("Ses sunucusu • bağlanıyor");
    act(() => {
      useVoiceStore.getState().setConnecting(false);
      useVoiceStore.getState().setConnectionQuality("lost");
    });
    expect([badge().title, badge().dataset.bars, badge().classList.contains("is-offline")]).toEqual(["Ses sunucusu • bağlantı koptu", "4", true]);
  });
});

describe("stream view", () => {
  const share = (userId: string, isLocal: boolean) => ({
    userId,
    displayName: userId === "me" ? "Me" : "Bob",
    label: "Window share",
    surfaceLabel: "Window",
    isLocal,
    videoTrack: null,
    audioTrack: null,
  });

  async function watch(userId: string, isLocal: boolean) {
    const { ScreenShareView, useWatchedShare } = await import("./ScreenShareView");
    connect("v1", [person("me"), person("bob")]);
    useVoiceStore.getState().setScreenShares([share(userId, isLocal)]);
    useVoiceStore.getState().setActiveScreenShare(userId);
    useServerStore.getState().setActiveChannel("v1");
    function Centre() {
      const watched = useWatchedShare(server as never);
      return watched ? <ScreenShareView server={server as never} share={watched} /> : <p>channel view</p>;
    }
    render(<Centre />);
  }

  it("shows another's stream waiting for its track, and Back to chat closes it", async () => {
    await watch("bob", false);
    expect(text()).toContain("Bob is live");
    expect(text()).toContain("Window · Hangout");
    expect(text()).toContain("Voice channel: 2 people");
    expect(text()).toContain("Video is being prepared");
    fireEvent.click(button("Back to chat"));
    expect(useVoiceStore.getState().activeScreenShareUserId).toBeNull();
    expect(text()).toContain("channel view");
  });

  it("the own stream offers settings and its end", async () => {
    await watch("me", true);
    expect(text()).toContain("You are live");
    expect(screen.queryByRole("button", { name: "Back to chat" })).toBeNull();
    fireEvent.click(button("End stream"));
    expect(ops.stopScreenShare).toHaveBeenCalledOnce();
  });

  it.each([
    ["another channel", () => useServerStore.getState().setActiveChannel("t1")],
    ["the friends area", () => useWorkspaceStore.getState().setActiveWorkspace("friends")],
  ])("selecting %s leaves the stream", async (_, move) => {
    await watch("bob", false);
    act(move);
    expect(useVoiceStore.getState().activeScreenShareUserId).toBeNull();
  });

  it("is not shown for a session in another server's channel", async () => {
    useServerStore.getState().setChannels("s1", [general]);
    await watch("bob", false);
    expect(text()).toContain("channel view");
  });
});
