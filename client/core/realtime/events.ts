import { t } from "../../ui/i18n";
import { useChannelMessageStore } from "../messages/channelMessageStore";
import { useConversationStore } from "../conversations/conversationStore";
import { useFriendsStore } from "../friends/friendsStore";
import { applyUserProfileUpdate } from "../friends/profileFanOut";
import { mapNotification, normalizeTagCounts } from "../notifications/mapNotification";
import { useNotificationStore } from "../notifications/notificationStore";
import { offerDesktopNotification } from "../notifications/desktopNotifier";
import { asString, asStringOrNull, isObject, normalizePresence } from "../records/read";
import type { Message, Reaction } from "../records/types";
import { useReadStateStore } from "../readState/readStateStore";
import { reloadServer } from "../servers/serverLoader";
import { useServerStore } from "../servers/serverStore";
import { useAuthStore } from "../session/authStore";
import { toast } from "../toast/toastStore";
import { voice } from "../voiceLink/voiceLink";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import type { HubConnectionLike } from "./connection";
import { leaveServerLocally } from "./leaveServerLocally";
import { useRealtimeStore } from "./realtimeStore";
import { reloadConversationSummary, reloadFriendsOverview, sendNotificationRead } from "./reloads";
import { useServerActivityStore } from "./serverActivity";

export const TYPING_VISIBLE_MS = 3000;

type Payload = Record<string, unknown>;
const me = () => useAuthStore.getState().user?.id ?? null;
const str = (p: Payload, k: string) => asString(p[k]);

const typingTimers = new Map<string, ReturnType<typeof setTimeout>>();

/** Shows someone typing in a scope until 3 seconds after their latest typing event. */
export function showTyping(scopeId: string, p: Payload): void {
  const userId = str(p, "userId");
  if (!scopeId || !userId) return;
  useRealtimeStore.getState().setTyping(scopeId, {
    channelId: scopeId,
    userId,
    username: str(p, "username"),
    displayName: str(p, "displayName"),
  });
  const key = `${scopeId}:${userId}`;
  const old = typingTimers.get(key);
  if (old !== undefined) clearTimeout(old);
  typingTimers.set(
    key,
    setTimeout(() => {
      typingTimers.delete(key);
      useRealtimeStore.getState().clearTyping(scopeId, userId);
    }, TYPING_VISIBLE_MS),
  );
}

function onNewMessage(message: Message): void {
  const channelId = message.channelId;
  if (!isObject(message) || typeof message.id !== "string" || !channelId) return;
  const store = useChannelMessageStore.getState();
  const before = store.messages[channelId];
  store.appendMessage(message);
  // A repeated delivery must not count twice: only a message that was added counts.
  if (useChannelMessageStore.getState().messages[channelId] === before) return;
  const read = useReadStateStore.getState();
  const viewedAtBottom = read.viewportChannelId === channelId && read.viewportAtBottom;
  if (message.authorId !== me() && !viewedAtBottom) read.incrementFromMessage(channelId, message.id, message.createdAt);
}

/** `NotificationCreated`: read at once when it is about what the user is looking at. */
export function onNotificationCreated(raw: unknown): void {
  const item = mapNotification(raw);
  if (!item || (item.actorId !== null && item.actorId === me())) return;
  const notifications = useNotificationStore.getState();
  // The active channel and conversation stay selected while the other area is
  // shown; only the one of the area on screen is being looked at.
  const area = useWorkspaceStore.getState().activeWorkspace;
  const activeChannel = area === "server" ? useServerStore.getState().activeChannelId : null;
  if (!item.isRead && item.channelId !== null && item.channelId === activeChannel) {
    notifications.markNotificationAsRead(item.id);
    void sendNotificationRead(item.id);
    return;
  }
  const activeConversation = area === "friends" ? useConversationStore.getState().activeConversationId : null;
  if (!item.isRead && item.conversationId !== null && item.conversationId === activeConversation) {
    notifications.markConversationNotificationsAsRead(item.conversationId);
    void sendNotificationRead(item.id);
    return;
  }
  notifications.upsertNotification(item);
  if (item.type === "friendRequest" || item.type === "friendAccepted" || item.friendshipId !== null) void reloadFriendsOverview();
  offerDesktopNotification(item);
}

function reloadQuietly(serverId: string): void {
  if (!serverId) return;
  useServerActivityStore.getState().bump(serverId);
  void reloadServer(serverId).catch((error: unknown) => console.warn("[signalr] server reload failed", error));
}

function setOwnMemberField(p: Payload, apply: (serverId: string, userId: string) => void): void {
  const userId = me();
  if (userId) apply(str(p, "serverId"), userId);
}

function voicePing(p: Payload): void {
  if (str(p, "actorUserId") === me()) return;
  const conversationId = str(p, "conversationId");
  void reloadConversationSummary(conversationId);
  void voice().refreshConversationVoiceParticipants(conversationId).catch(() => undefined);
  const actor = str(p, "actorDisplayName").trim() || t("common.unknown");
  const label = str(p, "conversationName").trim() || t("signalr.voicePingDefaultLabel");
  toast.info(t("signalr.voicePingInvite", { actor, label }));
}

function voiceMove(p: Payload): void {
  if (voice().activeVoiceChannelId() !== str(p, "fromChannelId")) return;
  void voice()
    .joinVoiceChannel(str(p, "toChannelId"))
    .then((error) => {
      if (error === null) return;
      console.warn("[signalr] forced voice move failed", error);
      toast.error(t("signalr.voiceMoveFailed"));
    })
    .catch((error: unknown) => {
      console.warn("[signalr] forced voice move failed", error);
      toast.error(t("signalr.voiceMoveFailed"));
    });
}

function voiceState(scope: "channel" | "conversation", p: Payload): void {
  voice().applyVoiceStateChanged(scope, {
    action: str(p, "action"),
    scopeId: str(p, scope === "channel" ? "channelId" : "conversationId"),
    userId: str(p, "userId"),
    displayName: asStringOrNull(p.displayName),
    avatarUrl: asStringOrNull(p.avatarUrl),
  });
}

const servers = () => useServerStore.getState();
const channelMessages = () => useChannelMessageStore.getState();
const conversations = () => useConversationStore.getState();

/** Every hub event the client handles, with its effect on the stores. */
export const HUB_EVENTS: readonly (readonly [string, (p: Payload) => void])[] = [
  ["NewMessage", (p) => onNewMessage(p as unknown as Message)],
  ["MessageUpdated", (p) => channelMessages().applyBroadcastUpdate(p as unknown as Message)],
  ["MessageReactionUpdated", (p) =>
    channelMessages().mergeMessageReactions(str(p, "channelId"), str(p, "messageId"), (p.reactions ?? []) as Reaction[])],
  ["MessageDeleted", (p) => channelMessages().deleteMessage(str(p, "channelId"), str(p, "messageId"))],
  ["TypingStarted", (p) => showTyping(str(p, "channelId"), p)],
  ["PresenceChanged", (p) => servers().updateMemberStatus(str(p, "userId"), normalizePresence(p.status))],
  ["FriendPresenceChanged", (p) => {
    const status = normalizePresence(p.status);
    useFriendsStore.getState().updateFriendStatus(str(p, "userId"), status);
    servers().updateMemberStatus(str(p, "userId"), status);
  }],
  ["UserProfileUpdated", (p) =>
    applyUserProfileUpdate({
      userId: str(p, "userId"),
      displayName: str(p, "displayName"),
      avatarUrl: asStringOrNull(p.avatarUrl),
      ...(typeof p.username === "string" ? { username: p.username } : {}),
    })],
  ["FriendshipUpdated", (p) => {
    void reloadFriendsOverview();
    if (typeof p.directConversationId === "string" && p.directConversationId) void reloadConversationSummary(p.directConversationId);
  }],
  ["FriendshipRemoved", (p) => {
    useFriendsStore.getState().removeFriend(str(p, "userId"));
    void reloadFriendsOverview();
  }],
  ["UserBlockUpdated", () => void reloadFriendsOverview()],
  ["ChannelLayoutChanged", (p) => reloadQuietly(str(p, "serverId"))],
  ["ServerRolesChanged", (p) => reloadQuietly(str(p, "serverId"))],
  ["ServerMembersChanged", (p) => reloadQuietly(str(p, "serverId"))],
  ["ServerUpdated", (p) => reloadQuietly(str(p, "serverId"))],
  ["ServerRemoved", (p) => void leaveServerLocally(str(p, "serverId"))],
  ["PlatformAccessRevoked", () => void useAuthStore.getState().logout()],
  ["ServerMuteStateChanged", (p) => {
    const isMuted = p.isMuted === true;
    setOwnMemberField(p, (serverId, userId) => servers().updateMemberMute(serverId, userId, isMuted));
    voice().syncServerVoiceMuteState(str(p, "serverId"), isMuted);
  }],
  ["VoiceChannelMoveRequested", voiceMove],
  ["ServerTextMuteStateChanged", (p) =>
    setOwnMemberField(p, (serverId, userId) => servers().updateMemberTextMute(serverId, userId, p.isTextMuted === true))],
  ["ServerTimeoutStateChanged", (p) =>
    servers().updateMemberTimeout(str(p, "serverId"), str(p, "userId"), asStringOrNull(p.timedOutUntil))],
  ["ServerBanStateChanged", (p) => {
    if (str(p, "userId") === me() && p.isActive === true) void leaveServerLocally(str(p, "serverId"));
  }],
  ["NotificationCreated", (p) => onNotificationCreated(p)],
  ["NotificationCountsUpdated", (p) =>
    useNotificationStore.getState().applyCountsSnapshot(typeof p.unreadCount === "number" ? p.unreadCount : 0, normalizeTagCounts(p.channelTagCounts))],
  ["ConversationUpdated", (p) => void reloadConversationSummary(str(p, "conversationId"))],
  ["ConversationMessageCreated", (p) => conversations().appendMessage(p as unknown as Message)],
  ["ConversationMessageUpdated", (p) => conversations().applyBroadcastUpdate(p as unknown as Message)],
  ["ConversationMessageReactionUpdated", (p) =>
    conversations().mergeConversationMessageReactions(str(p, "conversationId"), str(p, "messageId"), (p.reactions ?? []) as Reaction[])],
  ["ConversationMessageDeleted", (p) => conversations().deleteMessage(str(p, "conversationId"), str(p, "messageId"))],
  ["ConversationTypingStarted", (p) => showTyping(str(p, "conversationId"), p)],
  ["VoiceStateChanged", (p) => voiceState("channel", p)],
  ["ConversationVoiceStateChanged", (p) => voiceState("conversation", p)],
  ["ConversationVoicePingReceived", voicePing],
];

/** Registers every handler; a malformed payload is logged, never thrown into the hub client. */
export function registerHubEvents(conn: HubConnectionLike): void {
  for (const [name, handler] of HUB_EVENTS) {
    conn.on(name, (payload: unknown) => {
      try {
        handler(isObject(payload) ? payload : {});
      } catch (error) {
        console.warn(`[signalr] ${name} handler failed`, error);
      }
    });
  }
}
