import { PRESENCE_VALUES, type Presence, type User, type VoiceJoinTicket, type VoiceParticipant } from "./types";

/** Small tolerant readers: the service may add keys or leave optional ones out. */
export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function asString(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

export function asStringOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

export function asNumber(value: unknown, fallback = 0): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function asBoolean(value: unknown, fallback = false): boolean {
  return typeof value === "boolean" ? value : fallback;
}

export function asArray(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Milliseconds since the epoch, or null when the text is absent or does not parse. */
export function parseTime(value: string | null | undefined): number | null {
  if (typeof value !== "string" || value.trim() === "") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

/** Anything but the four known values reads as offline. */
export function normalizePresence(value: unknown): Presence {
  return PRESENCE_VALUES.includes(value as Presence) ? (value as Presence) : "offline";
}

/** Reads a user record, giving missing fields the restore defaults. */
export function readUser(raw: unknown): User {
  const r = isObject(raw) ? raw : {};
  return {
    id: asString(r.id),
    username: asString(r.username),
    displayName: asString(r.displayName),
    email: asString(r.email),
    avatarUrl: asStringOrNull(r.avatarUrl),
    bannerUrl: asStringOrNull(r.bannerUrl),
    aboutMe: asStringOrNull(r.aboutMe),
    pronouns: asStringOrNull(r.pronouns),
    status: normalizePresence(r.status),
    isPlatformAdmin: asBoolean(r.isPlatformAdmin),
    allowDirectMessagesFromNonFriends: asBoolean(r.allowDirectMessagesFromNonFriends, true),
  };
}

export function readVoiceParticipant(raw: unknown): VoiceParticipant | null {
  if (!isObject(raw) || typeof raw.userId !== "string") return null;
  return {
    userId: raw.userId,
    displayName: asString(raw.displayName, raw.userId),
    avatarUrl: asStringOrNull(raw.avatarUrl),
  };
}

export function readVoiceParticipants(raw: unknown): VoiceParticipant[] {
  return asArray(raw).flatMap((p) => {
    const read = readVoiceParticipant(p);
    return read ? [read] : [];
  });
}

/** Conversation tickets may not share the screen unless the service says so. */
export function readVoiceJoinTicket(raw: unknown, scope: "channel" | "conversation"): VoiceJoinTicket {
  const r = isObject(raw) ? raw : {};
  return {
    token: asString(r.token),
    url: asString(r.url),
    participants: readVoiceParticipants(r.participants),
    canPublishMicrophone: asBoolean(r.canPublishMicrophone, true),
    canShareScreen: asBoolean(r.canShareScreen, scope === "channel"),
  };
}
