import { bootstrapDesktopNotifications } from "../../core/notifications/desktopNotifications";
import { installVoiceStoreLink } from "../../core/voiceLink/storeLink";
import { installWindowGuards } from "./guards";

/** What runs once before the first render. */
export function startClient(): void {
  installWindowGuards();
  installVoiceStoreLink();
  void bootstrapDesktopNotifications().catch((error: unknown) => console.warn("[notifications] bootstrap failed", error));
}
