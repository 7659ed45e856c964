import { create } from "zustand";
import type { Friend, FriendRequest, FriendsOverview, Presence, UserRef, UserSearchResult } from "../records/types";
import { changedOr, mapList, mergeDefined } from "../state/patch";

export type UserProfilePatch = Partial<Pick<UserRef, "displayName" | "avatarUrl" | "username">>;

export interface FriendsState {
  friends: readonly Friend[];
  incomingRequests: readonly FriendRequest[];
  outgoingRequests: readonly FriendRequest[];
  blockedUsers: readonly UserRef[];
  blockedByUsers: readonly UserRef[];
  overviewLoaded: boolean;
  overviewLoading: boolean;
  searchQuery: string;
  searchResults: readonly UserSearchResult[];
  searchLoading: boolean;
  applyOverview(overview: FriendsOverview): void;
  setOverviewLoading(loading: boolean): void;
  updateFriendStatus(userId: string, status: Presence): void;
  updateUserProfile(userId: string, patch: UserProfilePatch): void;
  removeFriend(userId: string): void;
  setSearchQuery(query: string): void;
  setSearchResults(results: readonly UserSearchResult[]): void;
  setSearchLoading(loading: boolean): void;
  clearSearch(): void;
  reset(): void;
}

const EMPTY = {
  friends: [],
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
  overviewLoaded: false,
  overviewLoading: false,
  searchQuery: "",
  searchResults: [],
  searchLoading: false,
};

export const EMPTY_OVERVIEW: FriendsOverview = {
  friends: [],
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
};

export const useFriendsStore = create<FriendsState>()((set) => ({
  ...EMPTY,
  applyOverview: (o) =>
    set({
      friends: o.friends,
      incomingRequests: o.incomingRequests,
      outgoingRequests: o.outgoingRequests,
      blockedUsers: o.blockedUsers,
      blockedByUsers: o.blockedByUsers,
      overviewLoaded: true,
      overviewLoading: false,
    }),
  setOverviewLoading: (overviewLoading) => set((s) => changedOr(s, { overviewLoading })),
  updateFriendStatus: (userId, status) =>
    set((s) => changedOr(s, { friends: mapList(s.friends, (f) => (f.userId === userId ? mergeDefined(f, { status }) : f)) })),
  updateUserProfile: (userId, patch) =>
    set((s) => {
      const apply = <T extends UserRef>(x: T): T => (x.userId === userId ? mergeDefined(x, patch as Partial<T>) : x);
      const requests = (r: FriendRequest): FriendRequest => {
        const user = apply(r.user);
        return user === r.user ? r : { ...r, user };
      };
      return changedOr(s, {
        friends: mapList(s.friends, apply),
        incomingRequests: mapList(s.incomingRequests, requests),
        outgoingRequests: mapList(s.outgoingRequests, requests),
        blockedUsers: mapList(s.blockedUsers, apply),
        blockedByUsers: mapList(s.blockedByUsers, apply),
        searchResults: mapList(s.searchResults, apply),
      });
    }),
  removeFriend: (userId) =>
    set((s) => (s.friends.some((f) => f.userId === userId) ? { friends: s.friends.filter((f) => f.userId !== userId) } : s)),
  setSearchQuery: (searchQuery) => set((s) => changedOr(s, { searchQuery })),
  setSearchResults: (searchResults) => set((s) => changedOr(s, { searchResults })),
  setSearchLoading: (searchLoading) => set((s) => changedOr(s, { searchLoading })),
  clearSearch: () => set((s) => changedOr(s, { searchQuery: "", searchResults: s.searchResults.length ? [] : s.searchResults, searchLoading: false })),
  reset: () => set({ ...EMPTY }),
}));
