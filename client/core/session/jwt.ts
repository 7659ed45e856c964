/**
 * Reads the `exp` claim of an access token without verifying it: the service
 * is the judge of validity, we only want to refresh before it says no.
 */
export function tokenExpiry(token: string): number | null {
  const segment = token.split(".")[1];
  if (!segment) return null;
  try {
    let b64 = segment.replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4 !== 0) b64 += "=";
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    const exp = (claims as { exp?: unknown } | null)?.exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp : null;
  } catch {
    return null;
  }
}

/** Unknown expiry never counts as expiring; the service's 401 replaces such a token. */
export function expiresWithin(token: string, seconds: number, nowMs = Date.now()): boolean {
  const exp = tokenExpiry(token);
  return exp !== null && exp - nowMs / 1000 <= seconds;
}
