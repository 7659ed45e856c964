import { describeApiError } from "../../../core/api/describeApiError";
import { deleteChannelMessage, setPinned } from "../../../core/messages/messageActions";
import type { Message } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useComposerStore } from "../../composer/composerStore";
import { t as translate, useT } from "../../i18n";
import { usePinsRefresh } from "../panels/pinsRefresh";
import { useTimelineScope, useTimelineUi, type TimelineScope } from "../view/timelineUi";
import { onToolbarKeyDown } from "../view/rowKeys";
import { Icon, type ActionIcon } from "./icons";

export async function togglePin(scope: TimelineScope, message: Message): Promise<void> {
  const pin = !message.pinnedAt;
  try {
    await setPinned(scope.channelId, message, pin);
    usePinsRefresh.getState().bump();
    toast.success(translate(pin ? "chat.pinned" : "chat.unpinned"));
  } catch (error) {
    toast.error(describeApiError(error, "chat.pinUpdateFailed"));
  }
}

async function confirmDelete(channelId: string, messageId: string): Promise<void> {
  if (!window.confirm(translate("chat.deleteConfirm"))) return;
  // Deleting has no failure message: the row stays when the service refused.
  await deleteChannelMessage(channelId, messageId).catch(() => undefined);
}

/** Which hover actions a row offers, by the rules of who may do what. */
export function rowActions(scope: TimelineScope, message: Message) {
  const own = scope.meId !== null && message.authorId === scope.meId;
  return {
    reply: true,
    pin: scope.canManageMessages,
    react: scope.canReact && !message.isDeleted,
    forward: !message.isDeleted,
    report: !own && !message.isDeleted,
    edit: own,
    delete: own,
  };
}

export function MessageActions({ message }: { message: Message }) {
  const t = useT();
  const scope = useTimelineScope();
  const ui = useTimelineUi.getState();
  const can = rowActions(scope, message);
  const act = (label: string, glyph: ActionIcon, onClick: (e: React.MouseEvent<HTMLButtonElement>) => void, danger = false) => (
    <button
      type="button"
      className={`message-action${danger ? " is-danger" : ""}`}
      aria-label={label}
      title={label}
      // One Tab stop per row, on the first action (reply, always offered); the arrow keys move along the rest.
      tabIndex={glyph === "reply" ? 0 : -1}
      onClick={onClick}
    >
      <Icon name={glyph} />
    </button>
  );
  return (
    <div className="message-actions" role="toolbar" aria-label={t("chat.actionsAria")} onKeyDown={onToolbarKeyDown}>
      {act(t("chat.action.reply"), "reply", () => useComposerStore.getState().setReplyTarget(scope.channelId, message))}
      {can.pin && act(t(message.pinnedAt ? "chat.action.unpin" : "chat.action.pin"), "pin", () => void togglePin(scope, message))}
      {can.react && act(t("chat.action.react"), "react", (e) => ui.openPicker(message.id, e.currentTarget.getBoundingClientRect()))}
      {can.forward && act(t("chat.action.forward"), "forward", () => ui.openDialog({ kind: "forward", message }))}
      {can.report && act(t("chat.action.report"), "report", () => ui.openDialog({ kind: "report", message }))}
      {can.edit && act(t("chat.action.edit"), "edit", () => ui.startEdit(message.id))}
      {can.delete && act(t("chat.action.delete"), "delete", () => void confirmDelete(scope.channelId, message.id), true)}
    </div>
  );
}
