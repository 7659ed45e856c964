import { listedInQuickSwitcher } from "../../../core/admin/permissions";
import type { Channel, ConversationSummary, Server } from "../../../core/records/types";

export type SwitcherEntry =
  | { kind: "server"; id: string; name: string; detail: string; serverId: string }
  | { kind: "channel"; id: string; name: string; detail: string; serverId: string; channelType: Channel["type"] }
  | { kind: "conversation"; id: string; name: string; detail: string };

export const SWITCHER_LIMIT = 30;

export interface EntryTexts {
  untitled: string;
  direct: string;
  group(count: number): string;
}

/** A conversation's name: its own, else the other members', else the untitled text. */
export function conversationName(c: ConversationSummary, meId: string | null, untitled: string): string {
  const own = c.name?.trim();
  if (own) return own;
  const others = c.members
    .filter((m) => m.userId !== meId)
    .map((m) => m.displayName || m.username)
    .filter((n) => n !== "");
  return others.length > 0 ? others.join(", ") : untitled;
}

/** Servers each followed by their visible channels, then every conversation. */
export function buildEntries(
  servers: readonly Server[],
  channels: Readonly<Record<string, readonly Channel[] | undefined>>,
  conversations: readonly ConversationSummary[],
  meId: string | null,
  texts: EntryTexts,
): SwitcherEntry[] {
  const out: SwitcherEntry[] = [];
  for (const server of servers) {
    out.push({ kind: "server", id: server.id, name: server.name, detail: "", serverId: server.id });
    for (const channel of channels[server.id] ?? []) {
      if (!listedInQuickSwitcher(channel)) continue;
      out.push({ kind: "channel", id: channel.id, name: channel.name, detail: server.name, serverId: server.id, channelType: channel.type });
    }
  }
  for (const c of conversations) {
    const detail = c.type === "group" ? texts.group(c.members.length) : texts.direct;
    out.push({ kind: "conversation", id: c.id, name: conversationName(c, meId, texts.untitled), detail });
  }
  return out;
}

/** Equal 1000, prefix 500, contained at index i 200 − i, else −1. */
export function scoreName(name: string, query: string): number {
  const n = name.toLowerCase();
  const q = query.toLowerCase();
  if (n === q) return 1000;
  if (n.startsWith(q)) return 500;
  const at = n.indexOf(q);
  return at >= 0 ? 200 - at : -1;
}

/** Highest score first, ties in build order, at most 30 rows; an empty query keeps build order. */
export function rankEntries(entries: readonly SwitcherEntry[], rawQuery: string): SwitcherEntry[] {
  const query = rawQuery.trim();
  if (query === "") return entries.slice(0, SWITCHER_LIMIT);
  return entries
    .map((entry, index) => ({ entry, index, score: scoreName(entry.name, query) }))
    .filter((r) => r.score >= 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, SWITCHER_LIMIT)
    .map((r) => r.entry);
}
