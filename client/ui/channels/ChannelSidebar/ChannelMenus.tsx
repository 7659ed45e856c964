import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi, type MuteChoice, type NotificationLevel } from "../../../core/api/messageApi";
import type { Channel } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { ContextMenu, MenuItem, MenuSection, MenuSeparator } from "../../shell/ContextMenu/ContextMenu";
import type { Editable } from "../ChannelDialogs/EditChannelDialogs";
import type { DropTarget } from "./layoutMove";

export interface Perms {
  create: boolean;
  edit: boolean;
  remove: boolean;
}

const LEVELS: NotificationLevel[] = ["Default", "AllMessages", "MentionsOnly", "Nothing"];
const MUTES: MuteChoice[] = ["m15", "h1", "h8", "d1", "forever", "clear"];

async function setLevel(channel: Channel, level: NotificationLevel, t: (k: string) => string) {
  try {
    await messageApi.setNotificationLevel(channel.id, level);
    toast.success(t(`channelSidebar.notifications.success.${level}`));
  } catch (error) {
    toast.error(describeApiError(error, "channelSidebar.notifications.failed"));
  }
}

async function setMute(channel: Channel, choice: MuteChoice, t: (k: string) => string) {
  try {
    await messageApi.setMute(channel.id, choice);
    toast.success(t(`channelSidebar.muteSubmenu.success.${choice}`));
  } catch (error) {
    toast.error(describeApiError(error, "channelSidebar.muteSubmenu.failed"));
  }
}

interface EntityMenuProps {
  entry: Editable;
  at: { x: number; y: number };
  perms: Perms;
  onClose(): void;
  onCreateIn(target: DropTarget): void;
  onEdit(entry: Editable): void;
  onPermissions(entry: Editable): void;
  onDelete(entry: Editable): void;
  channelCountIn(categoryId: string): number;
}

/** Right-click menu of a channel or a category. */
export function EntityMenu({ entry, at, perms, onClose, onCreateIn, onEdit, onPermissions, onDelete, channelCountIn }: EntityMenuProps) {
  const t = useT();
  const pick = (fn: () => void) => () => {
    onClose();
    fn();
  };
  const label = entry.kind === "channel" ? entry.channel.name : entry.category.name;
  return (
    <ContextMenu at={at} onClose={onClose} label={label} className="channel-context-menu">
      {entry.kind === "category" && perms.create && (
        <>
          <MenuItem
            onSelect={pick(() => onCreateIn({ kind: "category", categoryId: entry.category.id, index: channelCountIn(entry.category.id) }))}
          >
            {t("channelSidebar.serverMenu.createChannel")}
          </MenuItem>
          {(perms.edit || perms.remove) && <MenuSeparator />}
        </>
      )}
      {(perms.edit || perms.remove) && (
        <>
          <MenuItem disabled={!perms.edit} onSelect={pick(() => onEdit(entry))}>
            {t("common.settings")}
          </MenuItem>
          <MenuItem disabled={!perms.edit} onSelect={pick(() => onPermissions(entry))}>
            {t("serverSettings.nav.permissions")}
          </MenuItem>
        </>
      )}
      {entry.kind === "channel" && (
        <>
          <MenuSection label={t("channelSidebar.notifications.label")} />
          {LEVELS.map((level) => (
            <MenuItem key={level} onSelect={pick(() => void setLevel(entry.channel, level, t))}>
              {t(`channelSidebar.notifications.${level}`)}
            </MenuItem>
          ))}
          <MenuSection label={t("channelSidebar.muteSubmenu.label")} />
          {MUTES.map((choice) => (
            <MenuItem key={choice} onSelect={pick(() => void setMute(entry.channel, choice, t))}>
              {t(`channelSidebar.muteSubmenu.${choice}`)}
            </MenuItem>
          ))}
        </>
      )}
      {perms.remove && (
        <>
          <MenuSeparator />
          <MenuItem danger onSelect={pick(() => onDelete(entry))}>
            {t("common.delete")}
          </MenuItem>
        </>
      )}
    </ContextMenu>
  );
}
