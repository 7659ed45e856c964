import { bootstrapDesktopNotifications } from "../../core/notifications/desktopNotifications";
import { installVoiceSession } from "../../voice";
import { installWindowGuards } from "./guards";

/** What runs once before the first render. */
export function startClient(): void {
  installWindowGuards();
  installVoiceSession();
  void bootstrapDesktopNotifications().catch((error: unknown) => console.warn("[notifications] bootstrap failed", error));
}
