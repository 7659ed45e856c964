import { useState } from "react";
import { mayMove, shownName } from "../../../core/admin/hierarchy";
import { moveMember } from "../../../core/admin/memberActions";
import type { Server, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { isMemberLocallyMuted, useSettingsStore } from "../../../core/settings/settingsStore";
import { channelOccupants, useVoiceStore, type LiveParticipant } from "../../../core/voiceLink/voiceStore";
import { useT } from "../../i18n";
import { useMemberOverlays } from "../../members/memberOverlays";
import { useVoiceMemberDrag, type VoiceMemberDrag } from "./useVoiceMemberDrag";

const NO_MEMBERS: readonly ServerMember[] = [];

/** The occupant count badge of a voice channel row, hidden at 0. */
export function OccupantCount({ channelId }: { channelId: string }) {
  const count = useVoiceStore((s) => channelOccupants(s, channelId).length);
  return count > 0 ? <span className="channel-badge is-count">{count}</span> : null;
}

function Avatar({ url, name }: { url: string | null; name: string }) {
  if (url) return <img className="voice-mini-avatar" src={url} alt="" />;
  return (
    <span className="voice-mini-avatar" aria-hidden="true">
      {name.trim().charAt(0).toUpperCase() || "?"}
    </span>
  );
}

interface RowProps {
  serverId: string;
  channelId: string;
  person: LiveParticipant;
  member: ServerMember | undefined;
  own: boolean;
  draggable: boolean;
  pending: boolean;
  dragging: boolean;
  onPress(e: React.PointerEvent): void;
}

function OccupantRow({ serverId, channelId, person, member, own, draggable, pending, dragging, onPress }: RowProps) {
  const t = useT();
  const me = useAuthStore((s) => s.user);
  const deafened = useVoiceStore((s) => s.isDeafened);
  const watching = useVoiceStore((s) => s.activeScreenShareUserId === person.userId);
  const locallyMuted = useSettingsStore((s) => isMemberLocallyMuted(s, serverId, person.userId));
  const self = person.userId === me?.id;
  const name = member ? shownName(member) : person.displayName;
  const avatar = person.avatarUrl ?? member?.avatarUrl ?? (self ? (me?.avatarUrl ?? null) : null);
  const speaking = own && person.isSpeaking && !person.isMuted && !locallyMuted;
  const classes = ["voice-mini-user", speaking && "is-speaking", dragging && "is-dragging", pending && "is-pending", draggable && "is-draggable"];
  return (
    <li
      className={classes.filter(Boolean).join(" ")}
      data-user-id={person.userId}
      data-channel-id={channelId}
      title={draggable ? t("channelSidebar.voice.dragToMove") : undefined}
      onPointerDown={draggable ? onPress : undefined}
      onContextMenu={
        member
          ? (e) => {
              e.preventDefault();
              useMemberOverlays.getState().openMenu({ serverId, userId: person.userId, x: e.clientX, y: e.clientY, source: "member-list" });
            }
          : undefined
      }
    >
      <Avatar url={avatar} name={name} />
      <span className="voice-mini-name">{name}</span>
      {member?.isBot && <span className="voice-mini-bot">{t("common.botBadge")}</span>}
      {own && person.isScreenSharing && (
        <button
          type="button"
          className={`voice-mini-live${watching ? " is-active" : ""}`}
          title={t(watching ? "channelSidebar.voice.streamClose" : "channelSidebar.voice.streamOpen")}
          onClick={() => useVoiceStore.getState().setActiveScreenShare(watching ? null : person.userId)}
        >
          {t("channelSidebar.voice.liveBadge")}
        </button>
      )}
      {own && member?.isMuted && (
        <span className="voice-mini-state is-danger" title={t("channelSidebar.voice.serverMuted")} aria-label={t("channelSidebar.voice.serverMuted")}>
          ⊘
        </span>
      )}
      {own && !member?.isMuted && person.isMuted && (
        <span className="voice-mini-state" title={t("channelSidebar.voice.micOff")} aria-label={t("channelSidebar.voice.micOff")}>
          ⊘
        </span>
      )}
      {own && self && deafened && (
        <span className="voice-mini-state" title={t("channelSidebar.voice.selfDeafened")} aria-label={t("channelSidebar.voice.selfDeafened")}>
          ◌
        </span>
      )}
      {own && !self && locallyMuted && (
        <span className="voice-mini-state" title={t("channelSidebar.voice.localMutedTitle")} aria-label={t("channelSidebar.voice.localMutedTitle")}>
          ✕
        </span>
      )}
    </li>
  );
}

/**
 * Who is in a voice channel: the live session's list when the user is in it,
 * else the channel's snapshot. Members the user may move can be dragged onto
 * another voice channel row.
 */
export function VoiceOccupants({ server, channelId, drag, onPress, pendingUserId }: {
  server: Server;
  channelId: string;
  drag: VoiceMemberDrag | null;
  onPress(e: React.PointerEvent, member: ServerMember): void;
  pendingUserId: string | null;
}) {
  const occupants = useVoiceStore((s) => channelOccupants(s, channelId));
  const own = useVoiceStore((s) => s.activeScope === "channel" && s.activeChannelId === channelId);
  const members = useServerStore((s) => s.members[server.id] ?? NO_MEMBERS);
  const roles = useServerStore((s) => s.roles[server.id]);
  const meId = useAuthStore((s) => s.user?.id ?? null);
  if (occupants.length === 0) return null;
  const myEntry = members.find((m) => m.userId === meId) ?? null;
  const ctx = meId ? { server, userId: meId, me: myEntry, roles: roles ?? [] } : null;
  return (
    <ul className="voice-mini-users">
      {occupants.map((person) => {
        const member = members.find((m) => m.userId === person.userId);
        const draggable = !!ctx && !!member && !member.isBot && mayMove(ctx, member);
        return (
          <OccupantRow
            key={person.userId}
            serverId={server.id}
            channelId={channelId}
            person={person}
            member={member}
            own={own}
            draggable={draggable}
            pending={pendingUserId === person.userId}
            dragging={drag?.item.userId === person.userId}
            onPress={(e) => member && onPress(e, member)}
          />
        );
      })}
    </ul>
  );
}

/** The drag of occupants for one sidebar, with the row that waits for the service meanwhile. */
export function useOccupantMoves(serverId: string) {
  const [pendingUserId, setPending] = useState<string | null>(null);
  const { drag, press } = useVoiceMemberDrag((member, to) => {
    setPending(member.userId);
    void moveMember(serverId, member.userId, member.fromChannelId, to).finally(() => setPending(null));
  });
  const pressOccupant = (e: React.PointerEvent, member: ServerMember, fromChannelId: string) =>
    press(e, { userId: member.userId, name: shownName(member), fromChannelId });
  return { drag, pendingUserId, pressOccupant };
}
