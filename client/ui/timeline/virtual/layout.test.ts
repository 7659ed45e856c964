import { describe, expect, it } from "vitest";
import { captureAnchor, restoreAnchor, VirtualLayout } from "./layout";

const keys = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `k${from + i}`);

describe("virtual layout", () => {
  it("places rows by measured heights and estimates the rest", () => {
    const layout = new VirtualLayout(() => 50);
    layout.setKeys(keys(0, 4));
    layout.setHeight("k1", 100);
    expect([0, 1, 2, 3, 4].map((i) => layout.offsetAt(i))).toEqual([0, 50, 150, 200, 250]);
    expect(layout.setHeight("k1", 100.2)).toBe(false);
    expect(layout.setHeight("elsewhere", 10)).toBe(false);
    expect([layout.isMeasured("k1"), layout.isMeasured("k2")]).toEqual([true, false]);
  });

  it("renders only the rows around the viewport", () => {
    const layout = new VirtualLayout(() => 40);
    layout.setKeys(keys(0, 20_000));
    expect(layout.range(400_000, 800, 200)).toEqual({ start: 9995, end: 10025 });
    expect(layout.range(0, 800, 200)).toEqual({ start: 0, end: 25 });
    expect(layout.range(10_000_000, 800, 0).end).toBe(20_000);
    layout.setKeys([]);
    expect(layout.range(0, 800, 200)).toEqual({ start: 0, end: 0 });
  });

  it("keeps the row at the top in place when older rows are prepended or heights change", () => {
    const layout = new VirtualLayout(() => 50);
    layout.setKeys(keys(50, 100));
    const anchor = captureAnchor(layout, 1030)!;
    expect(anchor).toEqual({ key: "k70", delta: 30 });
    layout.setKeys(keys(0, 100));
    layout.setHeight("k10", 80);
    expect(restoreAnchor(layout, anchor)).toBe(70 * 50 + 30 + 30);
    layout.setKeys(keys(71, 100));
    expect(restoreAnchor(layout, anchor)).toBeNull();
  });

  it("never anchors on a head or divider row, so a prepend under them does not move the view", () => {
    const layout = new VirtualLayout(() => 50);
    layout.setKeys(["head", ...keys(50, 60)]);
    const anchor = captureAnchor(layout, 10, (k) => k !== "head")!;
    expect(anchor).toEqual({ key: "k50", delta: -40 });
    layout.setKeys(["head", ...keys(0, 60)]);
    expect(restoreAnchor(layout, anchor)).toBe(51 * 50 - 40);
  });
});
