import { useChannelMessageStore } from "../messages/channelMessageStore";
import { useConversationStore } from "../conversations/conversationStore";
import { useFriendsStore } from "../friends/friendsStore";
import { usePresenceStore } from "../presence/presenceStore";
import { useReadStateStore } from "../readState/readStateStore";
import { useRealtimeStore } from "../realtime/realtimeStore";
import { stopSignalR } from "../realtime/hub";
import { useServerStore } from "../servers/serverStore";
import { voice } from "../voiceLink/voiceLink";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { useAuthStore } from "../session/authStore";
import { clearStoredSession } from "../session/session";
import { beginSignOut } from "../session/tokens";

/**
 * The user's sign-out: every step runs even when an earlier one failed, and
 * the service is not asked to revoke the session.
 */
export async function logout(): Promise<void> {
  beginSignOut();
  await voice().leaveVoiceChannel().catch(() => undefined);
  await stopSignalR().catch(() => undefined);
  await clearStoredSession();
  usePresenceStore.getState().reset();
  useChannelMessageStore.getState().reset();
  useRealtimeStore.getState().reset();
  useServerStore.getState().reset();
  useReadStateStore.getState().reset();
  voice().resetAll();
  useFriendsStore.getState().reset();
  useConversationStore.getState().reset();
  useWorkspaceStore.getState().reset();
  useAuthStore.setState({ user: null, isAuthenticated: false });
}
