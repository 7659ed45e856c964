/**
 * Row geometry of a virtual list: measured heights by key, an estimate for
 * rows never seen, and prefix offsets rebuilt lazily once per change. With
 * 20,000 rows a rebuild is one pass over a typed array, and lookups are
 * binary searches, so scrolling costs the same for long and short lists.
 */
export class VirtualLayout {
  private keys: readonly string[] = [];
  private index = new Map<string, number>();
  private heights = new Map<string, number>();
  private offsets = new Float64Array(1);
  private dirty = true;

  /** `estimate` gives the height assumed for a row not measured yet. */
  constructor(private readonly estimate: (key: string) => number) {}

  setKeys(keys: readonly string[]): void {
    if (keys === this.keys) return;
    this.keys = keys;
    this.index = new Map(keys.map((k, i) => [k, i]));
    this.dirty = true;
  }

  /** Records a measured height; true when it differs from what the layout used. */
  setHeight(key: string, height: number): boolean {
    const previous = this.heights.get(key);
    if (previous !== undefined && Math.abs(previous - height) < 0.5) return false;
    this.heights.set(key, height);
    if (this.index.has(key)) this.dirty = true;
    return this.index.has(key);
  }

  isMeasured(key: string): boolean {
    return this.heights.has(key);
  }

  get count(): number {
    return this.keys.length;
  }

  keyAt(i: number): string | undefined {
    return this.keys[i];
  }

  indexOf(key: string): number {
    return this.index.get(key) ?? -1;
  }

  heightAt(i: number): number {
    const key = this.keys[i]!;
    return this.heights.get(key) ?? this.estimate(key);
  }

  private rebuild(): void {
    if (!this.dirty) return;
    const n = this.keys.length;
    if (this.offsets.length < n + 1) this.offsets = new Float64Array(Math.max(n + 1, this.offsets.length * 2));
    let at = 0;
    for (let i = 0; i < n; i += 1) {
      this.offsets[i] = at;
      const key = this.keys[i]!;
      at += this.heights.get(key) ?? this.estimate(key);
    }
    this.offsets[n] = at;
    this.dirty = false;
  }

  offsetAt(i: number): number {
    this.rebuild();
    return this.offsets[Math.max(0, Math.min(i, this.keys.length))]!;
  }

  get totalHeight(): number {
    return this.offsetAt(this.keys.length);
  }

  /** The row that covers the given offset (the last row past the end, -1 when empty). */
  indexAtOffset(y: number): number {
    const n = this.keys.length;
    if (n === 0) return -1;
    this.rebuild();
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.offsets[mid]! <= y) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  /** Rows to render for a viewport, with `overscan` pixels beyond each edge; end exclusive. */
  range(scrollTop: number, viewport: number, overscan: number): { start: number; end: number } {
    if (this.keys.length === 0) return { start: 0, end: 0 };
    const start = this.indexAtOffset(Math.max(0, scrollTop - overscan));
    // A row that starts exactly at the lower edge is not on screen yet.
    const end = this.indexAtOffset(scrollTop + viewport + overscan - 1e-6) + 1;
    return { start, end: Math.min(end, this.keys.length) };
  }
}

export interface Anchor {
  key: string;
  /** How far the viewport top lies below the anchor row's top. */
  delta: number;
}

/**
 * The first row visible at the viewport's top, to hold still across layout
 * changes. Rows that may come and go (a "Load more" head, a divider) never
 * anchor: the first anchorable row after them does, with a negative delta.
 */
export function captureAnchor(layout: VirtualLayout, scrollTop: number, canAnchor: (key: string) => boolean = () => true): Anchor | null {
  for (let i = Math.max(0, layout.indexAtOffset(scrollTop)); i < layout.count; i += 1) {
    const key = layout.keyAt(i)!;
    if (canAnchor(key)) return { key, delta: scrollTop - layout.offsetAt(i) };
  }
  return null;
}

/** Where to scroll so the anchor sits where it was; null when it left the list. */
export function restoreAnchor(layout: VirtualLayout, anchor: Anchor): number | null {
  const i = layout.indexOf(anchor.key);
  return i < 0 ? null : layout.offsetAt(i) + anchor.delta;
}
