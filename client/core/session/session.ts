import { REST_BASE } from "../config/endpoints";
import { readUser } from "../records/read";
import type { SignInResult } from "../records/types";
import { beginSession, endStoredSession, useAuthStore, writeStoredUser } from "./authStore";
import type { TokenSource } from "../api/http";
import { expiresWithin } from "./jwt";
import { page } from "./page";
import { beginSignOut, heldToken, holdTokens, isSigningOut, sessionGeneration } from "./tokens";

export { readStoredUser, writeStoredUser } from "./authStore";

/** A token of the session as this run holds it; blank counts as absent. */
export function getStoredToken(key: "accessToken" | "refreshToken"): Promise<string | null> {
  return heldToken(key);
}

/** Signs in with the service's answer to a login, a registration or a handoff. */
export async function storeSession(result: SignInResult): Promise<void> {
  await beginSession(readUser(result.user), result.accessToken, result.refreshToken);
}

export async function clearStoredSession(): Promise<void> {
  await endStoredSession();
}

type RefreshListener = (refresh: { restartRealtime: boolean }) => void;
type EndingListener = () => Promise<void> | void;
const refreshListeners = new Set<RefreshListener>();
const endingListeners = new Set<EndingListener>();

/**
 * Told after each successful refresh, once the refresh has settled: whatever
 * it does (restarting the hub) may itself ask for a token without waiting on
 * the refresh that told it.
 */
export function onSessionRefreshed(listener: RefreshListener): () => void {
  refreshListeners.add(listener);
  return () => refreshListeners.delete(listener);
}

/** Told before a forced sign-out or a platform ban ends the session. */
export function onSessionEnding(listener: EndingListener): () => void {
  endingListeners.add(listener);
  return () => endingListeners.delete(listener);
}

function tell(listener: RefreshListener, refresh: { restartRealtime: boolean }): void {
  try {
    listener(refresh);
  } catch (error) {
    console.warn("[session] refresh listener failed", error);
  }
}

async function announceEnding(): Promise<void> {
  for (const listener of [...endingListeners]) await Promise.resolve().then(listener).catch(() => undefined);
}

let runningRefresh: Promise<SignInResult | null> | null = null;
let restartAsked = false;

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

async function exchangeRefreshToken(): Promise<SignInResult | null> {
  const generation = sessionGeneration();
  if (isSigningOut()) return null;
  const token = await heldToken("refreshToken");
  if (token === null) return null;
  const result = await postRefresh(token);
  // A sign-out (or another sign-in) while the answer was on its way has the
  // last word: this answer belongs to a session that is over.
  if (result === null || sessionGeneration() !== generation) return null;
  void holdTokens(result.accessToken, result.refreshToken, "refresh");
  writeStoredUser(result.user);
  useAuthStore.setState({ user: result.user, isAuthenticated: true });
  return result;
}

/**
 * Exchanges the refresh token for a new pair. Any number of concurrent callers
 * share one request; the refresh listeners hear of it once afterwards, asked
 * to restart the hub if any caller asked. The refresh token is read inside
 * the shared request: a caller that read it just before another refresh
 * rotated it would otherwise send the spent token, which the service answers
 * by revoking the whole session.
 */
export function refreshSession(options: { restartRealtime?: boolean } = {}): Promise<SignInResult | null> {
  if (options.restartRealtime) restartAsked = true;
  if (runningRefresh !== null) return runningRefresh;
  const running = exchangeRefreshToken()
    .catch(() => null)
    .then((result) => {
      runningRefresh = null;
      const restartRealtime = restartAsked;
      restartAsked = false;
      if (result !== null) for (const listener of [...refreshListeners]) tell(listener, { restartRealtime });
      return result;
    });
  runningRefresh = running;
  return running;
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
    beginSignOut();
    await announceEnding();
    await clearStoredSession();
    page.reload();
    return new Promise<never>(() => undefined);
  })();
  return forcedLogout;
}

/**
 * A request's token `sent` was refused and no new one could be had. When the
 * session is still the one that sent it, it is over; when the user signed out
 * or in meanwhile, the refusal belongs to a session already gone and only the
 * request fails.
 */
export async function sessionRefused(sent: string): Promise<void> {
  if ((await heldToken("accessToken")) === sent) await forceLogout();
}

/** Test hook: a test process outlives the reload that would end a forced sign-out. */
export function resetForcedLogoutForTests(): void {
  forcedLogout = null;
}

/** The account was banned across the platform: same end as a forced logout. */
export async function endBannedSession(): Promise<void> {
  beginSignOut();
  await announceEnding();
  await clearStoredSession();
  page.reload();
}

/** The session as the shared REST client's token source. */
export const sessionTokenSource: TokenSource = {
  current: () => getValidAccessToken({ minValiditySeconds: 45 }),
  renewed: (sent) => tokenAfterUnauthorized(sent, true),
  refused: sessionRefused,
  banned: endBannedSession,
};
