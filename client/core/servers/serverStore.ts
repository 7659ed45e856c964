import { create } from "zustand";
import type {
  Channel,
  ChannelCategory,
  MemberDirectoryPage,
  Presence,
  Role,
  Server,
  ServerMember,
  SlashCommand,
} from "../records/types";
import { changedOr, dropKeys, mapList, mapValues, mergeDefined, setKey, type IdMap } from "../state/patch";

export interface DirectoryState {
  nextCursor: string | null;
  loading: boolean;
}

type MemberField = "roleIds" | "isMuted" | "isTextMuted" | "timedOutUntil" | "mentionsEnabled";
export type MemberProfilePatch = Partial<Pick<ServerMember, "displayName" | "avatarUrl" | "username">>;

export interface ServerState {
  servers: readonly Server[];
  activeServerId: string | null;
  categories: IdMap<readonly ChannelCategory[]>;
  channels: IdMap<readonly Channel[]>;
  members: IdMap<readonly ServerMember[]>;
  memberDirectory: IdMap<readonly ServerMember[]>;
  memberDirectoryState: IdMap<DirectoryState>;
  roles: IdMap<readonly Role[]>;
  commands: IdMap<readonly SlashCommand[]>;
  activeChannelId: string | null;
  activeTextChannelId: string | null;

  setServers(servers: readonly Server[]): void;
  addServer(server: Server): void;
  updateServer(server: Server): void;
  removeServer(serverId: string): void;
  setActiveServer(serverId: string | null): void;
  setCategories(serverId: string, list: readonly ChannelCategory[]): void;
  setChannels(serverId: string, list: readonly Channel[]): void;
  setMembers(serverId: string, list: readonly ServerMember[]): void;
  setRoles(serverId: string, list: readonly Role[]): void;
  setCommands(serverId: string, list: readonly SlashCommand[]): void;
  setMemberDirectoryPage(serverId: string, page: MemberDirectoryPage): void;
  appendMemberDirectoryPage(serverId: string, page: MemberDirectoryPage): void;
  /**
   * A fresh first page from a reload: it replaces the first page and keeps
   * the pages the user has scrolled in since, with their cursor.
   */
  refreshMemberDirectoryFirstPage(serverId: string, page: MemberDirectoryPage): void;
  setMemberDirectoryLoading(serverId: string, loading: boolean): void;
  updateMemberRoles(serverId: string, userId: string, roleIds: string[]): void;
  updateMemberMute(serverId: string, userId: string, isMuted: boolean): void;
  updateMemberTextMute(serverId: string, userId: string, isTextMuted: boolean): void;
  updateMemberTimeout(serverId: string, userId: string, timedOutUntil: string | null): void;
  updateMemberMentionsEnabled(serverId: string, userId: string, enabled: boolean): void;
  updateMemberStatus(userId: string, status: Presence): void;
  updateMemberProfile(userId: string, patch: MemberProfilePatch): void;
  /** Replaces one member's entry (for example the answer of a nickname change). */
  replaceMember(serverId: string, member: ServerMember): void;
  setActiveChannel(channelId: string | null): void;
  setActiveTextChannel(channelId: string | null): void;
  reset(): void;
}

const EMPTY = {
  servers: [],
  activeServerId: null,
  categories: {},
  channels: {},
  members: {},
  memberDirectory: {},
  memberDirectoryState: {},
  roles: {},
  commands: {},
  activeChannelId: null,
  activeTextChannelId: null,
} satisfies Partial<ServerState>;

function patchMember(list: readonly ServerMember[] | undefined, userId: string, patch: Partial<ServerMember>) {
  if (!list) return list;
  return mapList(list, (m) => (m.userId === userId ? mergeDefined(m, patch) : m));
}

/** The server's first text channel in stored order. */
export function firstTextChannelId(channels: readonly Channel[] | undefined): string | null {
  return channels?.find((c) => c.type === "text")?.id ?? null;
}

export const useServerStore = create<ServerState>()((set) => {
  /** Sets one field of one member in both member lists of a server. */
  const setMemberField = <K extends MemberField>(serverId: string, userId: string, field: K, value: ServerMember[K]) =>
    set((s) => {
      const patch = { [field]: value } as Partial<ServerMember>;
      const members = patchMember(s.members[serverId], userId, patch);
      const directory = patchMember(s.memberDirectory[serverId], userId, patch);
      return changedOr(s, {
        members: members ? setKey(s.members, serverId, members) : s.members,
        memberDirectory: directory ? setKey(s.memberDirectory, serverId, directory) : s.memberDirectory,
      });
    });

  /** Applies a member patch in every server's lists. */
  const patchEverywhere = (userId: string, patch: Partial<ServerMember>) =>
    set((s) => {
      const fn = (list: readonly ServerMember[]) => patchMember(list, userId, patch) ?? list;
      return changedOr(s, { members: mapValues(s.members, fn), memberDirectory: mapValues(s.memberDirectory, fn) });
    });

  const setList =
    <K extends "categories" | "channels" | "members" | "roles" | "commands">(key: K) =>
    (serverId: string, list: ServerState[K][string]) =>
      set((s) => changedOr(s, { [key]: setKey(s[key] as IdMap<unknown>, serverId, list) } as Partial<ServerState>));

  const directoryPage = (serverId: string, page: MemberDirectoryPage, append: boolean) =>
    set((s) => {
      let list: readonly ServerMember[] = page.members;
      if (append) {
        const merged = [...(s.memberDirectory[serverId] ?? [])];
        for (const m of page.members) {
          const at = merged.findIndex((x) => x.userId === m.userId);
          if (at >= 0) merged[at] = m;
          else merged.push(m);
        }
        list = merged;
      }
      return {
        memberDirectory: { ...s.memberDirectory, [serverId]: list },
        memberDirectoryState: { ...s.memberDirectoryState, [serverId]: { nextCursor: page.nextCursor, loading: false } },
      };
    });

  return {
    ...EMPTY,
    setServers: (servers) => set((s) => changedOr(s, { servers })),
    addServer: (server) => set((s) => ({ servers: [...s.servers, server] })),
    updateServer: (server) =>
      set((s) => changedOr(s, { servers: mapList(s.servers, (x) => (x.id === server.id ? server : x)) })),
    removeServer: (serverId) =>
      set((s) => {
        const keys = [serverId];
        const wasActive = s.activeServerId === serverId;
        return changedOr(s, {
          servers: s.servers.some((x) => x.id === serverId) ? s.servers.filter((x) => x.id !== serverId) : s.servers,
          categories: dropKeys(s.categories, keys),
          channels: dropKeys(s.channels, keys),
          members: dropKeys(s.members, keys),
          memberDirectory: dropKeys(s.memberDirectory, keys),
          memberDirectoryState: dropKeys(s.memberDirectoryState, keys),
          roles: dropKeys(s.roles, keys),
          commands: dropKeys(s.commands, keys),
          activeServerId: wasActive ? null : s.activeServerId,
          activeChannelId: wasActive ? null : s.activeChannelId,
          activeTextChannelId: wasActive ? null : s.activeTextChannelId,
        });
      }),
    setActiveServer: (serverId) =>
      set((s) => {
        const first = serverId === null ? null : firstTextChannelId(s.channels[serverId]);
        return changedOr(s, { activeServerId: serverId, activeChannelId: first, activeTextChannelId: first });
      }),
    setCategories: setList("categories"),
    setChannels: setList("channels"),
    setMembers: setList("members"),
    setRoles: setList("roles"),
    setCommands: setList("commands"),
    setMemberDirectoryPage: (serverId, page) => directoryPage(serverId, page, false),
    refreshMemberDirectoryFirstPage: (serverId, page) =>
      set((s) => {
        const loaded = s.memberDirectory[serverId] ?? [];
        const state = s.memberDirectoryState[serverId];
        const scrolledFurther = page.nextCursor !== null && state !== undefined && loaded.length > page.members.length;
        const fresh = new Set(page.members.map((m) => m.userId));
        const later = scrolledFurther ? loaded.slice(page.members.length).filter((m) => !fresh.has(m.userId)) : [];
        return {
          memberDirectory: { ...s.memberDirectory, [serverId]: [...page.members, ...later] },
          memberDirectoryState: {
            ...s.memberDirectoryState,
            [serverId]: scrolledFurther ? state : { nextCursor: page.nextCursor, loading: false },
          },
        };
      }),
    appendMemberDirectoryPage: (serverId, page) => directoryPage(serverId, page, true),
    setMemberDirectoryLoading: (serverId, loading) =>
      set((s) => {
        const current = s.memberDirectoryState[serverId];
        if (current?.loading === loading) return s;
        const next = { nextCursor: current?.nextCursor ?? null, loading };
        return { memberDirectoryState: { ...s.memberDirectoryState, [serverId]: next } };
      }),
    updateMemberRoles: (serverId, userId, roleIds) => setMemberField(serverId, userId, "roleIds", roleIds),
    updateMemberMute: (serverId, userId, v) => setMemberField(serverId, userId, "isMuted", v),
    updateMemberTextMute: (serverId, userId, v) => setMemberField(serverId, userId, "isTextMuted", v),
    updateMemberTimeout: (serverId, userId, v) => setMemberField(serverId, userId, "timedOutUntil", v),
    updateMemberMentionsEnabled: (serverId, userId, v) => setMemberField(serverId, userId, "mentionsEnabled", v),
    updateMemberStatus: (userId, status) => patchEverywhere(userId, { status }),
    updateMemberProfile: (userId, patch) => patchEverywhere(userId, patch),
    replaceMember: (serverId, member) =>
      set((s) => {
        const replace = (list: readonly ServerMember[] | undefined) =>
          list ? mapList(list, (m) => (m.userId === member.userId ? member : m)) : list;
        const members = replace(s.members[serverId]);
        const directory = replace(s.memberDirectory[serverId]);
        return changedOr(s, {
          members: members ? setKey(s.members, serverId, members) : s.members,
          memberDirectory: directory ? setKey(s.memberDirectory, serverId, directory) : s.memberDirectory,
        });
      }),
    setActiveChannel: (activeChannelId) => set((s) => changedOr(s, { activeChannelId })),
    setActiveTextChannel: (activeTextChannelId) => set((s) => changedOr(s, { activeTextChannelId })),
    reset: () => set({ ...EMPTY }),
  };
});
