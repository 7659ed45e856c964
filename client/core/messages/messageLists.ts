import type { Message, Reaction } from "../records/types";

/**
 * List rules shared by channel and conversation messages. A message's id is
 * its identity: pages go before the listed messages without the ids already
 * there, live messages after, and nothing is ever sorted by time.
 */
export function prependUnique(list: readonly Message[], page: readonly Message[]): readonly Message[] {
  const listed = new Set(list.map((m) => m.id));
  const fresh = page.filter((m) => !listed.has(m.id));
  return fresh.length === 0 ? list : [...fresh, ...list];
}

export function appendUnique(list: readonly Message[], message: Message): readonly Message[] {
  return list.some((m) => m.id === message.id) ? list : [...list, message];
}

/**
 * The newest page as the list to show. The hub keeps appending while the page
 * is on its way; what it appended that the page does not hold (listed now, not
 * listed when the request went out) was sent after the service read the page,
 * and stays after it.
 */
export function newestPageWithArrivals(
  page: readonly Message[],
  listedBefore: ReadonlySet<string>,
  listedNow: readonly Message[],
): readonly Message[] {
  const inPage = new Set(page.map((m) => m.id));
  const arrived = listedNow.filter((m) => !listedBefore.has(m.id) && !inPage.has(m.id));
  return arrived.length === 0 ? page : [...page, ...arrived];
}

export function idsOf(list: readonly Message[] | undefined): Set<string> {
  return new Set((list ?? []).map((m) => m.id));
}

export function replaceById(list: readonly Message[], message: Message): readonly Message[] {
  const at = list.findIndex((m) => m.id === message.id);
  if (at < 0 || list[at] === message) return list;
  const next = list.slice();
  next[at] = message;
  return next;
}

export function removeById(list: readonly Message[], messageId: string): readonly Message[] {
  return list.some((m) => m.id === messageId) ? list.filter((m) => m.id !== messageId) : list;
}

export function withReactions(list: readonly Message[], messageId: string, reactions: Reaction[]): readonly Message[] {
  const at = list.findIndex((m) => m.id === messageId);
  if (at < 0) return list;
  const next = list.slice();
  next[at] = { ...list[at]!, reactions };
  return next;
}

/**
 * Hub reaction lists carry everybody's counts but not our own flag: keep the
 * incoming counts and take `reactedByCurrentUser` from what we had.
 */
export function mergeReactions(existing: readonly Reaction[], incoming: readonly Reaction[]): Reaction[] {
  const mine = new Map(existing.map((r) => [r.key, r.reactedByCurrentUser]));
  return incoming.map((r) => ({ ...r, reactedByCurrentUser: mine.get(r.key) ?? false }));
}

/**
 * A message as the hub broadcast it to everyone, with the viewer's own flags
 * (reaction highlights, poll votes) kept from the stored copy: the broadcast
 * is the same for every reader and carries none of them.
 */
export function withViewerFlags(stored: Message, incoming: Message): Message {
  const reactions = mergeReactions(stored.reactions ?? [], incoming.reactions ?? []);
  let poll = incoming.poll ?? null;
  if (poll !== null) {
    const voted = new Map((stored.poll?.options ?? []).map((o) => [o.id, o.votedByCurrentUser]));
    poll = { ...poll, options: poll.options.map((o) => ({ ...o, votedByCurrentUser: voted.get(o.id) ?? false })) };
  }
  return { ...incoming, reactions, poll };
}

export type ReactionTarget = { unicodeEmoji: string } | { customEmojiId: string };

/**
 * Our own reaction change when the answer carried no list: recompute from the
 * shown entries (those with a count above 0).
 */
export function computeLocalReactions(
  current: readonly Reaction[],
  target: ReactionTarget,
  removal: boolean,
  customEmoji: Reaction["customEmoji"] = null,
): Reaction[] {
  const shown = current.filter((r) => r.count > 0);
  const isUnicode = "unicodeEmoji" in target;
  const at = shown.findIndex((r) =>
    isUnicode ? r.kind === "unicode" && r.unicodeEmoji === target.unicodeEmoji : r.kind === "custom" && r.customEmoji?.id === target.customEmojiId,
  );
  if (at < 0) {
    if (removal) return shown;
    const emoji = isUnicode
      ? null
      : (customEmoji ?? shown.find((r) => r.customEmoji?.id === target.customEmojiId)?.customEmoji ?? null);
    const entry: Reaction = isUnicode
      ? { key: target.unicodeEmoji, kind: "unicode", unicodeEmoji: target.unicodeEmoji, customEmoji: null, count: 1, reactedByCurrentUser: true }
      : { key: target.customEmojiId, kind: "custom", unicodeEmoji: null, customEmoji: emoji, count: 1, reactedByCurrentUser: true };
    return [...shown, entry];
  }
  const found = shown[at]!;
  const count = removal ? Math.max(0, found.count - 1) : found.reactedByCurrentUser ? found.count : found.count + 1;
  if (count === 0) return shown.filter((_, i) => i !== at);
  const next = shown.slice();
  next[at] = { ...found, count, reactedByCurrentUser: !removal };
  return next;
}

export interface AuthorPatch {
  authorDisplayName?: string;
  authorAvatarUrl?: string | null;
  authorUsername?: string;
}

/** A profile change of one author, applied to their messages and the replies quoting them. */
export function patchAuthor(message: Message, userId: string, patch: AuthorPatch): Message {
  let next = message;
  if (message.authorId === userId) {
    const defined = Object.entries(patch).filter(([k, v]) => v !== undefined && message[k as keyof Message] !== v);
    if (defined.length > 0) next = { ...message, ...Object.fromEntries(defined) };
  }
  const reply = message.replyTo;
  if (reply && reply.authorId === userId) {
    const name = patch.authorDisplayName ?? reply.authorDisplayName;
    const avatar = patch.authorAvatarUrl !== undefined ? patch.authorAvatarUrl : reply.authorAvatarUrl;
    if (name !== reply.authorDisplayName || avatar !== reply.authorAvatarUrl) {
      next = { ...next, replyTo: { ...reply, authorDisplayName: name, authorAvatarUrl: avatar } };
    }
  }
  return next;
}
