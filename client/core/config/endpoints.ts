/**
 * Addresses of the chat service. They come from build-time settings and are
 * fixed for the life of the page: where the client's own content is served
 * from (the host's scheme, a dev server, the service itself) never changes them.
 */
const DEFAULT_ORIGIN = "http://127.0.0.1:5080";

function origin(value: string | undefined): string {
  const trimmed = (value ?? "").trim().replace(/\/+$/, "");
  return trimmed === "" ? DEFAULT_ORIGIN : trimmed;
}

export const API_ORIGIN = origin(import.meta.env.VITE_API_ORIGIN);
export const SITE_ORIGIN = origin(import.meta.env.VITE_SITE_ORIGIN ?? import.meta.env.VITE_API_ORIGIN);
export const REST_BASE = `${API_ORIGIN}/api`;
export const HUB_URL = `${API_ORIGIN}/hubs/chat`;

/**
 * Takes an invite code or a pasted invite link and returns the bare code:
 * the segment after "invite/" (any letter case) up to the next "/", "?" or "#",
 * else the trimmed input.
 */
export function normalizeInviteCode(input: string): string {
  const trimmed = input.trim();
  const match = /invite\/([^/?#]*)/i.exec(trimmed);
  return match ? (match[1] ?? "") : trimmed;
}

/** The shareable link for an invite, in the given interface language. */
export function inviteLink(code: string, locale: "en" | "tr"): string {
  return `${SITE_ORIGIN}/${locale}/invite/${normalizeInviteCode(code)}`;
}

/**
 * True when the page runs inside the Vesmoro desktop host: the host injects its
 * bridge object before any page script runs, so its presence is the test.
 */
export function isDesktopHost(): boolean {
  return typeof window !== "undefined" && window.__VESMORO_HOST__ !== undefined;
}
