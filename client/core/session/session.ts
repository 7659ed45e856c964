import { REST_BASE } from "../config/endpoints";
import { readUser } from "../records/read";
import type { SignInResult, User } from "../records/types";
import { restartSignalR, stopSignalR } from "../realtime/hub";
import { expiresWithin } from "./jwt";
import { page } from "./page";
import { clearTokens, readToken, writeTokens } from "./tokenStorage";
import { useAuthStore } from "./authStore";

const USER_KEY = "user";
const VOICE_RESUME_KEY = "vesmoro.voice.resume";

/** A stored token, trimmed; blank counts as absent. */
export async function getStoredToken(key: "accessToken" | "refreshToken"): Promise<string | null> {
  try {
    const value = (await readToken(key))?.trim() ?? "";
    return value === "" ? null : value;
  } catch {
    return null;
  }
}

export function readStoredUser(): User | null {
  try {
    const raw = localStorage.getItem(USER_KEY);
    if (raw === null) return null;
    const parsed: unknown = JSON.parse(raw);
    // A value that is not an object is as good as no session.
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? readUser(parsed) : null;
  } catch {
    return null;
  }
}

export function writeStoredUser(user: User): void {
  try {
    localStorage.setItem(USER_KEY, JSON.stringify(user));
  } catch {
    // storage full or blocked: the in-memory session still works for this run
  }
}

export async function storeSession(result: SignInResult): Promise<void> {
  const user = readUser(result.user);
  try {
    await writeTokens(result.accessToken, result.refreshToken);
  } catch {
    // the credential store may be locked; the session lives on in memory
  }
  writeStoredUser(user);
  useAuthStore.setState({ user, isAuthenticated: true });
}

export async function clearStoredSession(): Promise<void> {
  try {
    await clearTokens();
  } catch {
    // nothing more we can do; the user record below still goes
  }
  try {
    localStorage.removeItem(USER_KEY);
    sessionStorage.removeItem(VOICE_RESUME_KEY);
  } catch {
    // storage unavailable
  }
}

let runningRefresh: Promise<SignInResult | null> | null = null;
let restartHubAfterRefresh = false;

async function postRefresh(token: string): Promise<SignInResult | null> {
  // A plain request: no bearer header and no 401 handling, so it cannot recurse.
  const response = await fetch(`${REST_BASE}/auth/refresh`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ token }),
  });
  if (!response.ok) return null;
  const body = (await response.json()) as Partial<SignInResult> | null;
  if (!body || typeof body.accessToken !== "string" || typeof body.refreshToken !== "string") return null;
  return { user: readUser(body.user), accessToken: body.accessToken, refreshToken: body.refreshToken };
}

/**
 * Exchanges the refresh token for a new pair. Any number of concurrent callers
 * share one request; the hub is restarted once afterwards if any of them asked.
 * The refresh token is read inside the shared request: a caller that read it
 * just before another refresh rotated it would otherwise send the spent token,
 * which the service answers by revoking the whole session.
 */
export function refreshSession(options: { restartRealtime?: boolean } = {}): Promise<SignInResult | null> {
  if (options.restartRealtime) restartHubAfterRefresh = true;
  runningRefresh ??= (async () => {
    let result: SignInResult | null = null;
    try {
      const token = await getStoredToken("refreshToken");
      if (token === null) return null;
      result = await postRefresh(token);
      if (result === null) return null;
      await storeSession(result);
      if (restartHubAfterRefresh) {
        restartHubAfterRefresh = false;
        await restartSignalR().catch(() => undefined);
      }
      return result;
    } catch {
      return null;
    } finally {
      if (result === null) restartHubAfterRefresh = false;
      runningRefresh = null;
    }
  })();
  return runningRefresh;
}

export interface TokenOptions {
  forceRefresh?: boolean;
  minValiditySeconds?: number;
  restartRealtime?: boolean;
}

export async function getValidAccessToken(options: TokenOptions = {}): Promise<string | null> {
  const { forceRefresh = false, minValiditySeconds = 60, restartRealtime = false } = options;
  const token = await getStoredToken("accessToken");
  if (token !== null && !forceRefresh && !expiresWithin(token, minValiditySeconds)) return token;
  const result = await refreshSession({ restartRealtime });
  return result?.accessToken ?? null;
}

export interface AuthorizedFetchOptions {
  minValiditySeconds?: number;
  retryUnauthorized?: boolean;
  restartRealtimeOnRefresh?: boolean;
}

function withBearer(init: RequestInit, token: string): RequestInit {
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${token}`);
  return { ...init, headers };
}

/** A plain request with the bearer rule, for the few calls outside the shared client. */
export async function authorizedFetch(
  url: string,
  init: RequestInit = {},
  options: AuthorizedFetchOptions = {},
): Promise<Response | null> {
  const { minValiditySeconds = 60, retryUnauthorized = true, restartRealtimeOnRefresh = true } = options;
  const token = await getValidAccessToken({ minValiditySeconds });
  if (token === null) return null;
  const first = await fetch(url, withBearer(init, token));
  if (first.status !== 401 || !retryUnauthorized) return first;
  const fresh = await tokenAfterUnauthorized(token, restartRealtimeOnRefresh);
  if (fresh === null) return first;
  return fetch(url, withBearer(init, fresh));
}

/**
 * The token to retry with after the service refused `sent` with a 401. When
 * the stored token is no longer the one sent, another request has refreshed
 * meanwhile and its token is used: the many requests in flight when a token
 * expires make one refresh between them, not one each.
 */
export async function tokenAfterUnauthorized(sent: string, restartRealtime: boolean): Promise<string | null> {
  const stored = await getStoredToken("accessToken");
  if (stored !== null && stored !== sent) return stored;
  return getValidAccessToken({ forceRefresh: true, minValiditySeconds: 0, restartRealtime });
}

let forcedLogout: Promise<never> | null = null;

/**
 * Ends the session after a failed refresh; never resolves so no caller continues
 * on stale state. Every request that failed with the session joins the one
 * sign-out, so the page reloads once; the reload then clears this state.
 */
export function forceLogout(): Promise<never> {
  forcedLogout ??= (async () => {
    await stopSignalR().catch(() => undefined);
    await clearStoredSession();
    page.reload();
    return new Promise<never>(() => undefined);
  })();
  return forcedLogout;
}

/** Test hook: a test process outlives the reload that would end a forced sign-out. */
export function resetForcedLogoutForTests(): void {
  forcedLogout = null;
}

/** The account was banned across the platform: same end as a forced logout. */
export async function endBannedSession(): Promise<void> {
  await stopSignalR().catch(() => undefined);
  await clearStoredSession();
  page.reload();
}

export function isPlatformBanMessage(status: number, message: unknown): boolean {
  return (
    status === 403 &&
    typeof message === "string" &&
    (message.includes("platform genelinde") || message.includes("platform-wide"))
  );
}
