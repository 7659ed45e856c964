import { useEffect } from "react";
import { isDesktopHost } from "../../../core/config/endpoints";
import { currentDeepLinks, onDeepLink } from "../../../core/host";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";
import { handleLink } from "../links/linkActions";
import { firstUsableLink, takeLaunchParams } from "../links/links";

/** Launch address on mount, then (desktop only) deep links now and later. */
export function useShellLinks(): void {
  useEffect(() => {
    const launch = takeLaunchParams();
    if (launch.code !== null || launch.invite !== null) void handleLink(launch);
    if (!isDesktopHost()) return;
    let live = true;
    let off: (() => void) | null = null;
    const onBatch = (urls: readonly string[]) => {
      const result = firstUsableLink(urls);
      if (result !== null) void handleLink(result);
    };
    void (async () => {
      try {
        const unlisten = await onDeepLink(onBatch);
        if (!live) {
          unlisten();
          return;
        }
        off = unlisten;
        onBatch(await currentDeepLinks());
      } catch (error) {
        console.warn("[app] deep link bootstrap failed", error);
        toast.error(t("app.updater.deepLinkFailed"));
      }
    })();
    return () => {
      live = false;
      off?.();
    };
  }, []);
}
