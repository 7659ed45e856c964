import { HubConnectionBuilder, HubConnectionState, LogLevel } from "@microsoft/signalr";
import { HUB_URL } from "../config/endpoints";

/** Reconnection delays; after the last failed attempt the connection closes for good. */
export const RECONNECT_DELAYS_MS = [0, 1000, 3000, 5000, 10000];

/**
 * The part of a hub connection the hub module uses. The SignalR client
 * implements it; tests put a small fake behind it to watch the order of calls.
 */
export interface HubConnectionLike {
  readonly state: HubConnectionState;
  start(): Promise<void>;
  stop(): Promise<void>;
  invoke(method: string, ...args: unknown[]): Promise<unknown>;
  on(event: string, handler: (...args: any[]) => void): void;
  onreconnecting(handler: (error?: Error) => void): void;
  onreconnected(handler: (connectionId?: string) => void): void;
  onclose(handler: (error?: Error) => void): void;
}

export type ConnectionFactory = (accessTokenFactory: () => Promise<string>) => HubConnectionLike;

/** JSON protocol, transports in the client's default order, standard timeouts. */
export const signalRConnection: ConnectionFactory = (accessTokenFactory) =>
  new HubConnectionBuilder()
    .withUrl(HUB_URL, { accessTokenFactory, withCredentials: true })
    .withAutomaticReconnect(RECONNECT_DELAYS_MS)
    .withServerTimeout(30_000)
    .withKeepAliveInterval(15_000)
    .configureLogging(LogLevel.Warning)
    .build();

let factory: ConnectionFactory = signalRConnection;

export function setConnectionFactory(next: ConnectionFactory): void {
  factory = next;
}

export function createConnection(accessTokenFactory: () => Promise<string>): HubConnectionLike {
  return factory(accessTokenFactory);
}

export { HubConnectionState };
