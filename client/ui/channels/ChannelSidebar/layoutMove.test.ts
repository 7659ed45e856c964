import { describe, expect, it } from "vitest";
import type { Channel, ChannelCategory } from "../../../core/records/types";
import { moveInLayout, type DragItem, type DropTarget } from "./layoutMove";

const cat = (id: string, position: number): ChannelCategory => ({ id, name: id, position }) as ChannelCategory;
const ch = (id: string, position: number, categoryId: string | null = null): Channel =>
  ({ id, name: id, type: "text", categoryId, position, topic: null, slowmodeSeconds: 0, effectivePermissions: [] }) as unknown as Channel;

// Top level: a(0) K(1) b(2); category K holds k1(0) k2(1) k3(2).
const categories = [cat("K", 1)];
const channels = [ch("a", 0), ch("b", 2), ch("k1", 0, "K"), ch("k2", 1, "K"), ch("k3", 2, "K")];

/** The resulting tree as text, e.g. "a K[k1 k2 k3] b". */
function shape(result: ReturnType<typeof moveInLayout>): string {
  if (!result) return "null";
  const top = [
    ...result.categories.map((c) => ({ p: c.position, s: `${c.id}[${result.channels.filter((x) => x.categoryId === c.id).sort((x, y) => x.position - y.position).map((x) => x.id).join(" ")}]` })),
    ...result.channels.filter((c) => c.categoryId === null).map((c) => ({ p: c.position, s: c.id })),
  ];
  return top.sort((x, y) => x.p - y.p).map((x) => x.s).join(" ");
}

describe("moveInLayout", () => {
  const cases: [string, DragItem, DropTarget, string][] = [
    ["third top-level entry to the slot before the first", { kind: "channel", id: "b" }, { kind: "top", index: 0 }, "b a K[k1 k2 k3]"],
    ["first entry to the slot after the third", { kind: "channel", id: "a" }, { kind: "top", index: 3 }, "K[k1 k2 k3] b a"],
    ["an index past the end is clamped", { kind: "channel", id: "a" }, { kind: "top", index: 99 }, "K[k1 k2 k3] b a"],
    ["a category moves at the top level", { kind: "category", id: "K" }, { kind: "top", index: 0 }, "K[k1 k2 k3] a b"],
    ["a channel leaves its category for the top level", { kind: "channel", id: "k2" }, { kind: "top", index: 1 }, "a k2 K[k1 k3] b"],
    ["a top-level channel enters a category", { kind: "channel", id: "a" }, { kind: "category", categoryId: "K", index: 1 }, "K[k1 a k2 k3] b"],
    ["moving down inside the same category", { kind: "channel", id: "k1" }, { kind: "category", categoryId: "K", index: 3 }, "a K[k2 k3 k1] b"],
    ["moving up inside the same category", { kind: "channel", id: "k3" }, { kind: "category", categoryId: "K", index: 0 }, "a K[k3 k1 k2] b"],
    ["a category dropped into a category does nothing", { kind: "category", id: "K" }, { kind: "category", categoryId: "K", index: 0 }, "null"],
    ["an unknown item does nothing", { kind: "channel", id: "zz" }, { kind: "top", index: 0 }, "null"],
  ];
  it.each(cases)("%s", (_name, item, target, expected) => {
    expect(shape(moveInLayout(categories, channels, item, target))).toBe(expected);
  });

  it("renumbers from zero and clears the category of a channel moved to the top level", () => {
    const result = moveInLayout(categories, channels, { kind: "channel", id: "k1" }, { kind: "top", index: 0 })!;
    const byId = Object.fromEntries(result.channels.map((c) => [c.id, c]));
    expect(byId["k1"]).toMatchObject({ categoryId: null, position: 0 });
    expect(byId["a"]!.position).toBe(1);
    expect(result.categories[0]!.position).toBe(2);
    expect([byId["k2"]!.position, byId["k3"]!.position]).toEqual([0, 1]);
  });
});
