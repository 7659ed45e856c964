import { useState } from "react";
import { useNotificationStore } from "../../../core/notifications/notificationStore";
import { totalChannelUnread, unreadBadge, useReadStateStore } from "../../../core/readState/readStateStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { useT } from "../../i18n";
import { clampMenu, ContextMenu, MenuItem, type MenuPosition } from "../../shell/ContextMenu/ContextMenu";
import { useDialogStore } from "../../shell/dialogs";
import { BrandMark } from "../../shell/TitleBar/BrandMark";
import { selectHome, selectServer } from "../../workspace/navigation";
import { NotificationLauncher } from "../../notifications/NotificationLauncher";
import type { Server } from "../../../core/records/types";
import { ServerGlyph } from "../serverLook";
import "./ServerRail.css";

/**
 * The rail offers settings to the owner and to holders of these two rights as
 * such; administrator alone does not count here.
 */
export function railOffersSettings(server: Server, userId: string | null): boolean {
  if (userId !== null && server.ownerId === userId) return true;
  const held = server.currentUserPermissions ?? [];
  return held.includes("ManageServerSettings") || held.includes("ManageRoles");
}

/** The unread count shown on the home button, so its accessible name can carry it too. */
function useHomeBadge(): string | null {
  const notifications = useNotificationStore((s) => s.unreadCount);
  const channels = useReadStateStore((s) => totalChannelUnread(s.counts));
  return unreadBadge(notifications + channels);
}

export function ServerRail() {
  const t = useT();
  const servers = useServerStore((s) => s.servers);
  const activeServerId = useServerStore((s) => s.activeServerId);
  const workspace = useWorkspaceStore((s) => s.activeWorkspace);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const homeBadge = useHomeBadge();
  const openDialog = useDialogStore((s) => s.open);
  const [menu, setMenu] = useState<{ serverId: string; at: MenuPosition } | null>(null);
  const menuServer = menu ? servers.find((s) => s.id === menu.serverId) : undefined;

  return (
    <nav className="server-dock-wrap" aria-label={t("serverSidebar.dockLabel")}>
      <button
        type="button"
        className={`server-dock-button is-home${workspace === "friends" ? " is-active" : ""}`}
        aria-label={homeBadge === null ? t("serverSidebar.homeAria") : `${t("serverSidebar.homeAria")}, ${homeBadge}`}
        title={t("serverSidebar.homeAria")}
        onClick={selectHome}
      >
        <BrandMark className="server-dock-home-mark" />
        {homeBadge !== null && <span className="server-dock-badge">{homeBadge}</span>}
      </button>
      <NotificationLauncher />
      <div className="server-dock-separator" role="separator" />
      <div className="server-dock-list">
        {servers.map((server) => {
          const active = workspace === "server" && server.id === activeServerId;
          return (
            <button
              key={server.id}
              type="button"
              className={`server-dock-button${active ? " is-active" : ""}${menu?.serverId === server.id ? " is-context-open" : ""}`}
              title={server.name}
              aria-label={server.name}
              aria-current={active ? "page" : undefined}
              onClick={() => void selectServer(server.id)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ serverId: server.id, at: clampMenu(e.clientX, e.clientY, 212, 96) });
              }}
            >
              <ServerGlyph server={server} className="server-dock-glyph" />
            </button>
          );
        })}
      </div>
      <button
        type="button"
        className="server-dock-button is-add"
        aria-label={t("serverSidebar.addServer")}
        title={t("serverSidebar.addServer")}
        onClick={() => openDialog({ kind: "createServer" })}
      >
        +
      </button>
      {menu && menuServer && (
        <ContextMenu at={menu.at} onClose={() => setMenu(null)} label={menuServer.name}>
          {railOffersSettings(menuServer, me) && (
            <MenuItem
              onSelect={() => {
                setMenu(null);
                void selectServer(menuServer.id);
                openDialog({ kind: "serverSettings", serverId: menuServer.id });
              }}
            >
              {t("serverSidebar.menu.settings")}
            </MenuItem>
          )}
          <MenuItem
            danger
            onSelect={() => {
              setMenu(null);
              const mode = menuServer.ownerId === me ? "delete" : "leave";
              openDialog({ kind: "serverManage", serverId: menuServer.id, mode, from: "rail" });
            }}
          >
            {t(menuServer.ownerId === me ? "serverSidebar.menu.delete" : "serverSidebar.menu.leave")}
          </MenuItem>
        </ContextMenu>
      )}
    </nav>
  );
}
