import { counted, type Dictionary, type Entry, type Pair } from "./entries";
import { MESSAGES } from "./messages";

/**
 * Entries whose counts, percentages and sizes read 0 when the caller gives no
 * value, so a chip never shows a bare " members".
 */
const COUNT_LIKE = new Set([
  "app.updater.metaProgress",
  "settings.audio.inputGain",
  "settings.audio.outputGain",
  "settings.audio.roomEffectsVolume",
  "chat.pins.count",
  "chat.replyAttachments",
  "chat.reaction.count",
  "typing.many",
  "social.inbox.subtitle",
  "inviteModal.maxUses",
]);

export function isCountLike(key: string): boolean {
  return COUNT_LIKE.has(key) || /Count$/.test(key) || key.startsWith("serverSettings.invites.lifetime");
}

function build(pick: (pair: Pair) => Entry | null): Dictionary {
  const dictionary: Record<string, Entry> = {};
  for (const [key, pair] of Object.entries(MESSAGES)) {
    const entry = pick(pair);
    if (entry === null) continue;
    dictionary[key] = typeof entry === "string" && isCountLike(key) ? counted(entry) : entry;
  }
  return Object.freeze(dictionary);
}

export const en: Dictionary = build((pair) => pair[0]);
export const tr: Dictionary = build((pair) => pair[1]);
