import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement, type ReactNode } from "react";
import { shownName } from "../../../core/admin/hierarchy";
import { clearMemberTimeout, toggleMemberMute } from "../../../core/admin/memberActions";
import { useFriendsStore } from "../../../core/friends/friendsStore";
import type { Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { ContextMenu, MenuItem, MenuSeparator } from "../../shell/ContextMenu/ContextMenu";
import { t as translate, useT } from "../../i18n";
import { useMemberOverlays, type MenuRequest } from "../memberOverlays";
import { inviteTargets, isEmptyMenu, isTimedOut, menuModel, type ModerationItem, type SocialItem } from "../model/menuItems";
import { AUTHOR_MENU_GUESS, MENU_HEIGHT, MENU_WIDTH, menuPosition, submenuOpensLeft, type Size } from "../model/placement";
import { openDirectMessage, openOrCreateDirect, inviteToServer, setBlocked, type Person } from "../personActions";
import { InviteSubmenu, LocalAudio, RolesSubmenu } from "./Submenus";
import { useMemberTarget } from "./useMenuTarget";

const personOf = (m: ServerMember): Person => ({ userId: m.userId, username: m.username, displayName: shownName(m), avatarUrl: m.avatarUrl, status: m.status });

/** The open member menu, if any; it closes itself when it would be empty or its member is gone. */
export function MemberMenu() {
  const request = useMemberOverlays((s) => s.menu);
  if (!request) return null;
  return <OpenMenu key={`${request.serverId}:${request.userId}:${request.x}:${request.y}`} request={request} />;
}

function OpenMenu({ request }: { request: MenuRequest }) {
  const t = useT();
  const close = useMemberOverlays((s) => s.closeMenu);
  const target = useMemberTarget(request.serverId, request.userId);
  const servers = useServerStore((s) => s.servers);
  const memberLists = useServerStore((s) => s.members);
  const blocked = useFriendsStore((s) => s.blockedUsers.some((u) => u.userId === request.userId));
  const [sub, setSub] = useState<"roles" | "invite" | null>(null);
  const [busy, setBusy] = useState<"block" | "message" | null>(null);
  const author = request.source === "message-author";
  const [size, setSize] = useState<Size>(author ? AUTHOR_MENU_GUESS : { width: MENU_WIDTH, height: MENU_HEIGHT });
  const holder = useRef<HTMLDivElement>(null);

  const invites = useMemo(
    () => (target ? inviteTargets(servers, memberLists, target.ctx.userId, request.userId).filter((s) => s.id !== request.serverId) : []),
    [servers, memberLists, target?.ctx.userId, request.userId, request.serverId],
  );
  const model = target ? menuModel(target.ctx, target.member, invites.length) : null;
  const empty = !model || isEmptyMenu(model);
  useEffect(() => {
    if (empty) close();
  }, [empty, close]);
  // The author's menu is placed by a guess first, then by its drawn size.
  useLayoutEffect(() => {
    const el = holder.current?.closest<HTMLElement>(".member-menu");
    if (!author || !el) return;
    const r = el.getBoundingClientRect();
    if (r.width !== size.width || r.height !== size.height) setSize({ width: r.width, height: r.height });
  });
  if (!target || !model || empty) return null;
  const { member, ctx, server } = target;
  const name = shownName(member);
  const at = menuPosition(request.x, request.y, size, { width: window.innerWidth, height: window.innerHeight });
  const subLeft = submenuOpensLeft(at.x, window.innerWidth);
  const wording = author ? "author" : "workspace";

  const run = async (what: "block" | "message", job: () => Promise<unknown>) => {
    setBusy(what);
    await job();
    setBusy(null);
    close();
  };
  const social: Record<SocialItem, () => ReactElement> = {
    roles: () => (
      <SubmenuItem key="roles" label={t("moderation.menu.manageRoles")} open={sub === "roles"} onToggle={() => setSub(sub === "roles" ? null : "roles")} left={subLeft}>
        <RolesSubmenu ctx={ctx} member={member} />
      </SubmenuItem>
    ),
    invite: () => (
      <SubmenuItem key="invite" label={t("moderation.menu.inviteToServer")} open={sub === "invite"} onToggle={() => setSub(sub === "invite" ? null : "invite")} left={subLeft}>
        <InviteSubmenu
          servers={invites}
          onPick={(s: Server) => {
            close();
            void inviteToServer(s, personOf(member), wording);
          }}
        />
      </SubmenuItem>
    ),
    message: () => (
      <MenuItem
        key="message"
        disabled={busy !== null}
        onSelect={() => {
          if (!author) {
            openDirectMessage(personOf(member));
            close();
          } else void run("message", () => openOrCreateDirect(member.userId));
        }}
      >
        {t(busy === "message" ? "moderation.menu.messageOpening" : "moderation.menu.message")}
      </MenuItem>
    ),
    block: () => (
      <MenuItem key="block" disabled={busy !== null} onSelect={() => void run("block", () => setBlocked(member.userId, name, !blocked, wording))}>
        {t(busy === "block" ? (blocked ? "moderation.menu.unblocking" : "moderation.menu.blocking") : blocked ? "moderation.menu.unblock" : "moderation.menu.block")}
      </MenuItem>
    ),
  };
  const openDialog = (kind: "kick" | "timeout" | "ban") => useMemberOverlays.getState().openModeration({ kind, serverId: server.id, userId: member.userId });
  const moderation: Record<ModerationItem, () => ReactElement> = {
    timeout: () =>
      isTimedOut(member) ? (
        <MenuItem
          key="timeout"
          onSelect={() => {
            close();
            void clearMemberTimeout(server.id, member.userId).then((ok) => ok && toast.success(translate("moderation.toast.timeoutCleared", { name })));
          }}
        >
          {t("moderation.menu.timeoutClear")}
        </MenuItem>
      ) : (
        <MenuItem key="timeout" onSelect={() => openDialog("timeout")}>
          {t("moderation.menu.timeoutApply")}
        </MenuItem>
      ),
    serverMute: () => (
      <button
        key="serverMute"
        type="button"
        role="menuitemcheckbox"
        aria-checked={member.isMuted}
        className="context-menu-item member-menu-check"
        onClick={() => void toggleMemberMute(server.id, member.userId)}
      >
        <span>{t("moderation.menu.serverMute")}</span>
        <span className="member-menu-mark" aria-hidden="true">
          {member.isMuted ? "✓" : ""}
        </span>
      </button>
    ),
    ban: () => (
      <MenuItem key="ban" danger onSelect={() => openDialog("ban")}>
        {t("moderation.menu.ban")}
      </MenuItem>
    ),
    kick: () => (
      <MenuItem key="kick" danger onSelect={() => openDialog("kick")}>
        {t("moderation.menu.kick")}
      </MenuItem>
    ),
  };
  return (
    <ContextMenu at={at} onClose={close} className="member-menu member-context-menu" label={name}>
      <div ref={holder} className="member-menu-body" data-user-id={member.userId}>
        {model.social.map((item) => social[item]())}
        {model.social.length > 0 && (model.localAudio || model.moderation.length > 0) && <MenuSeparator />}
        {model.localAudio && <LocalAudio serverId={server.id} member={member} />}
        {model.localAudio && model.moderation.length > 0 && <MenuSeparator />}
        {model.moderation.map((item) => moderation[item]())}
      </div>
    </ContextMenu>
  );
}

function SubmenuItem({ label, open, onToggle, left, children }: { label: string; open: boolean; onToggle(): void; left: boolean; children: ReactNode }) {
  return (
    <div className="member-submenu-anchor">
      <button type="button" role="menuitem" aria-haspopup="menu" aria-expanded={open} className="context-menu-item member-menu-parent" onClick={onToggle}>
        <span>{label}</span>
        <span aria-hidden="true">›</span>
      </button>
      {open && (
        <div className={`member-submenu ${left ? "is-left" : "is-right"}`} role="menu" aria-label={label}>
          {children}
        </div>
      )}
    </div>
  );
}
