import { create } from "zustand";
import { readUser } from "../records/read";
import type { User } from "../records/types";
import { beginSignOut, dropTokens, heldToken, holdTokens } from "./tokens";

const USER_KEY = "user";
const VOICE_RESUME_KEY = "vesmoro.voice.resume";

export interface AuthState {
  user: User | null;
  isAuthenticated: boolean;
  setAuth(user: User, accessToken: string, refreshToken: string): Promise<void>;
  updateUser(patch: Partial<User>): void;
  initFromStorage(): Promise<void>;
  /**
   * The user's sign-out. Until the app's core is installed it only ends the
   * session here; the installed one also stops the hub and empties the stores.
   */
  logout(): Promise<void>;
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

/** Signs in: a new session whose tokens any older refresh must not overwrite. */
export async function beginSession(user: User, accessToken: string, refreshToken: string): Promise<void> {
  const written = holdTokens(accessToken, refreshToken, "signIn");
  writeStoredUser(user);
  useAuthStore.setState({ user, isAuthenticated: true });
  await written;
}

/** Forgets the tokens, the stored user and the voice resume marker; the stores are the caller's. */
export async function endStoredSession(): Promise<void> {
  const cleared = dropTokens();
  try {
    localStorage.removeItem(USER_KEY);
    sessionStorage.removeItem(VOICE_RESUME_KEY);
  } catch {
    // storage unavailable
  }
  await cleared;
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  isAuthenticated: false,

  setAuth: beginSession,

  updateUser(patch) {
    const current = get().user;
    if (current === null) return;
    const changed = (Object.keys(patch) as (keyof User)[]).some((k) => patch[k] !== undefined && patch[k] !== current[k]);
    if (!changed) return;
    const defined = Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) as Partial<User>;
    const user = { ...current, ...defined };
    writeStoredUser(user);
    set({ user });
  },

  async initFromStorage() {
    const user = readStoredUser();
    const token = await heldToken("accessToken");
    // No request here: an expired token is refreshed by the first call that needs one.
    if (user !== null && token !== null) set({ user, isAuthenticated: true });
  },

  async logout() {
    beginSignOut();
    await endStoredSession();
    set({ user: null, isAuthenticated: false });
  },
}));
