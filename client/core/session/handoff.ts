import { authApi } from "../api/authApi";
import { useAuthStore } from "./authStore";

/** Codes already exchanged in this run; a failed one is forgotten so it may be tried again. */
const exchanged = new Set<string>();

/**
 * Signs in with a one-time handoff code from a deep link or start URL. Each
 * code is exchanged at most once per run; false when it was skipped.
 */
export async function exchangeHandoffOnce(code: string): Promise<boolean> {
  const trimmed = code.trim();
  if (trimmed === "" || exchanged.has(trimmed)) return false;
  exchanged.add(trimmed);
  try {
    const result = await authApi.exchangeHandoff(trimmed);
    await useAuthStore.getState().setAuth(result.user, result.accessToken, result.refreshToken);
    return true;
  } catch (error) {
    exchanged.delete(trimmed);
    throw error;
  }
}
