// Running the client core's own modules in Node against the real service:
// web storage the client expects, its build-time API origin, and a waiter.
import { register } from 'node:module';

/** Map-backed web storage: the client keeps its session there outside the desktop host. */
export class MemoryStorage {
  private items = new Map<string, string>();
  get length() { return this.items.size; }
  key(i: number) { return [...this.items.keys()][i] ?? null; }
  getItem(k: string) { return this.items.get(k) ?? null; }
  setItem(k: string, v: string) { this.items.set(k, String(v)); }
  removeItem(k: string) { this.items.delete(k); }
  clear() { this.items.clear(); }
}

/**
 * The client reads its API origin from Vite's build-time `import.meta.env`;
 * here the client's modules are loaded as they are, with that object filled in.
 * Call once per test process, before the first client module is imported.
 */
export function useClientCore(origin: string): void {
  Object.assign(globalThis, { localStorage: new MemoryStorage(), sessionStorage: new MemoryStorage() });
  const hook = `
    let env = "{}";
    export async function initialize(data) { env = JSON.stringify({ VITE_API_ORIGIN: data.origin }); }
    export async function load(url, context, nextLoad) {
      const result = await nextLoad(url, context);
      if (!url.includes("/client/") || result.source == null) return result;
      const source = typeof result.source === "string" ? result.source : new TextDecoder().decode(result.source);
      return source.includes("import.meta.env") ? { ...result, source: source.replaceAll("import.meta.env", env) } : result;
    }`;
  register(`data:text/javascript,${encodeURIComponent(hook)}`, { data: { origin } });
}

let installed: Promise<void> | null = null;

/**
 * Imports a module of client/core by its path below that folder, with the
 * core's parts joined first as the app joins them at start (token source,
 * hub handlers, sign-out).
 */
export async function core(modulePath: string): Promise<any> {
  installed ??= import('../../client/core/app/install.ts').then((m) => m.installCore());
  await installed;
  return import(`../../client/core/${modulePath}`);
}

export async function until(check: () => boolean, what: string, ms = 10000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
