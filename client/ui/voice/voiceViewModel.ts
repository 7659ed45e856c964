/**
 * What the voice views show, derived from the voice store and the server and
 * conversation stores. Pure functions, so the rules can be read and tested
 * apart from the components.
 */
import type { Channel, ConversationSummary, Server } from "../../core/records/types";
import type { LiveParticipant } from "../../core/voiceLink/voiceStore";

const AVATAR_PALETTE = ["#4b8eff", "#5a78c9", "#3f567a", "#6f88c9", "#44629d", "#516ca8"] as const;

/** The background of an avatar without an image; the same id always gets the same colour. */
export function avatarColour(userId: string): string {
  let h = 0;
  for (let i = 0; i < userId.length; i++) {
    // The shift wraps like a 32-bit integer, but the running value itself is kept whole.
    const shifted = (h | 0) << 5;
    h = userId.charCodeAt(i) + shifted - h;
  }
  return AVATAR_PALETTE[Math.abs(h) % AVATAR_PALETTE.length]!;
}

/** How one participant's card reads. */
export interface CardLook {
  speaking: boolean;
  stateKey: string;
  noteKey: string;
}

/**
 * Speaking needs an open microphone and, for anyone else, not being muted on
 * this machine; a locally muted speaker is never highlighted.
 */
export function cardLook(p: Pick<LiveParticipant, "isSpeaking" | "isMuted">, self: boolean, locallyMutedHere: boolean): CardLook {
  const locallyMuted = !self && locallyMutedHere;
  const speaking = p.isSpeaking && !p.isMuted && !locallyMuted;
  const stateKey = speaking
    ? "voice.view.stateSpeaking"
    : locallyMuted
      ? "voice.view.stateLocallyMuted"
      : p.isMuted
        ? "voice.view.stateMicOff"
        : "voice.view.stateReady";
  const noteKey = locallyMuted ? "voice.view.noteOnlyYouMuted" : p.isMuted ? "voice.view.noteMicOff" : "voice.view.noteLineOpen";
  return { speaking, stateKey, noteKey };
}

/** The stage chip: a join anywhere shows as connecting, also on another channel's view. */
export function stageChipKey(connecting: boolean, connectedHere: boolean): string {
  if (connecting) return "voice.view.chipConnecting";
  return connectedHere ? "voice.view.chipConnected" : "voice.view.chipReady";
}

/** How many are heard right now (locally muted ones count: they still speak). */
export function speakingCount(participants: readonly LiveParticipant[]): number {
  return participants.filter((p) => p.isSpeaking && !p.isMuted).length;
}

export type BadgeVariant = "online" | "neutral" | "offline";

export interface VoiceBadge {
  bars: number;
  variant: BadgeVariant;
  tooltip: string;
}

interface BadgeInput {
  activeScope: "channel" | "conversation" | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  connecting: boolean;
  connectionQuality: string;
}

// The card's voice texts are fixed Turkish, like the rest of the card.
const QUALITY: Readonly<Record<string, [number, BadgeVariant, string]>> = {
  excellent: [4, "online", "çok iyi"],
  good: [3, "online", "iyi"],
  poor: [2, "online", "zayıf"],
  lost: [4, "offline", "bağlantı koptu"],
};

/** The voice connection badge beside the hub's latency badge. */
export function voiceBadge(s: BadgeInput): VoiceBadge {
  if (s.activeChannelId === null && s.activeConversationId === null) return { bars: 0, variant: "neutral", tooltip: "Ses sunucusu • bağlı değil" };
  if (s.connecting) return { bars: 0, variant: "neutral", tooltip: "Ses sunucusu • bağlanıyor" };
  const label = s.activeScope === "conversation" ? "Sesli sohbet" : "Ses sunucusu";
  const [bars, variant, word] = QUALITY[s.connectionQuality] ?? [1, "neutral", "ölçülüyor"];
  return { bars, variant, tooltip: `${label} • ${word}` };
}

/** Where the user is in voice, as the profile card names it; null when nowhere it can name. */
export interface VoiceLocation {
  text: string;
  scope: "channel" | "conversation";
  server: Server | null;
  channel: Channel | null;
}

interface LocationInput {
  activeScope: "channel" | "conversation" | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
}

export function voiceLocation(
  s: LocationInput,
  servers: readonly Server[],
  channels: Readonly<Record<string, readonly Channel[] | undefined>>,
  conversations: Readonly<Record<string, ConversationSummary | undefined>>,
): VoiceLocation | null {
  if (s.activeScope === "conversation" && s.activeConversationId) {
    const summary = conversations[s.activeConversationId];
    const name = summary?.name?.trim() ?? "";
    const members = (summary?.members ?? []).slice(0, 3).map((m) => m.displayName).filter(Boolean);
    const text = name || (members.length > 0 ? members.join(", ") : "Sesli sohbet");
    return { text, scope: "conversation", server: null, channel: null };
  }
  if (s.activeScope === "channel" && s.activeChannelId) {
    for (const server of servers) {
      const channel = channels[server.id]?.find((c) => c.id === s.activeChannelId && c.type === "voice");
      if (channel) return { text: `${server.name} / ${channel.name}`, scope: "channel", server, channel };
    }
  }
  return null;
}
