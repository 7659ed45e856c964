import { buildChannelTree } from "../../../core/servers/channelOrder";
import type { Channel, ChannelCategory } from "../../../core/records/types";

export type DragItem = { kind: "category" | "channel"; id: string };
export type DropTarget = { kind: "top"; index: number } | { kind: "category"; categoryId: string; index: number };

type Ref = { kind: "category" | "channel"; id: string };

const clamp = (n: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, n));

/**
 * The layout after dropping `item` on `target`, renumbered from 0 at the top
 * level and inside every category; null when the drop means nothing (a
 * category into a category, an unknown item).
 */
export function moveInLayout(
  categories: readonly ChannelCategory[],
  channels: readonly Channel[],
  item: DragItem,
  target: DropTarget,
): { categories: ChannelCategory[]; channels: Channel[] } | null {
  if (item.kind === "category" && target.kind === "category") return null;
  const tree = buildChannelTree(categories, channels);
  const top: Ref[] = tree.map((e) => (e.kind === "category" ? { kind: "category", id: e.category.id } : { kind: "channel", id: e.channel.id }));
  const inside = new Map<string, string[]>(
    tree.flatMap((e) => (e.kind === "category" ? [[e.category.id, e.channels.map((c) => c.id)] as [string, string[]]] : [])),
  );
  if (target.kind === "category" && !inside.has(target.categoryId)) return null;

  // 1. Take the item out of where it stands.
  const fromTop = top.findIndex((r) => r.kind === item.kind && r.id === item.id);
  let fromCategory: { id: string; index: number } | null = null;
  if (fromTop >= 0) top.splice(fromTop, 1);
  else if (item.kind === "channel") {
    for (const [id, list] of inside) {
      const at = list.indexOf(item.id);
      if (at >= 0) {
        list.splice(at, 1);
        fromCategory = { id, index: at };
      }
    }
    if (fromCategory === null) return null;
  } else return null;

  // 2. Put it at the target, counting slots of the list as it was before.
  if (target.kind === "top") {
    let index = clamp(target.index, 0, top.length + (fromTop >= 0 ? 1 : 0));
    if (fromTop >= 0 && fromTop < index) index -= 1;
    top.splice(clamp(index, 0, top.length), 0, item);
  } else {
    const list = inside.get(target.categoryId)!;
    const same = fromCategory?.id === target.categoryId;
    let index = clamp(target.index, 0, list.length + (same ? 1 : 0));
    if (same && fromCategory!.index < index) index -= 1;
    list.splice(clamp(index, 0, list.length), 0, item.id);
  }

  // 3. Renumber.
  const catPos = new Map<string, number>();
  const chan = new Map<string, { categoryId: string | null; position: number }>();
  top.forEach((r, i) => (r.kind === "category" ? catPos.set(r.id, i) : chan.set(r.id, { categoryId: null, position: i })));
  for (const [id, list] of inside) list.forEach((cid, i) => chan.set(cid, { categoryId: id, position: i }));
  return {
    categories: categories.map((c) => ({ ...c, position: catPos.get(c.id) ?? c.position })),
    channels: channels.map((c) => {
      const next = chan.get(c.id);
      return next ? { ...c, categoryId: next.categoryId, position: next.position } : c;
    }),
  };
}
