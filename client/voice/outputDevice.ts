import type { Room } from "livekit-client";
import { useSettingsStore } from "../core/settings/settingsStore";
import { toast } from "../core/toast/toastStore";
import { t } from "../ui/i18n";

/**
 * Moves the whole room's playback to the chosen output. After connecting only
 * a chosen device is applied; a settings change to "none" goes back to the
 * system default. Failure keeps the session on the current device.
 */
export async function applyOutputDevice(room: Room, why: "apply" | "switch"): Promise<void> {
  const id = useSettingsStore.getState().outputDeviceId;
  if (why === "apply" && !id) return;
  try {
    if (!(await room.switchActiveDevice("audiooutput", id ?? "default"))) throw new Error("output device not switched");
  } catch (error) {
    console.warn(why === "apply" ? "[voice] output device apply failed" : "[voice] output device switch failed", error);
    toast.error(t("voice.service.outputDeviceFailed"));
  }
}
