import { hostBridge, saveAttachment } from "../../../core/host";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";

/**
 * Saves a file: inside the desktop host through its save dialog ("File
 * saved", or nothing when the user cancelled), in a browser as a download.
 * A failure shows the error's own text when it has one.
 */
export async function saveFileFrom(resolveUrl: () => Promise<string>, fileName: string): Promise<void> {
  try {
    const url = await resolveUrl();
    const inHost = Boolean(hostBridge());
    const result = await saveAttachment(url, fileName);
    if (result.status === "cancelled") return;
    toast.success(inHost ? t("chat.fileSaved") : t("chat.downloadStarted"));
  } catch (error) {
    const own = error instanceof Error && error.message.trim() !== "" ? error.message : null;
    toast.error(own ?? t("chat.fileSaveFailed"));
  }
}
