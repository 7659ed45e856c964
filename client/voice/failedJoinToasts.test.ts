/**
 * A failed join is told once, whichever view started it: the sidebar's voice
 * channel, a conversation's join button or its call button. The real session
 * runs against the livekit stand-in (whose connect fails as the library's
 * does) and the client's REST calls go to a fake service.
 */
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("livekit-client", async () => (await import("./testing/fakeLivekit")).fakeLivekitModule());

import { FakeService } from "../core/testing/fakeService";
import { signInTestUser } from "../core/testing/signedIn";
import { channel } from "../core/testing/records";

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { installVoiceSession } = await import("./install");
const { connectBehaviour } = await import("./testing/fakeLivekit");
const { selectChannel } = await import("../ui/workspace/navigation");
const { joinCall, ringConversation } = await import("../ui/conversations/conversationOps");
const { useToastStore } = await import("../core/toast/toastStore");
const { useVoiceStore } = await import("../core/voiceLink/voiceStore");
const { useServerStore } = await import("../core/servers/serverStore");

const ticket = { token: "tok", url: "ws://127.0.0.1:9", participants: [] };
const summary = { id: "c1", type: "group", name: "Crew", members: [], lastMessage: null, lastMessageAt: null, updatedAt: "2026-01-01T00:00:00Z" };
const toasts = () => useToastStore.getState().toasts.map((t) => t.message);

installVoiceSession();

beforeEach(async () => {
  service.reset();
  await signInTestUser();
  useToastStore.setState({ toasts: [] });
  useVoiceStore.getState().resetAll();
  connectBehaviour.fail = true;
  for (const path of ["/api/channels/v1/voice/join", "/api/conversations/c1/voice/join"]) service.on(`POST ${path}`, () => ({ status: 200, body: ticket }));
  for (const path of ["/api/channels/v1/voice/leave", "/api/conversations/c1/voice/leave", "/api/conversations/c1/voice/ping"])
    service.on(`POST ${path}`, () => ({ status: 204 }));
  service.on("GET /api/conversations/c1/voice/participants", () => ({ status: 200, body: [] }));
});

const left = (path: string) => vi.waitFor(() => expect(service.count(`POST ${path}`)).toBe(1));

describe("one failed join, one toast", () => {
  it("from the sidebar's voice channel", async () => {
    useServerStore.getState().setChannels("s1", [channel("v1", { type: "voice" })]);
    selectChannel(channel("v1", { type: "voice" }));
    await left("/api/channels/v1/voice/leave");
    expect(toasts()).toEqual(["The voice channel could not be joined."]);
  });

  it("from a conversation's join button", async () => {
    await joinCall("c1");
    await left("/api/conversations/c1/voice/leave");
    expect(toasts()).toEqual(["The voice chat could not be joined."]);
  });

  it("from a conversation's call button, which still rings the others", async () => {
    await ringConversation(summary as never, false);
    await left("/api/conversations/c1/voice/leave");
    expect(service.count("POST /api/conversations/c1/voice/ping")).toBe(1);
    expect(toasts()).toEqual(["The voice chat could not be joined.", "Group call notification sent"]);
  });
});
