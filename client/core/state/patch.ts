/**
 * Copy-on-change helpers for store operations: each returns its input itself
 * when nothing would change, so an idle operation keeps the state identical
 * and views comparing by identity do not redraw.
 */
export type IdMap<T> = Readonly<Record<string, T>>;

export function setKey<T>(map: IdMap<T>, key: string, value: T): IdMap<T> {
  if (key in map && Object.is(map[key], value)) return map;
  return { ...map, [key]: value };
}

export function dropKeys<T>(map: IdMap<T>, keys: readonly string[]): IdMap<T> {
  if (!keys.some((k) => k in map)) return map;
  const next = { ...map };
  for (const k of keys) delete next[k];
  return next;
}

/** Merges the defined fields of a patch; the same object back when none differs. */
export function mergeDefined<T extends object>(target: T, patch: Partial<T>): T {
  let next: T | null = null;
  for (const [k, v] of Object.entries(patch) as [keyof T, T[keyof T]][]) {
    if (v === undefined || Object.is(target[k], v)) continue;
    next ??= { ...target };
    next[k] = v;
  }
  return next ?? target;
}

/** Maps every element; the same array back when no element changed. */
export function mapList<T>(list: readonly T[], fn: (item: T) => T): readonly T[] {
  let next: T[] | null = null;
  list.forEach((item, i) => {
    const updated = fn(item);
    if (updated !== item) {
      next ??= list.slice();
      next[i] = updated;
    }
  });
  return next ?? list;
}

/** Maps every value of a map; the same map back when no value changed. */
export function mapValues<T>(map: IdMap<T>, fn: (value: T, key: string) => T): IdMap<T> {
  let next: Record<string, T> | null = null;
  for (const [k, v] of Object.entries(map)) {
    const updated = fn(v, k);
    if (updated !== v) {
      next ??= { ...map };
      next[k] = updated;
    }
  }
  return next ?? map;
}

/** Returns the old state object when every field of the update is identical. */
export function changedOr<S extends object>(state: S, update: Partial<S>): S | Partial<S> {
  const same = (Object.keys(update) as (keyof S)[]).every((k) => Object.is(state[k], update[k]));
  return same ? state : update;
}
