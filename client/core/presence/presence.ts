import { t } from "../../ui/i18n";
import { REST_BASE } from "../config/endpoints";
import { userApi } from "../api/socialApi";
import type { Presence } from "../records/types";
import { useRealtimeStore } from "../realtime/realtimeStore";
import { useServerStore } from "../servers/serverStore";
import { useAuthStore } from "../session/authStore";
import { authorizedFetch } from "../session/session";
import { toast } from "../toast/toastStore";
import { usePresenceStore } from "./presenceStore";

/** What others see of us: offline while the hub is down, else our choice. */
export function shownStatus(preference: Presence, hubStatus: string): Presence {
  return hubStatus === "disconnected" || hubStatus === "error" ? "offline" : preference;
}

/** Shows a status on the user's own member entries in every server. */
export function showOwnStatus(status: Presence | "preference"): void {
  const me = useAuthStore.getState().user?.id;
  if (!me) return;
  const value = status === "preference" ? usePresenceStore.getState().preference : status;
  useServerStore.getState().updateMemberStatus(me, value);
}

/** On every hub connect: tell the service our chosen status (failures ignored). */
export async function publishPresence(): Promise<void> {
  const preference = usePresenceStore.getState().preference;
  try {
    await authorizedFetch(`${REST_BASE}/users/me`, {
      method: "PATCH",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ status: preference }),
    });
  } catch {
    // the next connect publishes again
  }
  showOwnStatus(preference);
}

/** The user picked a status in the user panel or the tray. */
export async function applyPresenceChoice(value: Presence): Promise<void> {
  usePresenceStore.getState().setPreference(value);
  const auth = useAuthStore.getState();
  if (!auth.isAuthenticated) return;
  const effective = shownStatus(value, useRealtimeStore.getState().status);
  auth.updateUser({ status: effective });
  showOwnStatus(effective);
  try {
    await userApi.updateMe({ status: effective });
  } catch {
    toast.error(t("presence.error.updateFailed"));
  }
}
