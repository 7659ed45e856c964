/**
 * The one place that knows where the two session tokens live. Inside the
 * desktop host they are kept in the system's credential store (through the
 * host's `credentials_*` commands); in a plain browser page, in the page's
 * persistent storage. Everything here is asynchronous for that reason.
 *
 * Inside the host the store is only for surviving a restart: each token is
 * read from it at most once per page and then held in memory, and a new pair
 * is held in memory at once and written to the store behind the caller's
 * back. A store that asks the user first (a keyring prompt) therefore never
 * holds up signing in or a request. When the store refuses, is cancelled or
 * fails, the tokens stay in memory for this run only, never written in the
 * clear, and the listeners of `onSessionNotKept` hear of it once.
 *
 * Tokens that an older build left in the web view's storage are moved into the
 * credential store on first use and removed from the plain storage.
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

const credentialStore = {
  read: (key: TokenKey) => invokeHost<string | null>("credentials_get", { key }),
  write: (key: TokenKey, value: string) => invokeHost<void>("credentials_set", { key, value }),
  remove: (key: TokenKey) => invokeHost<void>("credentials_delete", { key }),
};

/** What this page knows of each token: a value, or null for "known absent". */
const known = new Map<TokenKey, string | null>();
/** Store reads in flight, shared by everyone who asks meanwhile. */
const reading = new Map<TokenKey, Promise<string | null>>();
/** The pair still to be written to the store, and the write that is running. */
let unsaved: [TokenKey, string][] | null = null;
let saving: Promise<void> | null = null;
let migration: Promise<void> | null = null;

let notKept = false;
const notKeptListeners = new Set<() => void>();

function warnUnavailable(error: unknown): void {
  console.warn("[app] credential store unavailable; the session lasts until the app closes", error);
}

function sessionNotKept(error: unknown): void {
  warnUnavailable(error);
  if (notKept) return;
  notKept = true;
  for (const listener of notKeptListeners) listener();
}

/**
 * Calls `listener` once when the credential store would not keep the session,
 * also when that happened before it subscribed. Returns the unsubscribe.
 */
export function onSessionNotKept(listener: () => void): () => void {
  if (notKept) {
    listener();
    return () => undefined;
  }
  notKeptListeners.add(listener);
  return () => notKeptListeners.delete(listener);
}

/** Moves tokens found in the web view's plain storage into memory and the store, once per page. */
function migrateFromPlainStorage(): Promise<void> {
  migration ??= (async () => {
    const storage = plainStorage();
    if (!storage) return;
    for (const key of KEYS) {
      const value = storage.getItem(key);
      if (value === null) continue;
      known.set(key, value);
      try {
        await credentialStore.write(key, value);
      } catch (error) {
        warnUnavailable(error);
      }
      // Whether or not the store took it, the token must not stay in the clear.
      storage.removeItem(key);
    }
  })();
  return migration;
}

async function readFromStore(key: TokenKey): Promise<string | null> {
  let value: string | null = null;
  try {
    value = (await credentialStore.read(key)) ?? null;
  } catch (error) {
    warnUnavailable(error);
  }
  // A pair stored meanwhile is newer than what the store answered.
  if (!known.has(key)) known.set(key, value);
  return known.get(key) ?? null;
}

export async function readToken(key: TokenKey): Promise<string | null> {
  if (!hostBridge()) return plainStorage()?.getItem(key) ?? null;
  await migrateFromPlainStorage();
  if (known.has(key)) return known.get(key) ?? null;
  let read = reading.get(key);
  if (!read) {
    read = readFromStore(key).finally(() => reading.delete(key));
    reading.set(key, read);
  }
  return read;
}

/**
 * Writes what is unsaved, one pair at a time: a pair set while the store is
 * still busy (a prompt open) replaces the one waiting, so the store ends with
 * the newest pair and never an older one written last.
 */
function saveInBackground(): void {
  saving ??= (async () => {
    while (unsaved) {
      const pair = unsaved;
      unsaved = null;
      for (const [key, value] of pair) {
        try {
          await credentialStore.write(key, value);
        } catch (error) {
          sessionNotKept(error);
        }
      }
    }
    saving = null;
  })();
}

export async function writeTokens(accessToken: string, refreshToken: string): Promise<void> {
  if (!hostBridge()) {
    plainStorage()?.setItem("accessToken", accessToken);
    plainStorage()?.setItem("refreshToken", refreshToken);
    return;
  }
  known.set("accessToken", accessToken);
  known.set("refreshToken", refreshToken);
  unsaved = [
    ["accessToken", accessToken],
    ["refreshToken", refreshToken],
  ];
  saveInBackground();
}

/**
 * Forgets the tokens. In the host the store's entries are removed too; signing
 * out waits for that a short while only, since a store that never answers must
 * not keep the user signed in on screen.
 */
export async function clearTokens(): Promise<void> {
  const storage = plainStorage();
  if (!hostBridge()) {
    for (const key of KEYS) storage?.removeItem(key);
    return;
  }
  for (const key of KEYS) {
    known.set(key, null);
    // Plain storage is cleared too in case an older build left tokens there.
    storage?.removeItem(key);
  }
  // A pair still waiting to be written must not land after the removal.
  unsaved = null;
  const removal = Promise.all(KEYS.map((key) => credentialStore.remove(key).catch(warnUnavailable)));
  await Promise.race([removal, new Promise((resolve) => setTimeout(resolve, CLEAR_WAIT_MS))]);
}

const CLEAR_WAIT_MS = 3000;

/** Test hook: forgets what this page knows and waits for nothing. */
export function resetTokenStorageForTests(): void {
  known.clear();
  reading.clear();
  unsaved = null;
  saving = null;
  migration = null;
  notKept = false;
  notKeptListeners.clear();
}

/** Test hook: resolves once the background writes have finished. */
export async function tokensSavedForTests(): Promise<void> {
  while (saving) await saving;
}
