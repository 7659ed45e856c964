import { getStoredToken, getValidAccessToken, refreshSession } from "../session/session";
import { isSigningOut } from "../session/tokens";
import { createConnection, HubConnectionState, type HubConnectionLike } from "./connection";
import { showOwnStatus } from "../presence/presence";
import { publishPresence } from "../presence/presence";
import { useRealtimeStore } from "./realtimeStore";

export const PING_INTERVAL_MS = 20_000;

type ConnectionListener = (conn: HubConnectionLike) => void;
const connectionListeners = new Set<ConnectionListener>();

/**
 * Told of every new connection before it starts, so the app can attach its
 * event handlers; the hub itself knows none of them.
 */
export function onHubConnection(listener: ConnectionListener): () => void {
  connectionListeners.add(listener);
  return () => connectionListeners.delete(listener);
}

/** Which groups we want and which the hub has confirmed; kept across reconnections. */
const hub = {
  connection: null as HubConnectionLike | null,
  starting: null as Promise<void> | null,
  pingTimer: null as ReturnType<typeof setTimeout> | null,
  desiredServers: new Set<string>(),
  joinedServers: new Set<string>(),
  desiredChannel: null as string | null,
  joinedChannel: null as string | null,
  desiredConversation: null as string | null,
  joinedConversation: null as string | null,
};

const store = () => useRealtimeStore.getState();
const isConnected = () => hub.connection?.state === HubConnectionState.Connected;

function cancelPing(): void {
  if (hub.pingTimer !== null) clearTimeout(hub.pingTimer);
  hub.pingTimer = null;
}

function forgetJoined(): void {
  hub.joinedServers.clear();
  hub.joinedChannel = null;
  hub.joinedConversation = null;
}

/** Drops the connection; the wanted groups survive only when `keepDesired`. */
async function drop(keepDesired: boolean): Promise<void> {
  forgetJoined();
  cancelPing();
  store().setLatency(null);
  if (!keepDesired) {
    hub.desiredServers.clear();
    hub.desiredChannel = null;
    hub.desiredConversation = null;
  }
  const old = hub.connection;
  hub.connection = null;
  // A start still running belongs to the dropped connection; the next start must not wait on it.
  hub.starting = null;
  if (old && old.state !== HubConnectionState.Disconnected) await old.stop().catch(() => undefined);
}

/**
 * Joins one group. The hub refuses a group we no longer belong to (a server
 * removed, a channel deleted while we were away): that wish is dropped and the
 * other groups still get joined. A failure because the connection went away
 * is thrown; the next reconnection joins again.
 */
async function joinGroup(conn: HubConnectionLike, method: string, id: string, giveUp: () => void): Promise<boolean> {
  try {
    await conn.invoke(method, id);
    return true;
  } catch (error) {
    if (conn.state !== HubConnectionState.Connected) throw error;
    console.warn(`[signalr] ${method} ${id} refused`, error);
    giveUp();
    return false;
  }
}

/** Brings the joined groups in line with the wanted ones, one awaited call at a time. */
export async function reconcileHubMemberships(): Promise<void> {
  const conn = hub.connection;
  if (!conn || conn.state !== HubConnectionState.Connected) return;
  if (hub.joinedChannel !== null && hub.joinedChannel !== hub.desiredChannel) {
    await conn.invoke("LeaveChannel", hub.joinedChannel);
    hub.joinedChannel = null;
  }
  if (hub.joinedConversation !== null && hub.joinedConversation !== hub.desiredConversation) {
    await conn.invoke("LeaveConversation", hub.joinedConversation);
    hub.joinedConversation = null;
  }
  for (const id of [...hub.joinedServers]) {
    if (hub.desiredServers.has(id)) continue;
    await conn.invoke("LeaveServer", id);
    hub.joinedServers.delete(id);
  }
  for (const id of [...hub.desiredServers]) {
    if (hub.joinedServers.has(id)) continue;
    if (await joinGroup(conn, "JoinServer", id, () => hub.desiredServers.delete(id))) hub.joinedServers.add(id);
  }
  if (hub.desiredChannel !== null && hub.desiredChannel !== hub.joinedChannel) {
    const id = hub.desiredChannel;
    const refused = () => {
      if (hub.desiredChannel === id) hub.desiredChannel = null;
    };
    if (await joinGroup(conn, "JoinChannel", id, refused)) hub.joinedChannel = id;
  }
  if (hub.desiredConversation !== null && hub.desiredConversation !== hub.joinedConversation) {
    const id = hub.desiredConversation;
    const refused = () => {
      if (hub.desiredConversation === id) hub.desiredConversation = null;
    };
    if (await joinGroup(conn, "JoinConversation", id, refused)) hub.joinedConversation = id;
  }
}

/** Measures the round trip now and again every 20 seconds while connected. */
export async function measureLatency(): Promise<void> {
  cancelPing();
  const conn = hub.connection;
  if (!conn || conn.state !== HubConnectionState.Connected) {
    store().setLatency(null);
    return;
  }
  const started = performance.now();
  try {
    await conn.invoke("Ping");
    store().setLatency(Math.max(0, Math.round(performance.now() - started)));
  } catch {
    store().setLatency(null);
  }
  if (hub.connection === conn && hub.pingTimer === null) {
    hub.pingTimer = setTimeout(() => void measureLatency(), PING_INTERVAL_MS);
  }
}

function isAuthFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  return message.includes("Unauthorized") || message.includes("Status code '401'");
}

function attachLifecycle(conn: HubConnectionLike): void {
  conn.onreconnecting(() => {
    if (hub.connection !== conn) return;
    cancelPing();
    store().setStatus("connecting");
    store().setLatency(null);
    showOwnStatus("preference");
  });
  conn.onreconnected(() => {
    if (hub.connection !== conn) return;
    forgetJoined();
    store().setStatus("connected");
    void (async () => {
      try {
        await publishPresence();
        await reconcileHubMemberships();
        await measureLatency();
      } catch (error) {
        console.warn("[signalr] rejoining groups after reconnection failed", error);
        store().setStatus("error");
        store().setLatency(null);
      }
    })();
  });
  conn.onclose(() => {
    if (hub.connection !== conn) return;
    forgetJoined();
    cancelPing();
    store().setStatus("disconnected");
    store().setLatency(null);
    showOwnStatus("offline");
  });
}

async function onConnected(): Promise<void> {
  store().setStatus("connected");
  void measureLatency();
  await publishPresence().catch(() => undefined);
  await reconcileHubMemberships().catch((error: unknown) => console.warn("[signalr] joining groups failed", error));
}

async function connectFresh(): Promise<void> {
  await drop(true);
  const conn = createConnection(async () => (await getValidAccessToken({ minValiditySeconds: 60 })) ?? "");
  hub.connection = conn;
  attachLifecycle(conn);
  for (const listener of [...connectionListeners]) listener(conn);
  store().setStatus("connecting");
  try {
    await conn.start();
  } catch (error) {
    if (hub.connection !== conn) return;
    store().setLatency(null);
    if (!isAuthFailure(error)) {
      console.warn("[signalr] connection failed", error);
      store().setStatus("error");
      return;
    }
    const refreshed = await refreshSession();
    if (refreshed === null) {
      store().setStatus("disconnected");
      return;
    }
    try {
      await conn.start();
    } catch (second) {
      if (hub.connection !== conn) return;
      store().setLatency(null);
      store().setStatus(isAuthFailure(second) ? "disconnected" : "error");
      return;
    }
  }
  if (hub.connection === conn) await onConnected();
}

/** Connects, or reconciles when already connected. Failures end up in the status only. */
export async function startSignalR(): Promise<void> {
  const token = await getValidAccessToken({ minValiditySeconds: 60 }).catch(() => null);
  // A sign-out still holds its tokens for its own last calls; the hub stays down.
  if (token === null || isSigningOut()) {
    store().setStatus("disconnected");
    store().setLatency(null);
    return;
  }
  if (isConnected()) {
    await reconcileHubMemberships().catch((error: unknown) => console.warn("[signalr] joining groups failed", error));
    return;
  }
  if (hub.starting) {
    await hub.starting;
    return;
  }
  const starting: Promise<void> = connectFresh().finally(() => {
    if (hub.starting === starting) hub.starting = null;
  });
  hub.starting = starting;
  await starting;
}

export async function stopSignalR(): Promise<void> {
  await drop(false);
  store().setStatus("disconnected");
  store().setLatency(null);
  showOwnStatus("offline");
}

/** After a token refresh: reconnect with the new token, keeping the wanted groups. */
export async function restartSignalR(): Promise<void> {
  const token = await getValidAccessToken({ minValiditySeconds: 30 }).catch(() => null);
  if (token === null) {
    await stopSignalR();
    return;
  }
  await drop(true);
  await startSignalR();
}

/** Starts the connection when there is none; reconciles a live one; otherwise only the wish counts. */
async function connectOrReconcile(): Promise<void> {
  if ((await getStoredToken("accessToken")) === null) return;
  const conn = hub.connection;
  if (!conn || conn.state === HubConnectionState.Disconnected) await startSignalR();
  else await reconcileHubMemberships();
}

export async function joinServer(serverId: string): Promise<void> {
  hub.desiredServers.add(serverId);
  await connectOrReconcile();
}

export async function leaveServer(serverId: string): Promise<void> {
  hub.desiredServers.delete(serverId);
  if (!isConnected()) hub.joinedServers.delete(serverId);
  else await reconcileHubMemberships();
}

export async function joinChannel(channelId: string): Promise<void> {
  hub.desiredChannel = channelId;
  await connectOrReconcile();
}

export async function leaveChannel(channelId: string): Promise<void> {
  if (hub.desiredChannel === channelId) hub.desiredChannel = null;
  if (hub.joinedChannel === channelId) await reconcileHubMemberships();
}

export async function joinConversation(conversationId: string): Promise<void> {
  hub.desiredConversation = conversationId;
  await connectOrReconcile();
}

export async function leaveConversation(conversationId: string): Promise<void> {
  if (hub.desiredConversation === conversationId) hub.desiredConversation = null;
  if (hub.joinedConversation === conversationId) await reconcileHubMemberships();
}

export async function sendTyping(channelId: string): Promise<void> {
  if (isConnected()) await hub.connection!.invoke("StartTyping", channelId).catch(() => undefined);
}

export async function sendConversationTyping(conversationId: string): Promise<void> {
  if (isConnected()) await hub.connection!.invoke("StartConversationTyping", conversationId).catch(() => undefined);
}

/** Read-only view of the wanted and joined groups, for diagnostics and tests. */
export function hubMembership() {
  return {
    desiredServers: [...hub.desiredServers],
    joinedServers: [...hub.joinedServers],
    desiredChannel: hub.desiredChannel,
    joinedChannel: hub.joinedChannel,
    desiredConversation: hub.desiredConversation,
    joinedConversation: hub.joinedConversation,
  };
}
