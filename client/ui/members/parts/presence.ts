import { shownStatus } from "../../../core/presence/presence";
import { usePresenceStore } from "../../../core/presence/presenceStore";
import { useRealtimeStore } from "../../../core/realtime/realtimeStore";
import type { Presence } from "../../../core/records/types";
import { useAuthStore } from "../../../core/session/authStore";

/** A person's presence as shown; for the user it is what others see of them, not the service's last word. */
export function useShownPresence(userId: string, reported: Presence): Presence {
  const self = useAuthStore((s) => s.user?.id === userId);
  const hub = useRealtimeStore((s) => s.status);
  const preference = usePresenceStore((s) => s.preference);
  return self ? shownStatus(preference, hub) : reported;
}
