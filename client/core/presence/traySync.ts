import { onTrayAction, syncTrayMenuState } from "../host/commands";
import { useAuthStore } from "../session/authStore";
import { isPresence, usePresenceStore } from "./presenceStore";
import { applyPresenceChoice } from "./presence";

/**
 * Keeps the tray menu in step with the sign-in flag and the presence choice,
 * and applies the choices made in the tray. Returns the stop function.
 */
export function startTraySync(): () => void {
  let last = "";
  const push = () => {
    const isAuthenticated = useAuthStore.getState().isAuthenticated;
    const preference = usePresenceStore.getState().preference;
    const key = `${isAuthenticated}:${preference}`;
    if (key === last) return;
    last = key;
    void syncTrayMenuState(isAuthenticated, preference);
  };
  push();
  const offAuth = useAuthStore.subscribe(push);
  const offPresence = usePresenceStore.subscribe(push);
  let offTray: (() => void) | null = null;
  let stopped = false;
  void onTrayAction((payload) => {
    if (payload.kind === "logout") void useAuthStore.getState().logout();
    else if (payload.kind === "setPresence" && isPresence(payload.presence)) void applyPresenceChoice(payload.presence);
  })
    .then((off) => {
      if (stopped) off();
      else offTray = off;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    offAuth();
    offPresence();
    offTray?.();
  };
}
