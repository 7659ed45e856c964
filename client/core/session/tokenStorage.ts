/**
 * The one place that knows where the two session tokens live. Inside the
 * desktop host they are kept in the system's credential store (through the
 * host's `credentials_*` commands); in a plain browser page, in the page's
 * persistent storage. Everything here is asynchronous for that reason.
 *
 * Tokens that an older build left in the web view's storage are moved into the
 * credential store on first use and removed from the plain storage once the
 * store has them. When no credential store answers, the tokens are kept in
 * memory for this run only and never written in the clear: the session works
 * until the app is closed.
 */
import { hostBridge, invokeHost } from "../host/bridge";

export type TokenKey = "accessToken" | "refreshToken";
const KEYS: readonly TokenKey[] = ["accessToken", "refreshToken"];

function plainStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

interface Backend {
  read(key: TokenKey): Promise<string | null>;
  write(key: TokenKey, value: string): Promise<void>;
  remove(key: TokenKey): Promise<void>;
}

const browserBackend: Backend = {
  read: async (key) => plainStorage()?.getItem(key) ?? null,
  write: async (key, value) => plainStorage()?.setItem(key, value),
  remove: async (key) => plainStorage()?.removeItem(key),
};

const credentialBackend: Backend = {
  read: (key) => invokeHost<string | null>("credentials_get", { key }),
  write: (key, value) => invokeHost<void>("credentials_set", { key, value }),
  remove: (key) => invokeHost<void>("credentials_delete", { key }),
};

/** Tokens held for this run when the credential store cannot be reached. */
const memory = new Map<TokenKey, string>();
let migration: Promise<void> | null = null;

function warnUnavailable(error: unknown): void {
  console.warn("[app] credential store unavailable; the session lasts until the app closes", error);
}

/** Moves tokens found in the web view's plain storage into the credential store, once per page. */
function migrateFromPlainStorage(): Promise<void> {
  migration ??= (async () => {
    const storage = plainStorage();
    if (!storage) return;
    for (const key of KEYS) {
      const value = storage.getItem(key);
      if (value === null) continue;
      try {
        await credentialBackend.write(key, value);
      } catch (error) {
        warnUnavailable(error);
        memory.set(key, value);
      }
      // Whether or not the store took it, the token must not stay in the clear.
      storage.removeItem(key);
    }
  })();
  return migration;
}

function backend(): Backend | null {
  return hostBridge() ? null : browserBackend;
}

export async function readToken(key: TokenKey): Promise<string | null> {
  const plain = backend();
  if (plain) return plain.read(key);
  await migrateFromPlainStorage();
  if (memory.has(key)) return memory.get(key) ?? null;
  try {
    return await credentialBackend.read(key);
  } catch (error) {
    warnUnavailable(error);
    return null;
  }
}

export async function writeTokens(accessToken: string, refreshToken: string): Promise<void> {
  const plain = backend();
  const values: [TokenKey, string][] = [
    ["accessToken", accessToken],
    ["refreshToken", refreshToken],
  ];
  for (const [key, value] of values) {
    if (plain) {
      await plain.write(key, value);
      continue;
    }
    try {
      await credentialBackend.write(key, value);
      memory.delete(key);
    } catch (error) {
      warnUnavailable(error);
      memory.set(key, value);
    }
  }
}

export async function clearTokens(): Promise<void> {
  memory.clear();
  const plain = backend();
  for (const key of KEYS) {
    if (plain) {
      await plain.remove(key);
      continue;
    }
    // Logging out must not fail because the store is gone; plain storage is
    // cleared too in case an older build left tokens there.
    await credentialBackend.remove(key).catch(warnUnavailable);
    plainStorage()?.removeItem(key);
  }
}

/** Test hook: forgets the in-memory tokens and the one-time migration. */
export function resetTokenStorageForTests(): void {
  memory.clear();
  migration = null;
}
