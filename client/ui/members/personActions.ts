/**
 * What the member surfaces do to a person rather than to their membership:
 * direct messages, blocks, invites to another server, and paging the member
 * directory. Each toasts its own failure, so callers only wait.
 */
import { describeApiError } from "../../core/api/describeApiError";
import { conversationApi } from "../../core/api/conversationApi";
import { sendDirectInvite } from "../../core/admin/serverContent";
import { serverApi } from "../../core/api/serverApi";
import { friendsApi } from "../../core/api/socialApi";
import { useConversationStore } from "../../core/conversations/conversationStore";
import { useFriendsStore } from "../../core/friends/friendsStore";
import type { Presence, Server } from "../../core/records/types";
import { reloadConversationSummary, reloadFriendsOverview } from "../../core/realtime/reloads";
import { useServerStore } from "../../core/servers/serverStore";
import { toast } from "../../core/toast/toastStore";
import { enterFriendsArea } from "../workspace/navigation";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { t } from "../i18n";

export interface Person {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
}

/** A direct conversation with this person that the client already knows of. */
export function knownDirectConversation(userId: string, hint: string | null = null): string | null {
  const friend = useFriendsStore.getState().friends.find((f) => f.userId === userId);
  if (friend?.directConversationId) return friend.directConversationId;
  if (hint) return hint;
  const summaries = Object.values(useConversationStore.getState().summaries);
  return summaries.find((c) => c.type === "direct" && c.members.some((m) => m.userId === userId))?.id ?? null;
}

/** From the member list: an existing conversation opens, else the person becomes the chosen contact. */
export function openDirectMessage(person: Person): void {
  enterFriendsArea();
  const ws = useWorkspaceStore.getState();
  const known = knownDirectConversation(person.userId);
  if (known) ws.selectConversation(known);
  else ws.selectDirectContact({ ...person, directConversationId: null });
}

/** From a message author or the profile: straight into the conversation, created when needed. */
export async function openOrCreateDirect(userId: string, hint: string | null = null): Promise<boolean> {
  try {
    let id = knownDirectConversation(userId, hint);
    if (id === null) {
      const summary = await conversationApi.createDirectConversation(userId);
      useConversationStore.getState().upsertConversationSummary(summary);
      id = summary.id;
    }
    enterFriendsArea();
    useWorkspaceStore.getState().selectConversation(id);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, "social.directMessageOpenFailed"));
    return false;
  }
}

export function isBlocked(userId: string): boolean {
  return useFriendsStore.getState().blockedUsers.some((u) => u.userId === userId);
}

/**
 * Blocks or unblocks. The member list words its toasts as the workspace does;
 * the message author's menu as the moderation menu does.
 */
export async function setBlocked(userId: string, name: string, block: boolean, wording: "workspace" | "author"): Promise<boolean> {
  try {
    if (block) await friendsApi.blockUser(userId);
    else await friendsApi.unblockUser(userId);
    await reloadFriendsOverview();
    const key = wording === "workspace" ? (block ? "app.page.blocked" : "app.page.unblocked") : block ? "moderation.toast.userBlocked" : "moderation.toast.userUnblocked";
    toast.success(t(key, { name }));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, block ? "social.userBlockFailed" : "social.userUnblockFailed"));
    return false;
  }
}

const WORKSPACE_WORDING = { alreadyMember: "app.page.inviteMemberAlreadyThere", sent: "app.page.serverInviteSent" };

/**
 * Sends a person a 24-hour invite to one of the user's servers through their
 * direct conversation, then opens that conversation.
 */
export async function inviteToServer(server: Server, person: Person, wording: "workspace" | "author"): Promise<boolean> {
  const names = { name: person.displayName, server: server.name };
  const outcome = await sendDirectInvite(server.id, person.userId, names, wording === "workspace" ? WORKSPACE_WORDING : undefined);
  if (outcome.kind !== "sent") return false;
  await reloadFriendsOverview();
  const id = knownDirectConversation(person.userId, outcome.conversationId);
  if (id && id !== outcome.conversationId) await reloadConversationSummary(id);
  enterFriendsArea();
  if (id) useWorkspaceStore.getState().selectConversation(id);
  else useWorkspaceStore.getState().selectDirectContact({ ...person, directConversationId: null });
  return true;
}

/** The next page of a server's member directory, when there is one and none is loading. */
export async function loadMoreMembers(serverId: string): Promise<void> {
  const store = useServerStore.getState();
  const state = store.memberDirectoryState[serverId];
  if (!state?.nextCursor || state.loading) return;
  store.setMemberDirectoryLoading(serverId, true);
  try {
    const page = await serverApi.getMemberDirectoryPage(serverId, state.nextCursor);
    useServerStore.getState().appendMemberDirectoryPage(serverId, page);
  } catch (error) {
    useServerStore.getState().setMemberDirectoryLoading(serverId, false);
    toast.error(describeApiError(error, "social.memberDirectoryLoadFailed"));
  }
}
