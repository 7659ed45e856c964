import { useEffect } from "react";
import { setNotificationOpenTarget } from "../../../core/notifications/desktopNotifications";
import { startTraySync } from "../../../core/presence/traySync";
import { useAuthStore } from "../../../core/session/authStore";
import { onSessionNotKept } from "../../../core/session/tokenStorage";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";
import { leaveActiveVoiceSession, toggleDeafen, toggleMicrophoneMute } from "../../voice/voiceOps";
import { LoginScreen } from "../../login/LoginScreen/LoginScreen";
import { useWorkspaceLoading, WorkspacePage } from "../../workspace/WorkspacePage/WorkspacePage";
import { ConnectionBanner } from "../ConnectionBanner/ConnectionBanner";
import { ExternalLinkDialog } from "../ExternalLink/ExternalLinkDialog";
import { takePendingInvite } from "../links/linkActions";
import { StartupUpdateScreen } from "../StartupUpdate/StartupUpdateScreen";
import { useStartupUpdate } from "../StartupUpdate/useStartupUpdate";
import { TitleBar } from "../TitleBar/TitleBar";
import { ToastStack } from "../Toasts/ToastStack";
import { useAppearance } from "../useAppearance";
import { startPushToTalk } from "../../../core/voiceLink/pushToTalk";
import { openDesktopNotificationTarget } from "../../workspace/notificationTargets";
import { startTrayVoiceRemote } from "./trayVoiceRemote";
import { useShellLinks } from "./useShellLinks";
import "../shell.css";

/** The window's frame: title bar, banner, stage and the layers that float above. */
export function App() {
  useAppearance();
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  const update = useStartupUpdate();
  // The hub is not started until the workspace has its data; "Connection lost" would be noise then.
  const loading = useWorkspaceLoading((s) => s.loading);

  useEffect(() => {
    void useAuthStore.getState().initFromStorage();
    const stopTraySync = startTraySync();
    const stopVoiceRemote = startTrayVoiceRemote({
      toggleMute: toggleMicrophoneMute,
      toggleDeafen,
      leave: () => leaveActiveVoiceSession(),
    });
    // The keyring would not keep the session: it works until the app closes, and the user should know.
    const stopNotKept = onSessionNotKept(() => toast.info(t("app.desktop.sessionNotKept")));
    return () => {
      stopTraySync();
      stopVoiceRemote();
      stopNotKept();
    };
  }, []);
  useShellLinks();
  useEffect(() => {
    if (!signedIn) return;
    void takePendingInvite();
    // Both live only while someone is signed in: sign-out unregisters the shortcut and drops the click target.
    const stopPushToTalk = startPushToTalk();
    const clearOpenTarget = setNotificationOpenTarget((ids) => void openDesktopNotificationTarget(ids));
    return () => {
      stopPushToTalk();
      clearOpenTarget();
    };
  }, [signedIn]);

  const gate = update.state.phase !== "idle";
  return (
    <div className="app-shell">
      <TitleBar />
      {signedIn && !gate && !loading && <ConnectionBanner />}
      {gate ? (
        <main className="login-stage">
          <StartupUpdateScreen state={update.state} onRetry={update.retry} onSkip={update.skip} />
        </main>
      ) : signedIn ? (
        <main className="app-stage">
          <WorkspacePage />
        </main>
      ) : (
        <main className="login-stage">
          <LoginScreen />
        </main>
      )}
      <ExternalLinkDialog />
      <ToastStack />
    </div>
  );
}
