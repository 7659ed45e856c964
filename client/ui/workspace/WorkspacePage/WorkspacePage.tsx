import { useEffect } from "react";
import { create } from "zustand";
import { useNotificationStore } from "../../../core/notifications/notificationStore";
import { stopSignalR } from "../../../core/realtime/hub";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { ChannelSidebar } from "../../channels/ChannelSidebar/ChannelSidebar";
import { useT } from "../../i18n";
import { ServerRail } from "../../servers/ServerRail/ServerRail";
import { GlobalDialogs } from "../../shell/GlobalDialogs";
import { MemberList, MemberOverlays } from "../../members";
import { QuickSwitcher } from "../QuickSwitcher/QuickSwitcher";
import { ProfileCard } from "../../profile/ProfileCard";
import { ConversationInbox } from "../../conversations/ConversationInbox";
import { ConversationView } from "../../conversations/ConversationView";
import { FriendsPanel } from "../../friends/FriendsPanel";
import { ChannelContent, ChannelPlaceholder, EmptyWorkspace, MemberPlaceholder } from "./Columns";
import { useBackgroundRules } from "./useBackgroundRules";
import { loadWorkspace } from "./workspaceLoad";
import "./WorkspacePage.css";

interface LoadingState {
  loading: boolean;
  set(loading: boolean): void;
}

/** Whether the workspace is still gathering its first data (the banner waits for it). */
export const useWorkspaceLoading = create<LoadingState>()((set) => ({ loading: false, set: (loading) => set({ loading }) }));

function LoadingScreen() {
  const t = useT();
  return (
    <div className="loading-screen">
      <div className="loading-card">
        <p className="kicker">{t("app.page.loading.kicker")}</p>
        <h1>{t("app.page.loading.title")}</h1>
        <p>{t("app.page.loading.body")}</p>
        <p className="loading-status">
          <span className="loading-pulse decorative-motion" aria-hidden="true" />
          {t("app.page.loading.status")}
        </p>
      </div>
    </div>
  );
}

function Workspace() {
  const workspace = useWorkspaceStore((s) => s.activeWorkspace);
  const server = useServerStore((s) => s.servers.find((x) => x.id === s.activeServerId) ?? null);
  useBackgroundRules();
  const home = workspace === "friends";
  return (
    <div className="workspace-page">
      <div className="workspace-rail">
        <ServerRail />
      </div>
      <div className="workspace-side-column">
        {home ? <ConversationInbox /> : server ? <ChannelSidebar key={server.id} server={server} /> : <ChannelPlaceholder />}
        <ProfileCard />
      </div>
      <div className="workspace-center">{home ? <ConversationView /> : server ? <ChannelContent server={server} /> : <EmptyWorkspace />}</div>
      <div className="workspace-right">{home ? <FriendsPanel /> : server ? <MemberList key={server.id} server={server} /> : <MemberPlaceholder />}</div>
    </div>
  );
}

export function WorkspacePage() {
  const loading = useWorkspaceLoading((s) => s.loading);
  useEffect(() => {
    const flag = useWorkspaceLoading.getState();
    flag.set(true);
    let live = true;
    void loadWorkspace()
      .catch((error: unknown) => console.warn("[app] workspace load failed", error))
      .finally(() => live && useWorkspaceLoading.getState().set(false));
    return () => {
      live = false;
      useWorkspaceLoading.getState().set(false);
      useNotificationStore.getState().reset();
      void stopSignalR();
    };
  }, []);
  return (
    <>
      {loading ? <LoadingScreen /> : <Workspace />}
      <QuickSwitcher />
      <GlobalDialogs />
      <MemberOverlays />
    </>
  );
}
