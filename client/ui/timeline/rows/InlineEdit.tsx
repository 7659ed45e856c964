import { useState } from "react";
import { editChannelMessage } from "../../../core/messages/messageActions";
import type { Message, Role, ServerMember } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { MentionEditor } from "../../composer/MentionEditor";
import { decodeMentions, encodeMentions, type EditorValue } from "../../composer/mentions";
import { t as translate, useT } from "../../i18n";
import { useTimelineScope, useTimelineUi } from "../view/timelineUi";

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_ROLES: readonly Role[] = [];

/** The row's text as an editable value; Enter saves, Escape cancels. */
export function InlineEdit({ message }: { message: Message }) {
  const t = useT();
  const scope = useTimelineScope();
  const stop = useTimelineUi((s) => s.startEdit);
  const members = useServerStore((s) => s.members[scope.serverId] ?? NO_MEMBERS);
  const roles = useServerStore((s) => s.roles[scope.serverId] ?? NO_ROLES);
  const draft = useTimelineUi((s) => s.editDraft);
  const setDraft = useTimelineUi((s) => s.setEditDraft);
  const [initial] = useState<EditorValue>(() =>
    decodeMentions(message.content, members, roles, { user: translate("chat.mention.userFallback"), role: translate("chat.mention.roleFallback") }),
  );
  const value = draft ?? initial;
  const [saving, setSaving] = useState(false);
  const save = async () => {
    if (saving) return;
    const content = encodeMentions(value).trim();
    if (content === message.content) {
      stop(null);
      return;
    }
    setSaving(true);
    try {
      await editChannelMessage(scope.channelId, message, content);
      stop(null);
    } catch {
      toast.error(t("chat.editFailed"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="message-inline-edit">
      <MentionEditor
        value={value}
        onChange={setDraft}
        onSubmit={() => void save()}
        onCancel={() => stop(null)}
        serverId={scope.serverId}
        autoFocus
        disabled={saving}
        ariaLabel={t("chat.action.edit")}
        className="message-inline-edit-input"
      />
      <span className="message-inline-edit-hint">{t("chat.editHint")}</span>
    </div>
  );
}
