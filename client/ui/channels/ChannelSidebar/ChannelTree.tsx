import { useMemo, useState } from "react";
import { buildChannelTree } from "../../../core/servers/channelOrder";
import { useNotificationStore } from "../../../core/notifications/notificationStore";
import { useReadStateStore } from "../../../core/readState/readStateStore";
import { useServerStore } from "../../../core/servers/serverStore";
import type { Channel, ChannelCategory, Server, ServerMember } from "../../../core/records/types";
import { useVoiceStore } from "../../../core/voiceLink/voiceStore";
import { useT } from "../../i18n";
import { selectChannel } from "../../workspace/navigation";
import type { DragItem, DropTarget } from "./layoutMove";
import type { DragView } from "./useLayoutDrag";
import type { VoiceMemberDrag } from "./useVoiceMemberDrag";
import { OccupantCount, VoiceOccupants } from "./VoiceOccupants";

const NO_CATEGORIES: readonly ChannelCategory[] = [];
const NO_CHANNELS: readonly Channel[] = [];

function mentionBadge(count: number | undefined): string | null {
  if (!count || count <= 0) return null;
  return count > 99 ? "99+" : String(count);
}

const sameTarget = (a: DropTarget | null, b: DropTarget) =>
  a !== null && a.kind === b.kind && a.index === b.index && (a.kind === "top" || (b.kind === "category" && a.categoryId === b.categoryId));

export type TreeMenuRequest =
  | { kind: "channel"; channel: Channel; x: number; y: number }
  | { kind: "category"; category: ChannelCategory; x: number; y: number }
  | { kind: "insert"; target: DropTarget; x: number; y: number };

/** The voice-member drag as the tree shows it. */
export interface OccupantDrag {
  drag: VoiceMemberDrag | null;
  pendingUserId: string | null;
  press(e: React.PointerEvent, member: ServerMember, fromChannelId: string): void;
}

interface TreeProps {
  server: Server;
  occupants: OccupantDrag;
  canDrag: boolean;
  drag: DragView | null;
  pressRow(e: React.PointerEvent, item: DragItem): void;
  swallowClick(): boolean;
  onMenu(request: TreeMenuRequest): void;
}

function Slot({ target, drag, onMenu }: { target: DropTarget; drag: DragView | null; onMenu: TreeProps["onMenu"] }) {
  return (
    <div
      className={`channel-drop-slot${drag && sameTarget(drag.target, target) ? " is-active" : ""}`}
      data-drop-kind={target.kind}
      data-drop-index={target.index}
      data-drop-category={target.kind === "category" ? target.categoryId : undefined}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        onMenu({ kind: "insert", target, x: e.clientX, y: e.clientY });
      }}
    />
  );
}

export function ChannelTree({ server, occupants, canDrag, drag, pressRow, swallowClick, onMenu }: TreeProps) {
  const t = useT();
  const serverId = server.id;
  const categories = useServerStore((s) => s.categories[serverId] ?? NO_CATEGORIES);
  const channels = useServerStore((s) => s.channels[serverId] ?? NO_CHANNELS);
  const activeChannelId = useServerStore((s) => s.activeChannelId);
  const unread = useReadStateStore((s) => s.counts);
  const tags = useNotificationStore((s) => s.channelTagCounts);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const tree = useMemo(() => buildChannelTree(categories, channels), [categories, channels]);
  const voiceChannelId = useVoiceStore((s) => (s.activeScope === "channel" ? s.activeChannelId : null));

  const channelRow = (channel: Channel, target: DropTarget) => {
    const active = channel.id === activeChannelId;
    const isText = channel.type === "text";
    const connected = !isText && channel.id === voiceChannelId;
    const classes = [
      "channel-item is-compact",
      active && "is-active",
      connected && "is-connected",
      isText && !active && (unread[channel.id] ?? 0) > 0 && "is-unread",
      canDrag && "is-draggable",
      !isText && occupants.drag?.target === channel.id && "is-voice-drop-active",
    ].filter(Boolean);
    const badge = isText ? mentionBadge(tags[channel.id]) : null;
    const row = (
      <button
        key={channel.id}
        type="button"
        className={classes.join(" ")}
        data-channel-id={channel.id}
        data-voice-channel-id={isText ? undefined : channel.id}
        data-drop-kind={target.kind}
        data-drop-index={target.index}
        data-drop-category={target.kind === "category" ? target.categoryId : undefined}
        aria-current={active ? "page" : undefined}
        onPointerDown={(e) => pressRow(e, { kind: "channel", id: channel.id })}
        onClick={() => {
          if (!swallowClick()) selectChannel(channel);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
          onMenu({ kind: "channel", channel, x: e.clientX, y: e.clientY });
        }}
      >
        <span className="channel-item-icon" aria-hidden="true">
          {isText ? "#" : "◉"}
        </span>
        <span className="channel-item-name">{channel.name}</span>
        {!isText && <OccupantCount channelId={channel.id} />}
        {connected && !active && <span className="channel-badge is-live">{t("channelSidebar.voice.connected")}</span>}
        {badge !== null && <span className="channel-badge is-mention">{badge}</span>}
      </button>
    );
    if (isText) return row;
    return (
      <div key={channel.id} className="voice-channel-block">
        {row}
        <VoiceOccupants
          server={server}
          channelId={channel.id}
          drag={occupants.drag}
          pendingUserId={occupants.pendingUserId}
          onPress={(e, member) => occupants.press(e, member, channel.id)}
        />
      </div>
    );
  };

  const categoryBlock = (category: ChannelCategory, own: Channel[]) => {
    const isCollapsed = collapsed[category.id] === true;
    const toggle = () => setCollapsed((c) => ({ ...c, [category.id]: !isCollapsed }));
    return (
      <div key={category.id} className="channel-category">
        <div
          role="button"
          tabIndex={0}
          aria-expanded={!isCollapsed}
          className={`channel-category-row${isCollapsed ? " is-collapsed" : ""}${canDrag ? " is-draggable" : ""}`}
          data-category-id={category.id}
          data-drop-kind="category-end"
          data-drop-category={category.id}
          onPointerDown={(e) => pressRow(e, { kind: "category", id: category.id })}
          onClick={() => {
            if (!swallowClick()) toggle();
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              toggle();
            }
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            e.stopPropagation();
            onMenu({ kind: "category", category, x: e.clientX, y: e.clientY });
          }}
        >
          <span className="channel-category-caret" aria-hidden="true">
            ▾
          </span>
          <span className="channel-category-name">{category.name}</span>
        </div>
        {!isCollapsed && (
          <div className="channel-category-children" data-drop-kind="category-end" data-drop-category={category.id}>
            <Slot target={{ kind: "category", categoryId: category.id, index: 0 }} drag={drag} onMenu={onMenu} />
            {own.map((channel, i) => (
              <div key={channel.id} className="channel-entry">
                {channelRow(channel, { kind: "category", categoryId: category.id, index: i })}
                <Slot target={{ kind: "category", categoryId: category.id, index: i + 1 }} drag={drag} onMenu={onMenu} />
              </div>
            ))}
          </div>
        )}
      </div>
    );
  };

  return (
    <>
      <Slot target={{ kind: "top", index: 0 }} drag={drag} onMenu={onMenu} />
      {tree.map((entry, i) => (
        <div key={entry.kind === "category" ? entry.category.id : entry.channel.id} className="channel-entry">
          {entry.kind === "category"
            ? categoryBlock(entry.category, entry.channels)
            : channelRow(entry.channel, { kind: "top", index: i })}
          <Slot target={{ kind: "top", index: i + 1 }} drag={drag} onMenu={onMenu} />
        </div>
      ))}
    </>
  );
}
