import { asArray, isObject, readUser } from "../records/read";
import type {
  CustomEmoji,
  FriendsOverview,
  InvitePreview,
  LinkPreview,
  ProfileSummary,
  Server,
  UploadSession,
  User,
  UserSearchResult,
} from "../records/types";
import { EMPTY_OVERVIEW } from "../friends/friendsStore";
import { api, seg } from "./http";
import type { FileInfo } from "./serverApi";

export type ProfileUpdate =
  | { status: User["status"] }
  | { displayName: string; aboutMe: string | null; pronouns: string | null }
  | { allowDirectMessagesFromNonFriends: boolean };

/** Blank about-me or pronouns are sent absent with their clear flag set. */
export function profileUpdateBody(update: ProfileUpdate): Record<string, unknown> {
  if (!("displayName" in update)) return { ...update };
  const aboutMe = (update.aboutMe ?? "").trim();
  const pronouns = (update.pronouns ?? "").trim();
  return {
    displayName: update.displayName,
    ...(aboutMe === "" ? { clearAboutMe: true } : { aboutMe, clearAboutMe: false }),
    ...(pronouns === "" ? { clearPronouns: true } : { pronouns, clearPronouns: false }),
  };
}

/** An overview with any list missing reads as empty. */
export function readFriendsOverview(answer: unknown): FriendsOverview {
  if (!isObject(answer)) return EMPTY_OVERVIEW;
  return {
    friends: asArray(answer.friends) as FriendsOverview["friends"],
    incomingRequests: asArray(answer.incomingRequests) as FriendsOverview["incomingRequests"],
    outgoingRequests: asArray(answer.outgoingRequests) as FriendsOverview["outgoingRequests"],
    blockedUsers: asArray(answer.blockedUsers) as FriendsOverview["blockedUsers"],
    blockedByUsers: asArray(answer.blockedByUsers) as FriendsOverview["blockedByUsers"],
  };
}

export const userApi = {
  updateMe: async (update: ProfileUpdate) => readUser(await api.patch("/users/me", profileUpdateBody(update))),
  createAvatarUploadSession: (file: FileInfo) => api.post<UploadSession>("/users/me/avatar/upload-session", file),
  finalizeAvatarUpload: async (objectKey: string) => readUser(await api.post("/users/me/avatar/complete", { objectKey })),
  deleteAvatar: async () => readUser(await api.delete("/users/me/avatar")),
  getEmojis: async () => asArray(await api.get("/users/me/emojis")) as CustomEmoji[],
  getProfileSummary: (userId: string) => api.get<ProfileSummary>(`/users/${seg(userId)}/profile`),
  getNote: (userId: string) => api.get<{ content: string }>(`/users/${seg(userId)}/note`),
  saveNote: (userId: string, content: string) => api.put<{ content: string }>(`/users/${seg(userId)}/note`, { content: content.trim() }),
};

export const friendsApi = {
  getOverview: async () => readFriendsOverview(await api.get("/friends")),
  search: async (q: string) => asArray(await api.get("/friends/search", { params: { q } })) as UserSearchResult[],
  sendRequest: (targetUserId: string) => api.post<unknown>("/friends/requests", { targetUserId }),
  acceptRequest: (friendshipId: string) => api.post<unknown>(`/friends/requests/${seg(friendshipId)}/accept`),
  rejectRequest: (friendshipId: string) => api.post<void>(`/friends/requests/${seg(friendshipId)}/reject`),
  cancelRequest: (friendshipId: string) => api.delete<void>(`/friends/requests/${seg(friendshipId)}`),
  removeFriend: (userId: string) => api.delete<void>(`/friends/${seg(userId)}`),
  blockUser: (targetUserId: string) => api.post<unknown>("/friends/blocks", { targetUserId }),
  unblockUser: (userId: string) => api.delete<void>(`/friends/blocks/${seg(userId)}`),
};

export const inviteApi = {
  get: (code: string) => api.get<InvitePreview>(`/invites/${seg(code)}`),
  join: (code: string) => api.post<Server>(`/invites/${seg(code)}/join`),
};

export const linkPreviewApi = {
  resolve: (url: string) => api.post<LinkPreview>("/link-previews/resolve", { url }),
};
