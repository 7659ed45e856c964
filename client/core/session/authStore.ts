import { create } from "zustand";
import type { User } from "../records/types";
import { getStoredToken, readStoredUser, writeStoredUser } from "./session";
import { writeTokens } from "./tokenStorage";
import { logout } from "./logout";

export interface AuthState {
  user: User | null;
  isAuthenticated: boolean;
  setAuth(user: User, accessToken: string, refreshToken: string): Promise<void>;
  updateUser(patch: Partial<User>): void;
  initFromStorage(): Promise<void>;
  logout(): Promise<void>;
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  isAuthenticated: false,

  async setAuth(user, accessToken, refreshToken) {
    try {
      await writeTokens(accessToken, refreshToken);
    } catch {
      // the credential store refused; this run stays signed in from memory
    }
    writeStoredUser(user);
    set({ user, isAuthenticated: true });
  },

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
    const token = await getStoredToken("accessToken");
    // No request here: an expired token is refreshed by the first call that needs one.
    if (user !== null && token !== null) set({ user, isAuthenticated: true });
  },

  logout,
}));
