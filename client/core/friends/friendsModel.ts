import { t } from "../../ui/i18n";
import { describeApiError } from "../api/describeApiError";
import { friendsApi } from "../api/socialApi";
import { normalizePresence } from "../records/read";
import type { Friend, Presence, Server, ServerMember } from "../records/types";
import { compareText } from "../text/collation";
import { toast } from "../toast/toastStore";
import { EMPTY_OVERVIEW, useFriendsStore } from "./friendsStore";

const PRESENCE_RANK: Record<Presence, number> = { online: 0, idle: 1, dnd: 2, offline: 3 };

export interface FriendRow extends Friend {
  isFriend: boolean;
  sharedServers: Server[];
  sharedServersLabel: string;
}

/** "Ortak sunucu yok", one name, "A ve B", or "A, B +N". */
export function sharedServersLabel(names: readonly string[]): string {
  if (names.length === 0) return "Ortak sunucu yok";
  if (names.length === 1) return names[0]!;
  if (names.length === 2) return `${names[0]} ve ${names[1]}`;
  return `${names[0]}, ${names[1]} +${names.length - 2}`;
}

export function sharedServers(userId: string, servers: readonly Server[], members: Readonly<Record<string, readonly ServerMember[]>>): Server[] {
  return servers.filter((s) => members[s.id]?.some((m) => m.userId === userId)).sort((a, b) => compareText(a.name, b.name));
}

/** The friends list as shown: presence rank first, then display name. */
export function friendRows(
  friends: readonly Friend[],
  servers: readonly Server[],
  members: Readonly<Record<string, readonly ServerMember[]>>,
): FriendRow[] {
  return friends
    .map((f) => {
      const shared = sharedServers(f.userId, servers, members);
      return { ...f, status: normalizePresence(f.status), isFriend: true, sharedServers: shared, sharedServersLabel: sharedServersLabel(shared.map((s) => s.name)) };
    })
    .sort((a, b) => PRESENCE_RANK[a.status] - PRESENCE_RANK[b.status] || compareText(a.displayName, b.displayName));
}

/**
 * Loads the overview; a failure before any overview arrived shows an empty
 * one, a failed reload keeps the lists as they were.
 */
export async function loadFriendsOverview(): Promise<void> {
  const store = useFriendsStore.getState();
  store.setOverviewLoading(true);
  try {
    store.applyOverview(await friendsApi.getOverview());
  } catch {
    const now = useFriendsStore.getState();
    if (now.overviewLoaded) now.setOverviewLoading(false);
    else now.applyOverview(EMPTY_OVERVIEW);
  }
}

export const USER_SEARCH_DELAY_MS = 240;
let searchTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * User search as the query changes: under two characters nothing is asked;
 * otherwise one request 240 ms after the last change, and an answer for an
 * older query is dropped.
 */
export function changeUserSearch(query: string): void {
  const store = useFriendsStore.getState();
  store.setSearchQuery(query);
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
  const q = query.trim();
  if (q.length < 2) {
    store.setSearchResults([]);
    store.setSearchLoading(false);
    return;
  }
  store.setSearchLoading(true);
  searchTimer = setTimeout(() => {
    searchTimer = null;
    void friendsApi
      .search(q)
      .catch(() => [])
      .then((results) => {
        if (useFriendsStore.getState().searchQuery !== query) return;
        useFriendsStore.getState().setSearchResults(results);
        useFriendsStore.getState().setSearchLoading(false);
      });
  }, USER_SEARCH_DELAY_MS);
}

type FriendAction = "send" | "accept" | "reject" | "cancel" | "remove" | "block" | "unblock";

interface ActionSpec {
  call: (id: string) => Promise<unknown>;
  success: { tone: "success" | "info"; key: string } | null;
  failure: string;
}

const ACTIONS: Record<FriendAction, ActionSpec> = {
  send: { call: friendsApi.sendRequest, success: { tone: "success", key: "social.toast.friendRequestSent" }, failure: "social.friendRequestSendFailed" },
  accept: { call: friendsApi.acceptRequest, success: { tone: "success", key: "social.toast.friendRequestAccepted" }, failure: "social.friendRequestAcceptFailed" },
  reject: { call: friendsApi.rejectRequest, success: { tone: "info", key: "social.toast.friendRequestRejected" }, failure: "social.friendRequestRejectFailed" },
  cancel: { call: friendsApi.cancelRequest, success: { tone: "info", key: "social.toast.friendRequestCancelled" }, failure: "social.friendRequestCancelFailed" },
  remove: { call: friendsApi.removeFriend, success: { tone: "info", key: "social.toast.friendRemoved" }, failure: "social.friendRemoveFailed" },
  block: { call: friendsApi.blockUser, success: null, failure: "social.userBlockFailed" },
  unblock: { call: friendsApi.unblockUser, success: null, failure: "social.userUnblockFailed" },
};

/**
 * Asks again for the search being shown (two characters or more), so result
 * rows follow relationship changes; the answer is dropped when the query
 * changed meanwhile, and a failed one leaves the rows as they were.
 */
export async function refreshUserSearch(): Promise<void> {
  const query = useFriendsStore.getState().searchQuery;
  if (query.trim().length < 2) return;
  const results = await friendsApi.search(query.trim()).catch(() => null);
  if (results && useFriendsStore.getState().searchQuery === query) useFriendsStore.getState().setSearchResults(results);
}

/**
 * Runs one friend action; on success the overview is reloaded. The search
 * shown beside it follows every overview change (see the friends panel), so
 * it is not asked again here.
 */
export async function runFriendAction(action: FriendAction, id: string): Promise<boolean> {
  const spec = ACTIONS[action];
  try {
    await spec.call(id);
  } catch (error) {
    toast.error(describeApiError(error, spec.failure));
    return false;
  }
  if (spec.success) toast[spec.success.tone](t(spec.success.key));
  await loadFriendsOverview();
  return true;
}
