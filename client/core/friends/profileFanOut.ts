import { useChannelMessageStore } from "../messages/channelMessageStore";
import { useConversationStore } from "../conversations/conversationStore";
import { useServerStore } from "../servers/serverStore";
import { useAuthStore } from "../session/authStore";
import { voice } from "../voiceLink/voiceLink";
import { useFriendsStore } from "./friendsStore";

export interface ProfileUpdate {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  username?: string;
}

/** A user's new name or avatar reaches every store that shows them. */
export function applyUserProfileUpdate(update: ProfileUpdate): void {
  const { userId, displayName, avatarUrl, username } = update;
  const withName = username !== undefined ? { username } : {};
  if (useAuthStore.getState().user?.id === userId) useAuthStore.getState().updateUser({ displayName, avatarUrl, ...withName });
  useServerStore.getState().updateMemberProfile(userId, { displayName, avatarUrl, ...withName });
  const authorPatch = {
    authorDisplayName: displayName,
    authorAvatarUrl: avatarUrl,
    ...(username !== undefined ? { authorUsername: username } : {}),
  };
  useChannelMessageStore.getState().updateAuthorProfile(userId, authorPatch);
  useFriendsStore.getState().updateUserProfile(userId, { displayName, avatarUrl, ...withName });
  useConversationStore.getState().updateUserProfile(userId, authorPatch);
  voice().updateParticipantProfile(userId, displayName, avatarUrl);
}
