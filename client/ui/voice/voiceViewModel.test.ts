import { describe, expect, it } from "vitest";
import type { Channel, ConversationSummary, Server } from "../../core/records/types";
import { avatarColour, cardLook, speakingCount, stageChipKey, voiceBadge, voiceLocation } from "./voiceViewModel";

describe("avatar colour", () => {
  // Worked by hand from the rule: "a" gives 97 → |97| mod 6 = 1; "ab": 97<<5 = 3104, 98 + 3104 − 97 = 3105 → 3.
  it.each([
    ["", "#4b8eff"],
    ["a", "#5a78c9"],
    ["ab", "#6f88c9"],
  ])("%j gets %s", (id, colour) => expect(avatarColour(id)).toBe(colour));

  it("keeps the running value whole past 32 bits and stays stable for long ids", () => {
    const id = "0b7f5f5e-7d0c-4a8e-9a57-1c9f3c0b2f11";
    expect(avatarColour(id)).toBe(avatarColour(id));
    let h = 0;
    for (const ch of id) h = ch.charCodeAt(0) + ((h | 0) << 5) - h;
    expect(Math.abs(h)).toBeGreaterThan(2 ** 31);
    expect(avatarColour(id)).toBe(["#4b8eff", "#5a78c9", "#3f567a", "#6f88c9", "#44629d", "#516ca8"][Math.abs(h) % 6]);
  });
});

describe("participant card", () => {
  it.each([
    // speaking, muted, self, locally muted → highlighted, state, note
    [true, false, false, false, true, "stateSpeaking", "noteLineOpen"],
    [true, true, false, false, false, "stateMicOff", "noteMicOff"],
    [true, false, false, true, false, "stateLocallyMuted", "noteOnlyYouMuted"],
    [false, true, false, true, false, "stateLocallyMuted", "noteOnlyYouMuted"],
    [true, false, true, true, true, "stateSpeaking", "noteLineOpen"],
    [false, false, true, true, false, "stateReady", "noteLineOpen"],
    [false, false, false, false, false, "stateReady", "noteLineOpen"],
  ])("speaking %s muted %s self %s locally muted %s", (isSpeaking, isMuted, self, local, lit, state, note) => {
    expect(cardLook({ isSpeaking, isMuted }, self, local)).toEqual({ speaking: lit, stateKey: `voice.view.${state}`, noteKey: `voice.view.${note}` });
  });

  it("counts speakers with an open microphone", () => {
    const p = (isSpeaking: boolean, isMuted: boolean) => ({ userId: "u", displayName: "u", avatarUrl: null, isSpeaking, isMuted, isScreenSharing: false, screenShareLabel: null });
    expect(speakingCount([p(true, false), p(true, true), p(false, false), p(true, false)])).toBe(2);
  });

  it.each([
    [true, true, "voice.view.chipConnecting"],
    [true, false, "voice.view.chipConnecting"],
    [false, true, "voice.view.chipConnected"],
    [false, false, "voice.view.chipReady"],
  ])("stage chip while connecting %s and connected here %s", (connecting, here, key) => expect(stageChipKey(connecting, here)).toBe(key));
});

describe("voice connection badge", () => {
  const base = { activeScope: "channel" as const, activeChannelId: "v1", activeConversationId: null, connecting: false, connectionQuality: "unknown" };
  it.each([
    [{ activeScope: null, activeChannelId: null, connecting: true }, 0, "neutral", "Ses sunucusu • bağlı değil"],
    [{ connecting: true, connectionQuality: "excellent" }, 0, "neutral", "Ses sunucusu • bağlanıyor"],
    [{ connectionQuality: "excellent" }, 4, "online", "Ses sunucusu • çok iyi"],
    [{ connectionQuality: "good" }, 3, "online", "Ses sunucusu • iyi"],
    [{ connectionQuality: "poor" }, 2, "online", "Ses sunucusu • zayıf"],
    [{ connectionQuality: "lost" }, 4, "offline", "Ses sunucusu • bağlantı koptu"],
    [{ connectionQuality: "unknown" }, 1, "neutral", "Ses sunucusu • ölçülüyor"],
    [{ activeScope: "conversation", activeChannelId: null, activeConversationId: "c1", connectionQuality: "good" }, 3, "online", "Sesli sohbet • iyi"],
  ] as const)("%j", (patch, bars, variant, tooltip) => {
    expect(voiceBadge({ ...base, ...patch })).toEqual({ bars, variant, tooltip });
  });
});

describe("voice location", () => {
  const server = { id: "s1", name: "Lounge" } as Server;
  const channels = { s1: [{ id: "t1", type: "text", name: "general" }, { id: "v1", type: "voice", name: "Hangout" }] as Channel[] };
  const member = (displayName: string) => ({ userId: displayName, username: displayName, displayName, avatarUrl: null, status: "online" as const, isOwner: false });
  const convo = (name: string | null, names: string[]) => ({ id: "c1", type: "group", name, members: names.map(member) }) as unknown as ConversationSummary;
  const channelSession = { activeScope: "channel" as const, activeChannelId: "v1", activeConversationId: null };
  const callSession = { activeScope: "conversation" as const, activeChannelId: null, activeConversationId: "c1" };

  it("names the server and channel, and nothing once the server is no longer loaded", () => {
    expect(voiceLocation(channelSession, [server], channels, {})?.text).toBe("Lounge / Hangout");
    expect(voiceLocation(channelSession, [], channels, {})).toBeNull();
    expect(voiceLocation({ ...channelSession, activeChannelId: "t1" }, [server], channels, {})).toBeNull();
  });

  it.each([
    [convo("  Raid night ", ["A", "B"]), "Raid night"],
    [convo(" ", ["Ann", "Bob", "Cem", "Dia"]), "Ann, Bob, Cem"],
    [convo(null, []), "Sesli sohbet"],
    [undefined, "Sesli sohbet"],
  ])("names a call %#", (summary, text) => {
    expect(voiceLocation(callSession, [server], channels, summary ? { c1: summary } : {})).toEqual({ text, scope: "conversation", server: null, channel: null });
  });
});
