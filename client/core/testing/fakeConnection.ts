import { HubConnectionState } from "@microsoft/signalr";
import type { HubConnectionLike } from "../realtime/connection";

/**
 * A hub connection without a network: records every invocation in order and
 * lets a test play the lifecycle (reconnecting, reconnected, closed) and
 * deliver events as the hub client would.
 */
export class FakeConnection implements HubConnectionLike {
  state: HubConnectionState = HubConnectionState.Disconnected;
  readonly calls: string[] = [];
  /** Errors thrown by the next start() calls, in order. */
  startFailures: Error[] = [];
  failInvoke: ((method: string, ...args: unknown[]) => boolean) | null = null;
  private handlers = new Map<string, ((...args: any[]) => void)[]>();
  private reconnecting: ((e?: Error) => void)[] = [];
  private reconnected: ((id?: string) => void)[] = [];
  private closed: ((e?: Error) => void)[] = [];

  constructor(readonly accessTokenFactory: () => Promise<string>) {}

  async start(): Promise<void> {
    this.state = HubConnectionState.Connecting;
    await this.accessTokenFactory();
    const failure = this.startFailures.shift();
    if (failure) {
      this.state = HubConnectionState.Disconnected;
      throw failure;
    }
    this.state = HubConnectionState.Connected;
  }

  async stop(): Promise<void> {
    this.state = HubConnectionState.Disconnected;
    this.closed.forEach((h) => h());
  }

  async invoke(method: string, ...args: unknown[]): Promise<unknown> {
    if (this.state !== HubConnectionState.Connected) throw new Error(`not connected: ${method}`);
    if (this.failInvoke?.(method, ...args)) throw new Error(`${method} refused`);
    this.calls.push([method, ...args].join(" "));
    return null;
  }

  /** Invocations other than the latency pings. */
  groupCalls(): string[] {
    return this.calls.filter((c) => c !== "Ping");
  }

  on(event: string, handler: (...args: any[]) => void): void {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }
  onreconnecting(h: (e?: Error) => void): void {
    this.reconnecting.push(h);
  }
  onreconnected(h: (id?: string) => void): void {
    this.reconnected.push(h);
  }
  onclose(h: (e?: Error) => void): void {
    this.closed.push(h);
  }

  emit(event: string, payload: unknown): void {
    this.handlers.get(event)?.forEach((h) => h(payload));
  }
  loseTransport(): void {
    this.state = HubConnectionState.Reconnecting;
    this.reconnecting.forEach((h) => h(new Error("transport lost")));
  }
  recover(): void {
    this.state = HubConnectionState.Connected;
    this.reconnected.forEach((h) => h("id"));
  }
  giveUp(): void {
    this.state = HubConnectionState.Disconnected;
    this.closed.forEach((h) => h(new Error("gave up")));
  }
}
