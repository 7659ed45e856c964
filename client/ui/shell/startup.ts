import { installCore } from "../../core/app/install";
import { bootstrapDesktopNotifications } from "../../core/notifications/desktopNotifications";
import { installVoiceSession } from "../../voice";
import { installRoomSounds } from "../../voice/sounds/roomSounds";
import { installWindowGuards } from "./guards";

/** What runs once before the first render. */
export function startClient(): void {
  installCore();
  installWindowGuards();
  installVoiceSession();
  installRoomSounds();
  void bootstrapDesktopNotifications().catch((error: unknown) => console.warn("[notifications] bootstrap failed", error));
}
