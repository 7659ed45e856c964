/**
 * The desktop host's bridge object. The host injects it as
 * `window.__VESMORO_HOST__` before any page script runs; in a plain browser it
 * is absent. Everything in the client reaches the host through this module.
 */

/** One delivery of a host event, as the bridge hands it to a listener. */
export interface HostEventMessage<T = unknown> {
  event: string;
  /** The listener id that `listen` resolved with. */
  id: number;
  payload: T;
}

/** Receives one host event. */
export type HostEventHandler<T = unknown> = (message: HostEventMessage<T>) => void;

/** An event channel handed to the host as a `handler` argument. */
export interface HostChannel {
  readonly id: number;
  close(): void;
}

export interface HostBridge {
  /** Runs an own command or a permitted `plugin:…|…` operation. A Blob (a File), ArrayBuffer or typed array as an argument travels as a byte array. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a host event; resolves with the id that `unlisten` takes. */
  listen(event: string, handler: HostEventHandler): Promise<number>;
  unlisten(event: string, id: number): Promise<void> | void;
  channel(onMessage: (message: unknown) => void): HostChannel;
}

declare global {
  interface Window {
    __VESMORO_HOST__?: HostBridge;
  }
}

/**
 * A failed host call. Own commands reject with one of their fixed plain texts;
 * the text becomes the message so views can show it as it stands.
 */
export class HostCommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HostCommandError";
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VESMORO_HOST__;
}

/** The text a host rejection carries: the plain string, else an error's message. */
export function hostErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Calls the host and turns a rejection into a HostCommandError with the host's
 * text. Callers check for the host first; calling without it is a bug.
 */
export async function invokeHost<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const host = hostBridge();
  if (!host) throw new HostCommandError(`${command}: not running in the desktop host`);
  try {
    return (await host.invoke(command, args)) as T;
  } catch (error) {
    throw new HostCommandError(hostErrorText(error));
  }
}

// A malformed delivery gives no payload rather than throwing inside the bridge.
function eventPayload(message: unknown): unknown {
  return typeof message === "object" && message !== null && "payload" in message ? message.payload : undefined;
}

/**
 * Subscribes to a host event. Outside the host this is a no-op whose stop
 * function does nothing, so callers need no branch of their own.
 */
export async function listenHost<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = hostBridge();
  if (!host) return () => {};
  const id = await host.listen(event, (message) => handler(eventPayload(message) as T));
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    void Promise.resolve()
      .then(() => host.unlisten(event, id))
      .catch((error: unknown) => console.warn("[app] host event unlisten failed", event, error));
  };
}
