import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useFriendContacts } from "../../friends/contacts";
import { createGroup } from "../../friends/socialActions";
import { useSocialDialogs } from "../../friends/socialDialogs";
import { useT } from "../../i18n";
import { addableFriends } from "../conversationFacts";
import { addPeople, renameGroup } from "../conversationOps";
import { GroupPickerDialog } from "./GroupPickerDialog";
import { RenameGroupDialog } from "./RenameGroupDialog";

/** The new-group, add-people and rename dialogs of the social screens. */
export function SocialDialogs() {
  const t = useT();
  const dialog = useSocialDialogs((s) => s.dialog);
  const close = useSocialDialogs((s) => s.close);
  const friends = useFriendContacts();
  const summary = useConversationStore((s) => (dialog && dialog.kind !== "newGroup" ? s.summaries[dialog.conversationId] : undefined));
  if (!dialog) return null;
  if (dialog.kind === "newGroup") {
    return (
      <GroupPickerDialog
        title={t("app.page.groupModal.title")}
        description={t("app.page.groupModal.description")}
        confirmLabel={t("app.page.groupModal.confirm")}
        candidates={friends}
        onSubmit={createGroup}
        onClose={close}
      />
    );
  }
  if (!summary) return null;
  if (dialog.kind === "rename") {
    return <RenameGroupDialog current={summary.name?.trim() ?? ""} onSubmit={(name) => renameGroup(summary.id, name)} onClose={close} />;
  }
  const direct = summary.type === "direct";
  const addable = new Set(addableFriends(summary, friends).map((f) => f.userId));
  return (
    <GroupPickerDialog
      title={t(direct ? "social.conversationCenter.modal.directToGroupTitle" : "social.conversationCenter.modal.groupAddMembersTitle")}
      description={t(direct ? "social.conversationCenter.modal.directToGroupDescription" : "social.conversationCenter.modal.groupAddMembersDescription")}
      confirmLabel={t(direct ? "social.conversationCenter.modal.directToGroupConfirm" : "social.conversationCenter.modal.groupAddMembersConfirm")}
      candidates={friends.filter((f) => addable.has(f.userId))}
      onSubmit={(ids, name) => addPeople(summary, ids, name)}
      onClose={close}
    />
  );
}
