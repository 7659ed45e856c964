/**
 * The one place that knows where the two session tokens live. Today it is the
 * web view's persistent storage; the desktop host's credential store takes
 * over by replacing only this module, so everything here is asynchronous.
 */
export type TokenKey = "accessToken" | "refreshToken";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export async function readToken(key: TokenKey): Promise<string | null> {
  return storage()?.getItem(key) ?? null;
}

export async function writeTokens(accessToken: string, refreshToken: string): Promise<void> {
  const s = storage();
  s?.setItem("accessToken", accessToken);
  s?.setItem("refreshToken", refreshToken);
}

export async function clearTokens(): Promise<void> {
  const s = storage();
  s?.removeItem("accessToken");
  s?.removeItem("refreshToken");
}
