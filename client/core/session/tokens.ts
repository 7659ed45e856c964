/**
 * The session's two tokens as this run holds them. They are read from the
 * token storage once and then kept in memory: the storage (the system's
 * credential store inside the desktop host) is there to survive a restart,
 * not to be asked on every request. Every change is written through to it in
 * the order it happened, so a sign-out that follows a refresh always leaves
 * the storage empty.
 *
 * The generation counts sign-ins and sign-outs. Work that began under one
 * generation (a refresh, a first read of the storage) must not store its
 * result under another.
 */
import { clearTokens, readToken, writeTokens, type TokenKey } from "./tokenStorage";

export type { TokenKey };

interface Held {
  accessToken: string | null;
  refreshToken: string | null;
}

let held: Held | null = null;
let firstRead: Promise<Held> | null = null;
let generation = 0;
let writes: Promise<void> = Promise.resolve();
let signingOut = false;

function trimmed(value: string | null | undefined): string | null {
  const text = value?.trim() ?? "";
  return text === "" ? null : text;
}

async function readStored(key: TokenKey): Promise<string | null> {
  try {
    return trimmed(await readToken(key));
  } catch {
    return null;
  }
}

function loadOnce(): Promise<Held> {
  if (held !== null) return Promise.resolve(held);
  firstRead ??= (async () => {
    const startedIn = generation;
    const loaded = { accessToken: await readStored("accessToken"), refreshToken: await readStored("refreshToken") };
    // A sign-in or sign-out while the storage answered has the newer word.
    if (generation === startedIn && held === null) held = loaded;
    firstRead = null;
    return held ?? loaded;
  })();
  return firstRead;
}

/** One token of the session; blank counts as absent. */
export async function heldToken(key: TokenKey): Promise<string | null> {
  return (await loadOnce())[key];
}

export function sessionGeneration(): number {
  return generation;
}

/**
 * A sign-out has begun: the tokens still serve its own last calls (the voice
 * leave), but no refresh may start or land until the next sign-in.
 */
export function beginSignOut(): void {
  generation += 1;
  signingOut = true;
}

export function isSigningOut(): boolean {
  return signingOut;
}

function writeThrough(step: () => Promise<void>): Promise<void> {
  const next = writes.then(step).catch(() => {
    // the storage may be locked or gone; the tokens in memory still serve this run
  });
  writes = next;
  return next;
}

/**
 * Holds a new pair. A sign-in starts a new generation; a refresh keeps its
 * own. Resolves once the storage has it (or refused it).
 */
export function holdTokens(accessToken: string, refreshToken: string, kind: "signIn" | "refresh"): Promise<void> {
  if (kind === "signIn") {
    generation += 1;
    signingOut = false;
  }
  held = { accessToken: trimmed(accessToken), refreshToken: trimmed(refreshToken) };
  return writeThrough(() => writeTokens(accessToken, refreshToken));
}

/** Forgets both tokens now and empties the storage after any write still under way. */
export function dropTokens(): Promise<void> {
  generation += 1;
  held = { accessToken: null, refreshToken: null };
  return writeThrough(() => clearTokens());
}

/** Test hook: the next read goes to the storage again, as in a new run. */
export function forgetHeldTokensForTests(): void {
  held = null;
  firstRead = null;
  generation += 1;
  signingOut = false;
}
