import type { Channel, ChannelCategory } from "../records/types";
import { compareText } from "../text/collation";

type Positioned = { id: string; position: number };

/** Position ascending, ties by id with the interface collation. */
export function comparePositioned(a: Positioned, b: Positioned): number {
  return a.position - b.position || compareText(a.id, b.id);
}

export type TopLevelEntry =
  | { kind: "category"; category: ChannelCategory; channels: Channel[] }
  | { kind: "channel"; channel: Channel };

/**
 * The sidebar's tree: categories and uncategorised channels ordered together,
 * each category with its own channels. A channel naming a category we do not
 * know stands at the top level rather than disappearing.
 */
export function buildChannelTree(categories: readonly ChannelCategory[], channels: readonly Channel[]): TopLevelEntry[] {
  const known = new Set(categories.map((c) => c.id));
  const byCategory = new Map<string, Channel[]>();
  const top: { item: Positioned; entry: TopLevelEntry }[] = [];
  for (const channel of channels) {
    if (channel.categoryId !== null && known.has(channel.categoryId)) {
      const list = byCategory.get(channel.categoryId) ?? [];
      list.push(channel);
      byCategory.set(channel.categoryId, list);
    } else {
      top.push({ item: channel, entry: { kind: "channel", channel } });
    }
  }
  for (const category of categories) {
    const own = (byCategory.get(category.id) ?? []).sort(comparePositioned);
    top.push({ item: category, entry: { kind: "category", category, channels: own } });
  }
  return top.sort((a, b) => comparePositioned(a.item, b.item)).map((t) => t.entry);
}

/** The full layout body of `reorderChannelLayout`. */
export function layoutBody(categories: readonly ChannelCategory[], channels: readonly Channel[]) {
  return {
    categories: categories.map((c) => ({ id: c.id, position: c.position })),
    channels: channels.map((c) => ({ id: c.id, categoryId: c.categoryId, position: c.position })),
  };
}
