/**
 * Launch addresses and desktop deep links: which handoff code or invite code
 * they carry. Parsing is pure; acting on the result lives in linkActions.
 */

export interface LinkResult {
  code: string | null;
  invite: string | null;
}

const EMPTY: LinkResult = { code: null, invite: null };

function present(value: string | null | undefined): string | null {
  const trimmed = (value ?? "").trim();
  return trimmed === "" ? null : trimmed;
}

// Read by hand rather than with URL: the host's web engine predates host parsing for
// non-special schemes and reads "vesmoro://invite/x" as an empty host and a path "//invite/x".
const DEEP_LINK = /^vesmoro:\/\/([^/?#]*)([^?#]*)(\?[^#]*)?/i;

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/** A `vesmoro:` URL: `auth?code=…&invite=…` or `invite/CODE`; anything else gives nothing. */
export function parseDeepLink(raw: string): LinkResult {
  const match = DEEP_LINK.exec(raw.trim());
  if (!match) return EMPTY;
  const [, host = "", path = "", query = ""] = match;
  if (host.toLowerCase() === "auth") {
    const params = new URLSearchParams(query);
    return { code: present(params.get("code")), invite: present(params.get("invite")) };
  }
  if (host.toLowerCase() === "invite") return { code: null, invite: present(decoded(path.replace(/^\/+/, ""))) };
  return EMPTY;
}

/** The first URL of a batch that yields something. */
export function firstUsableLink(urls: readonly string[]): LinkResult | null {
  for (const url of urls) {
    const result = parseDeepLink(url);
    if (result.code !== null || result.invite !== null) return result;
  }
  return null;
}

/**
 * Reads `code` and `invite` from the page's own address and removes them
 * (history replaced, no navigation), so a reload does not replay them.
 */
export function takeLaunchParams(location: Location = window.location, history: History = window.history): LinkResult {
  const url = new URL(location.href);
  const result = { code: present(url.searchParams.get("code")), invite: present(url.searchParams.get("invite")) };
  if (!url.searchParams.has("code") && !url.searchParams.has("invite")) return result;
  url.searchParams.delete("code");
  url.searchParams.delete("invite");
  history.replaceState(history.state, "", `${url.pathname}${url.search}${url.hash}`);
  return result;
}
