import { REST_BASE } from "../config/endpoints";
import { isObject } from "../records/read";

/**
 * A failed call. `status` is null when no answer came at all (network
 * failure); `body` is the parsed answer body when there was one.
 */
export class ApiError extends Error {
  constructor(
    readonly status: number | null,
    readonly body: unknown,
    message: string,
  ) {
    super(message);
    this.name = "ApiError";
  }

  get code(): string | null {
    return isObject(this.body) && typeof this.body.code === "string" ? this.body.code : null;
  }
}

export type QueryValue = string | number | boolean | null | undefined;

export interface RequestOptions {
  params?: Record<string, QueryValue>;
  body?: unknown;
  headers?: Record<string, string>;
}

/** Query parameters without a value are left out, so a first page has no `before`. */
export function buildUrl(path: string, params?: Record<string, QueryValue>): string {
  const query = new URLSearchParams();
  for (const [k, v] of Object.entries(params ?? {})) if (v !== undefined && v !== null) query.append(k, String(v));
  const qs = query.toString();
  return `${REST_BASE}${path}${qs ? `?${qs}` : ""}`;
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text().catch(() => "");
  if (text.trim() === "") return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

async function send(method: string, url: string, options: RequestOptions, token: string | null): Promise<Response> {
  const headers: Record<string, string> = { "Content-Type": "application/json", ...options.headers };
  if (token !== null) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method, headers };
  if (options.body !== undefined) init.body = JSON.stringify(options.body);
  try {
    return await fetch(url, init);
  } catch (error) {
    throw new ApiError(null, null, error instanceof Error ? error.message : "network failure");
  }
}

/**
 * Where the client's bearer tokens come from. The session gives the client
 * its source when the app starts; until then requests go without one.
 */
export interface TokenSource {
  /** The token to send, or null to send none. */
  current(): Promise<string | null>;
  /** A token to retry with after the service refused `sent`, or null when there is none. */
  renewed(sent: string): Promise<string | null>;
  /** No token could replace the refused `sent`: ends the session when it is still the one that sent it. */
  refused(sent: string): Promise<void>;
  /** The answer said the account is banned across the platform. */
  banned(): Promise<void>;
}

const anonymous: TokenSource = {
  current: async () => null,
  renewed: async () => null,
  refused: async () => undefined,
  banned: async () => undefined,
};

let tokens: TokenSource = anonymous;

export function setTokenSource(source: TokenSource | null): void {
  tokens = source ?? anonymous;
}

async function orNull(token: Promise<string | null>): Promise<string | null> {
  try {
    return await token;
  } catch {
    return null;
  }
}

/** Platform bans come as a 403 whose message says so, in either language of the service. */
export function isPlatformBanMessage(status: number, message: unknown): boolean {
  return (
    status === 403 &&
    typeof message === "string" &&
    (message.includes("platform genelinde") || message.includes("platform-wide"))
  );
}

/** One call of the shared REST client: bearer rule, one retry after a 401, platform-ban rule. */
export async function request<T>(method: string, path: string, options: RequestOptions = {}): Promise<T> {
  const url = buildUrl(path, options.params);
  const token = await orNull(tokens.current());
  let response = await send(method, url, options, token);
  // Without a session there is nothing to refresh or end: a 401 then is the
  // answer itself (for example a wrong password) and goes to the caller.
  if (response.status === 401 && token !== null && !url.includes("/auth/refresh")) {
    const fresh = await orNull(tokens.renewed(token));
    if (fresh === null) await tokens.refused(token);
    else response = await send(method, url, options, fresh);
  }
  const body = await readBody(response);
  if (response.ok) return body as T;
  const message = isObject(body) ? body.message : undefined;
  if (isPlatformBanMessage(response.status, message)) await tokens.banned();
  throw new ApiError(response.status, body, `HTTP ${response.status} for ${method} ${path}`);
}

/** The shared REST client. Paths are relative to the REST base. */
export const api = {
  get: <T>(path: string, options?: RequestOptions) => request<T>("GET", path, options),
  post: <T>(path: string, body?: unknown, options?: RequestOptions) => request<T>("POST", path, { ...options, body }),
  put: <T>(path: string, body?: unknown, options?: RequestOptions) => request<T>("PUT", path, { ...options, body }),
  patch: <T>(path: string, body?: unknown, options?: RequestOptions) => request<T>("PATCH", path, { ...options, body }),
  delete: <T>(path: string, options?: RequestOptions) => request<T>("DELETE", path, options),
};

/** An id or code placed in a path; encoded so user-typed text cannot change the route. */
export function seg(value: string): string {
  return encodeURIComponent(value);
}
