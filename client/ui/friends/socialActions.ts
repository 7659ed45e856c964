/**
 * The workspace moves the social screens ask for beyond those the member
 * screens share (direct messages and blocks are in members/personActions):
 * accept a friend request, create a group, and join a server from an invite card. Each toasts its
 * own outcome, so callers only wait for the result.
 */
import { describeApiError } from "../../core/api/describeApiError";
import { conversationApi } from "../../core/api/conversationApi";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { runFriendAction } from "../../core/friends/friendsModel";
import { useFriendsStore } from "../../core/friends/friendsStore";
import type { Presence, UserRef } from "../../core/records/types";
import { joinByInvite } from "../../core/servers/serverMembership";
import { useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { voice } from "../../core/voiceLink/voiceLink";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { t } from "../i18n";
import { openDirectMessage } from "../members/personActions";
import { enterFriendsArea, selectServer } from "../workspace/navigation";
import { contactOf } from "./contacts";

/** Creates a group of friends and opens it. */
export async function createGroup(memberUserIds: string[], name: string): Promise<boolean> {
  try {
    const summary = await conversationApi.createGroupConversation(memberUserIds, name);
    useConversationStore.getState().upsertConversationSummary(summary);
    void voice().refreshConversationVoiceParticipants(summary.id).catch(() => undefined);
    enterFriendsArea();
    useWorkspaceStore.getState().selectConversation(summary.id);
    toast.success(t("app.page.groupCreated"));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "social.groupCreateFailed"));
    return false;
  }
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

export type RequestUser = UserRef & { status: Presence };

/**
 * Accepting opens the direct message with the new friend; when the reload of
 * the friends list failed, with the requester as the request showed them.
 */
export async function acceptRequest(friendshipId: string, user: RequestUser): Promise<void> {
  if (!(await runFriendAction("accept", friendshipId))) return;
  const friend = useFriendsStore.getState().friends.find((f) => f.userId === user.userId);
  const { servers, members } = useServerStore.getState();
  openDirectMessage(contactOf(friend ?? user, friend?.directConversationId ?? null, servers, members));
}
