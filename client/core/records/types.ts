/**
 * The JSON records the chat service exchanges over REST and the hub.
 * Identifiers are opaque strings, times are ISO 8601 texts; a field typed
 * `T | null` may also be missing on the wire and is read the same way.
 */

export type Presence = "online" | "idle" | "dnd" | "offline";
export const PRESENCE_VALUES: readonly Presence[] = ["online", "idle", "dnd", "offline"];

/** The signed-in user's own account record. */
export interface User {
  id: string;
  username: string;
  displayName: string;
  email: string;
  avatarUrl: string | null;
  bannerUrl: string | null;
  aboutMe: string | null;
  pronouns: string | null;
  status: Presence;
  isPlatformAdmin: boolean;
  allowDirectMessagesFromNonFriends: boolean;
}

/** What sign-in, registration, handoff and refresh answer. */
export interface SignInResult {
  user: User;
  accessToken: string;
  refreshToken: string;
}

export interface SessionInfo {
  id: string;
  deviceLabel: string | null;
  userAgent: string | null;
  ipAddress: string | null;
  lastSeenAt: string | null;
  isCurrent: boolean;
}

export interface Server {
  id: string;
  name: string;
  iconUrl: string | null;
  backgroundUrl: string | null;
  ownerId: string;
  vanityCode: string | null;
  currentUserPermissions: string[];
  memberCount: number;
  createdAt: string;
}

export type ChannelType = "text" | "voice";

export interface Channel {
  id: string;
  serverId: string;
  name: string;
  type: ChannelType;
  topic: string | null;
  categoryId: string | null;
  position: number;
  slowmodeSeconds: number;
  effectivePermissions: string[];
  currentUserPermissions?: string[] | null;
}

export interface ChannelCategory {
  id: string;
  serverId: string;
  name: string;
  position: number;
}

export interface ServerMember {
  userId: string;
  username: string;
  displayName: string;
  nickname: string | null;
  avatarUrl: string | null;
  status: Presence;
  roleIds: string[];
  isMuted: boolean;
  isTextMuted: boolean;
  timedOutUntil: string | null;
  mentionsEnabled: boolean;
  joinedAt: string;
  isBot: boolean;
}

export interface Role {
  id: string;
  name: string;
  colorHex: string | null;
  permissions: string[];
  position: number;
  isSystemDefault: boolean;
  displaySeparately: boolean;
  mentionable: boolean;
}

export type OverrideTargetType = "Everyone" | "Role" | "Member";

export interface PermissionOverride {
  targetType: OverrideTargetType;
  targetRoleId: string | null;
  targetUserId: string | null;
  allowPermissions: string[];
  denyPermissions: string[];
}

export interface MessageReference {
  authorId: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  content: string;
  isDeleted: boolean;
}

export interface Attachment {
  id: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  url: string;
}

export interface CustomEmojiRef {
  id: string;
  name: string;
  imageUrl: string;
}

export interface Reaction {
  key: string;
  kind: "unicode" | "custom";
  unicodeEmoji: string | null;
  customEmoji: CustomEmojiRef | null;
  count: number;
  reactedByCurrentUser: boolean;
}

export interface LinkPreview {
  url: string;
  title: string | null;
  description: string | null;
  siteName: string | null;
  imageUrl: string | null;
}

export interface PollOption {
  id: string;
  label: string;
  voteCount: number;
  votedByCurrentUser: boolean;
}

export interface Poll {
  question: string;
  options: PollOption[];
  multipleChoice: boolean;
  closesAt: string | null;
  isClosed: boolean;
  totalVoters: number;
}

/** A channel message; conversation messages carry `conversationId` instead. */
export interface Message {
  id: string;
  channelId?: string;
  conversationId?: string;
  authorId: string;
  authorUsername: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  content: string;
  createdAt: string;
  editedAt: string | null;
  pinnedAt: string | null;
  isDeleted: boolean;
  replyTo: MessageReference | null;
  forwardedFrom: { channelName: string; authorDisplayName: string } | null;
  attachments: Attachment[];
  reactions: Reaction[];
  linkPreview: LinkPreview | null;
  poll: Poll | null;
}

export interface ConversationMember {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  isOwner: boolean;
}

export interface ConversationSummary {
  id: string;
  type: "direct" | "group";
  name: string | null;
  members: ConversationMember[];
  lastMessage: Message | null;
  lastMessageAt: string | null;
  updatedAt: string;
}

export interface UserRef {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
}

export interface Friend extends UserRef {
  status: Presence;
  directConversationId: string | null;
  friendsSince: string;
}

export interface FriendRequest {
  friendshipId: string;
  user: UserRef & { status: Presence };
  createdAt: string;
}

export interface FriendsOverview {
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: UserRef[];
  blockedByUsers: UserRef[];
}

export type RelationshipState = "none" | "friends" | "incoming" | "outgoing" | "blocked" | "rejected";

export interface UserSearchResult extends UserRef {
  status: Presence;
  relationshipState: RelationshipState;
  friendshipId: string | null;
}

export interface Invite {
  id: string;
  code: string;
  createdAt: string;
  creatorDisplayName: string;
  maxUses: number | null;
  useCount: number;
  expiresAt: string | null;
}

export interface InvitePreview {
  serverId: string;
  serverName: string;
  serverIconUrl: string | null;
  memberCount: number;
  expiresAt: string | null;
  maxUses: number | null;
  useCount: number;
}

export interface Ban {
  id: string;
  userId: string;
  username: string;
  displayName: string;
  reason: string | null;
  actorDisplayName: string;
  createdAt: string;
  isActive: boolean;
  liftedAt: string | null;
}

export interface ModerationLogEntry {
  id: string;
  actionType: string;
  actorDisplayName: string;
  targetDisplayName: string;
  createdAt: string;
  reason: string | null;
}

export interface CustomEmoji {
  id: string;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
  isExternal: boolean;
  sourceServerName: string | null;
}

export interface ReactionRoleBinding {
  id: string;
  channelId: string;
  messageId: string;
  emojiKey: string;
  roleId: string;
}

export interface ReadState {
  channelId: string;
  unreadCount: number;
  firstUnreadAt: string | null;
  firstUnreadMessageId: string | null;
  lastReadAt: string | null;
  lastReadMessageId: string | null;
}

export interface SlashCommand {
  id: string;
  name: string;
  description: string;
  botDisplayName: string;
  botAvatarUrl: string | null;
  options?: { name: string; required: boolean }[];
}

export interface VoiceParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
}

export interface VoiceJoinTicket {
  token: string;
  url: string;
  participants: VoiceParticipant[];
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
}

export interface ChannelVoiceState {
  channelId: string;
  participants: VoiceParticipant[];
}

export interface LegalSection {
  title: string;
  paragraphs: string[];
  bullets: string[];
}

export interface LegalDocument {
  slug: string;
  /** Sent back as it came when the user accepts the document. */
  version: string | number;
  title: string;
  summary: string;
  /** A short label over the title; may be empty. */
  eyebrow: string;
  /** When the current version was published, shown as the version text; may be empty. */
  updatedAt: string;
  requiredForRegistration: boolean;
  /** The text; a service that sends one plain text gets one untitled section of its paragraphs. */
  sections: LegalSection[];
}

export interface ProfileSummary {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  isBot: boolean;
  isCurrentUser: boolean;
  directConversationId: string | null;
  mutualServers: { serverId: string; name: string; iconUrl: string | null; memberCount: number }[];
  mutualFriends: UserRef[];
}

/** Upload session answered by every `.../upload-session` call. */
export interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string> | [string, string][];
  objectKey: string;
  publicUrl: string;
}

export interface MessagePage {
  messages: Message[];
  hasMore: boolean;
  oldestId: string | null;
}

export interface MessageContext {
  messages: Message[];
  hasOlder: boolean;
  messageId: string;
}

export interface MemberDirectoryPage {
  members: ServerMember[];
  nextCursor: string | null;
}
