import { useCallback, useRef, useState, type RefObject } from "react";
import { serverPermission } from "../../../core/admin/permissions";
import type { Server } from "../../../core/records/types";
import { applyChannelLayout } from "../../../core/servers/channelLayout";
import { buildChannelTree } from "../../../core/servers/channelOrder";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useT } from "../../i18n";
import { clampMenu, ContextMenu, MenuItem, MenuSeparator, type MenuPosition } from "../../shell/ContextMenu/ContextMenu";
import { useDialogStore } from "../../shell/dialogs";
import { ServerGlyph } from "../../servers/serverLook";
import { CreateChannelDialog } from "../ChannelDialogs/CreateChannelDialog";
import { DeleteEntryDialog, EditEntryDialog, type Editable } from "../ChannelDialogs/EditChannelDialogs";
import { PermissionsDialog } from "../ChannelDialogs/PermissionsDialog";
import { EntityMenu } from "./ChannelMenus";
import { ChannelTree, type TreeMenuRequest } from "./ChannelTree";
import { moveInLayout, type DragItem, type DropTarget } from "./layoutMove";
import { useLayoutDrag, type DragView } from "./useLayoutDrag";
import type { VoiceMemberDrag } from "./useVoiceMemberDrag";
import { useOccupantMoves } from "./VoiceOccupants";
import "./ChannelSidebar.css";

type SidebarDialog =
  | { kind: "create"; entity: "channel" | "category"; target: DropTarget }
  | { kind: "edit"; entry: Editable }
  | { kind: "permissions"; entry: Editable }
  | { kind: "delete"; entry: Editable };

/** A label that follows the pointer 8 px right and below while something is dragged. */
function FloatingPreview({ x, y, className, children }: { x: number; y: number; className?: string; children: React.ReactNode }) {
  return (
    <div
      className={`channel-drag-preview${className ? ` ${className}` : ""}`}
      ref={(el) => {
        el?.style.setProperty("--drag-x", `${x + 8}px`);
        el?.style.setProperty("--drag-y", `${y + 8}px`);
      }}
    >
      {children}
    </div>
  );
}

function DragPreview({ drag }: { drag: DragView }) {
  const t = useT();
  const channel = useServerStore((s) => Object.values(s.channels).flat().find((c) => c?.id === drag.item.id));
  const [glyph, text] =
    drag.item.kind === "category"
      ? ["≡", t("channelSidebar.preview.moveCategory")]
      : channel?.type === "voice"
        ? ["◉", t("channelSidebar.preview.moveVoiceChannel")]
        : ["#", t("channelSidebar.preview.moveTextChannel")];
  return (
    <FloatingPreview x={drag.x} y={drag.y}>
      <span aria-hidden="true">{glyph}</span> {text}
    </FloatingPreview>
  );
}

function MemberDragPreview({ drag }: { drag: VoiceMemberDrag }) {
  const t = useT();
  return (
    <FloatingPreview x={drag.x} y={drag.y} className="is-member">
      <strong>{drag.item.name}</strong> {t("channelSidebar.preview.voiceDrop")}
    </FloatingPreview>
  );
}

interface HeaderProps {
  server: Server;
  trigger: RefObject<HTMLButtonElement | null>;
  onToggle(at: MenuPosition): void;
  onMenu(at: MenuPosition): void;
}

function ServerHeader({ server, trigger, onToggle, onMenu }: HeaderProps) {
  const t = useT();
  return (
    <header className={`channel-server-hero${server.backgroundUrl ? " has-background" : ""}`}>
      {server.backgroundUrl && <img className="channel-server-hero-image" src={server.backgroundUrl} alt={t("channelSidebar.backgroundAlt", { name: server.name })} />}
      <button
        type="button"
        ref={trigger}
        className="channel-server-trigger"
        aria-haspopup="menu"
        aria-label={`${server.name}, ${t("channelSidebar.serverMenuAria")}`}
        onClick={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          onToggle(clampMenu(box.left + 8, box.bottom + 4, 236, 260));
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          onMenu(clampMenu(e.clientX, e.clientY, 236, 260));
        }}
      >
        <ServerGlyph server={server} className="channel-server-glyph" />
        <span className="channel-server-name">{server.name}</span>
        <span className="channel-server-chevron" aria-hidden="true">
          ▾
        </span>
      </button>
    </header>
  );
}

export function ChannelSidebar({ server }: { server: Server }) {
  const t = useT();
  const serverId = server.id;
  const me = useAuthStore((s) => s.user?.id ?? null);
  const openGlobal = useDialogStore((s) => s.open);
  const can = (p: Parameters<typeof serverPermission>[2]) => serverPermission(server, me, p);
  const perms = { create: can("CreateChannels"), edit: can("EditChannels"), remove: can("DeleteChannels") };
  const isOwner = server.ownerId === me;
  const offersSettings = isOwner || can("ManageServerSettings") || can("ManageRoles") || can("ManageInvites");
  const [reordering, setReordering] = useState(false);
  const [serverMenu, setServerMenu] = useState<MenuPosition | null>(null);
  const serverTrigger = useRef<HTMLButtonElement>(null);
  const [treeMenu, setTreeMenu] = useState<TreeMenuRequest | null>(null);
  const [dialog, setDialog] = useState<SidebarDialog | null>(null);
  const closeDialog = useCallback(() => setDialog(null), []);

  const drop = (item: DragItem, target: DropTarget) => {
    const s = useServerStore.getState();
    const layout = moveInLayout(s.categories[serverId] ?? [], s.channels[serverId] ?? [], item, target);
    if (layout === null) return;
    setReordering(true);
    void applyChannelLayout(serverId, layout.categories, layout.channels).finally(() => setReordering(false));
  };
  const { drag, pressRow, swallowClick } = useLayoutDrag(can("ManageChannelOrder") && !reordering, drop);
  const moves = useOccupantMoves(serverId);

  const topLength = () => {
    const s = useServerStore.getState();
    return buildChannelTree(s.categories[serverId] ?? [], s.channels[serverId] ?? []).length;
  };
  const createAtEnd = (entity: "channel" | "category") => setDialog({ kind: "create", entity, target: { kind: "top", index: topLength() } });
  const channelCountIn = (categoryId: string) =>
    (useServerStore.getState().channels[serverId] ?? []).filter((c) => c.categoryId === categoryId).length;

  const onTreeMenu = (request: TreeMenuRequest) => {
    if (request.kind === "insert" && !perms.create) return;
    if (request.kind === "category" && !(perms.create || perms.edit || perms.remove)) return;
    if (request.kind === "channel" && !(perms.edit || perms.remove)) return;
    const [w, h] = request.kind === "insert" ? [220, 72] : [196, 96];
    setTreeMenu({ ...request, ...clampMenu(request.x, request.y, w, h) });
  };

  const closeServerMenu = (fn: () => void) => () => {
    setServerMenu(null);
    fn();
  };

  return (
    <aside className="channel-panel">
      <ServerHeader
        server={server}
        trigger={serverTrigger}
        onToggle={(at) => setServerMenu((open) => (open ? null : at))}
        onMenu={setServerMenu}
      />
      <div className="channel-toolbar">
        <span className="channel-toolbar-title">{t("channelSidebar.toolbar.channels")}</span>
        {perms.create && (
          <span className="channel-toolbar-actions">
            <button type="button" className="icon-button" title={t("channelSidebar.toolbar.addChannel")} aria-label={t("channelSidebar.toolbar.addChannel")} onClick={() => createAtEnd("channel")}>
              #
            </button>
            <button type="button" className="icon-button" title={t("channelSidebar.toolbar.addCategory")} aria-label={t("channelSidebar.toolbar.addCategory")} onClick={() => createAtEnd("category")}>
              ≡
            </button>
          </span>
        )}
      </div>
      <div
        className={`channel-tree${reordering ? " is-reordering" : ""}`}
        onContextMenu={(e) => {
          e.preventDefault();
          onTreeMenu({ kind: "insert", target: { kind: "top", index: topLength() }, x: e.clientX, y: e.clientY });
        }}
      >
        <ChannelTree
          server={server}
          occupants={{ drag: moves.drag, pendingUserId: moves.pendingUserId, press: moves.pressOccupant }}
          canDrag={can("ManageChannelOrder")} drag={drag} pressRow={pressRow} swallowClick={swallowClick} onMenu={onTreeMenu} />
      </div>
      {drag && <DragPreview drag={drag} />}
      {moves.drag && <MemberDragPreview drag={moves.drag} />}

      {serverMenu && (
        <ContextMenu at={serverMenu} onClose={() => setServerMenu(null)} label={server.name} className="server-menu" anchor={serverTrigger}>
          {offersSettings && (
            <MenuItem onSelect={closeServerMenu(() => openGlobal({ kind: "serverSettings", serverId }))}>{t("channelSidebar.serverMenu.settings")}</MenuItem>
          )}
          {can("CreateInvites") && (
            <MenuItem onSelect={closeServerMenu(() => openGlobal({ kind: "invite", serverId }))}>{t("channelSidebar.serverMenu.invite")}</MenuItem>
          )}
          {perms.create && (
            <>
              {(offersSettings || can("CreateInvites")) && <MenuSeparator />}
              <MenuItem onSelect={closeServerMenu(() => createAtEnd("channel"))}>{t("channelSidebar.serverMenu.createChannel")}</MenuItem>
              <MenuItem onSelect={closeServerMenu(() => createAtEnd("category"))}>{t("channelSidebar.serverMenu.createCategory")}</MenuItem>
            </>
          )}
          {(perms.create || offersSettings || can("CreateInvites")) && <MenuSeparator />}
          <MenuItem danger onSelect={closeServerMenu(() => openGlobal({ kind: "serverManage", serverId, mode: isOwner ? "delete" : "leave", from: "sidebar" }))}>
            {t(isOwner ? "channelSidebar.serverMenu.deleteServer" : "channelSidebar.serverMenu.leaveServer")}
          </MenuItem>
        </ContextMenu>
      )}
      {treeMenu && treeMenu.kind !== "insert" && (
        <EntityMenu
          entry={treeMenu.kind === "channel" ? { kind: "channel", channel: treeMenu.channel } : { kind: "category", category: treeMenu.category }}
          at={treeMenu}
          perms={perms}
          onClose={() => setTreeMenu(null)}
          onCreateIn={(target) => setDialog({ kind: "create", entity: "channel", target })}
          onEdit={(entry) => setDialog({ kind: "edit", entry })}
          onPermissions={(entry) => setDialog({ kind: "permissions", entry })}
          onDelete={(entry) => setDialog({ kind: "delete", entry })}
          channelCountIn={channelCountIn}
        />
      )}
      {treeMenu && treeMenu.kind === "insert" && (
        <ContextMenu at={treeMenu} onClose={() => setTreeMenu(null)}>
          <MenuItem
            onSelect={() => {
              setTreeMenu(null);
              setDialog({ kind: "create", entity: "channel", target: treeMenu.target });
            }}
          >
            {t("channelSidebar.serverMenu.createChannel")}
          </MenuItem>
        </ContextMenu>
      )}
      {dialog?.kind === "create" && <CreateChannelDialog serverId={serverId} kind={dialog.entity} target={dialog.target} onClose={() => setDialog(null)} />}
      {dialog?.kind === "edit" && <EditEntryDialog serverId={serverId} entry={dialog.entry} onClose={() => setDialog(null)} />}
      {dialog?.kind === "permissions" && <PermissionsDialog serverId={serverId} entry={dialog.entry} onClose={closeDialog} />}
      {dialog?.kind === "delete" && <DeleteEntryDialog serverId={serverId} entry={dialog.entry} onClose={() => setDialog(null)} />}
    </aside>
  );
}
