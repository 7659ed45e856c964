import { channelPermission } from "../../core/admin/permissions";
import { isTimedOut } from "../../core/records/rules";
import type { Channel, Server, ServerMember } from "../../core/records/types";

export const TYPING_INTERVAL_MS = 2000;

/**
 * Tells the hub "typing" at most once per interval: after a notice, further
 * changes are ignored until the interval has passed. An empty text sends nothing.
 */
export class TypingThrottle {
  private lastSent = Number.NEGATIVE_INFINITY;

  constructor(
    private readonly send: () => void,
    private readonly now: () => number = Date.now,
  ) {}

  changed(text: string): void {
    if (text === "") return;
    const at = this.now();
    if (at - this.lastSent < TYPING_INTERVAL_MS) return;
    this.lastSent = at;
    this.send();
  }

  /** A new channel starts a fresh interval. */
  reset(): void {
    this.lastSent = Number.NEGATIVE_INFINITY;
  }
}

/** Slowmode binds the user unless they own the server or may manage messages or edit channels there. */
export function slowmodeBinds(channel: Channel, server: Server | null | undefined, userId: string | null): boolean {
  if (channel.slowmodeSeconds <= 0) return false;
  return !channelPermission(server, channel, userId, "ManageMessages") && !channelPermission(server, channel, userId, "EditChannels");
}

/** Whole seconds left until `until` (epoch ms), 0 once it has passed. */
export function secondsLeft(until: number | null | undefined, now = Date.now()): number {
  if (!until) return 0;
  return Math.max(0, Math.ceil((until - now) / 1000));
}

export type SendBlock = "textMuted" | "timedOut" | null;

/** Why the service will refuse the user's messages in this server, if it will; owners are never held back. */
export function sendBlock(member: ServerMember | undefined, server: Server | null | undefined, now = Date.now()): SendBlock {
  if (!member || (server && server.ownerId === member.userId)) return null;
  if (isTimedOut(member, now)) return "timedOut";
  return member.isTextMuted ? "textMuted" : null;
}
