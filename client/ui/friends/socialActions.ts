/**
 * The workspace moves the social screens ask for: open a direct message,
 * create a group, block or unblock, and join a server from an invite card.
 * Each toasts its own outcome, so callers only wait for the result.
 */
import { describeApiError } from "../../core/api/describeApiError";
import { conversationApi } from "../../core/api/conversationApi";
import { friendsApi } from "../../core/api/socialApi";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useFriendsStore } from "../../core/friends/friendsStore";
import { reloadFriendsOverview } from "../../core/realtime/reloads";
import { joinByInvite } from "../../core/servers/serverMembership";
import { useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { voice } from "../../core/voiceLink/voiceLink";
import { useVoiceStore } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore, type DirectContact } from "../../core/workspace/workspaceStore";
import { t } from "../i18n";
import { selectServer } from "../workspace/navigation";

function goHome(): void {
  useVoiceStore.getState().setActiveScreenShare(null);
  useWorkspaceStore.getState().setActiveWorkspace("friends");
}

/** A friend's direct conversation, or the one the contact already carries; else the contact is chosen and the first message creates it. */
export function openDirectMessage(contact: DirectContact): void {
  goHome();
  const friend = useFriendsStore.getState().friends.find((f) => f.userId === contact.userId);
  const known = friend?.directConversationId ?? contact.directConversationId;
  if (known) useWorkspaceStore.getState().selectConversation(known);
  else useWorkspaceStore.getState().selectDirectContact({ ...contact, directConversationId: null });
}

/** Creates a group of friends and opens it. */
export async function createGroup(memberUserIds: string[], name: string): Promise<boolean> {
  try {
    const summary = await conversationApi.createGroupConversation(memberUserIds, name);
    useConversationStore.getState().upsertConversationSummary(summary);
    void voice().refreshConversationVoiceParticipants(summary.id).catch(() => undefined);
    goHome();
    useWorkspaceStore.getState().selectConversation(summary.id);
    toast.success(t("app.page.groupCreated"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "social.groupCreateFailed"));
    return false;
  }
}

export async function setBlocked(userId: string, name: string, block: boolean): Promise<boolean> {
  try {
    if (block) await friendsApi.blockUser(userId);
    else await friendsApi.unblockUser(userId);
  } catch (error) {
    toast.error(describeApiError(error, block ? "social.userBlockFailed" : "social.userUnblockFailed"));
    return false;
  }
  await reloadFriendsOverview().catch(() => undefined);
  toast.success(t(block ? "app.page.blocked" : "app.page.unblocked", { name }));
  return true;
}

/** An invite card's button: join (or find the server the user is already in), list it and open it. */
export async function joinInviteFromCard(code: string): Promise<boolean> {
  const answer = await joinByInvite(code);
  if ("error" in answer) {
    toast.error(answer.error || t("app.invite.openFailed"));
    return false;
  }
  const store = useServerStore.getState();
  if (store.servers.some((s) => s.id === answer.server.id)) store.updateServer(answer.server);
  else store.addServer(answer.server);
  await selectServer(answer.server.id);
  return true;
}
