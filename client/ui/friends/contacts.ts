import { useMemo } from "react";
import { friendRows, sharedServers, sharedServersLabel, type FriendRow } from "../../core/friends/friendsModel";
import { useFriendsStore } from "../../core/friends/friendsStore";
import { normalizePresence } from "../../core/records/read";
import type { Presence, Server, ServerMember, UserRef, UserSearchResult } from "../../core/records/types";
import { useServerStore } from "../../core/servers/serverStore";
import type { DirectContact } from "../../core/workspace/workspaceStore";
import { compareText } from "../../core/text/collation";

export type SearchAction = "open" | "startMessage" | "blockedChip" | "sendRequest" | "acceptReject" | "withdraw";

/** What a user search row offers, by the relationship the service reports. */
export function searchActions(result: Pick<UserSearchResult, "relationshipState" | "friendshipId">, hasDirectConversation: boolean): SearchAction[] {
  switch (result.relationshipState) {
    case "friends":
      return [hasDirectConversation ? "open" : "startMessage"];
    case "blocked":
      return ["blockedChip"];
    case "incoming":
      return result.friendshipId ? ["acceptReject"] : [];
    case "outgoing":
      return result.friendshipId ? ["withdraw"] : [];
    default:
      return ["sendRequest"];
  }
}

/** A contact record for any person: shared servers from the cached member lists. */
export function contactOf(
  user: UserRef & { status?: Presence | string | null },
  directConversationId: string | null,
  servers: readonly Server[],
  members: Readonly<Record<string, readonly ServerMember[]>>,
): DirectContact {
  const shared = sharedServers(user.userId, servers, members);
  return {
    userId: user.userId,
    username: user.username,
    displayName: user.displayName,
    avatarUrl: user.avatarUrl,
    status: normalizePresence(user.status ?? "offline"),
    directConversationId,
    sharedServerIds: shared.map((s) => s.id),
    sharedServersLabel: sharedServersLabel(shared.map((s) => s.name)),
  };
}

/** Friends as contacts: presence first, then name (the friends list); the group picker sorts them by name. */
export function useFriendContacts(): FriendRow[] {
  const friends = useFriendsStore((s) => s.friends);
  const servers = useServerStore((s) => s.servers);
  const members = useServerStore((s) => s.members);
  return useMemo(() => friendRows(friends, servers, members), [friends, servers, members]);
}

export function byDisplayName<T extends { displayName: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => compareText(a.displayName, b.displayName));
}
