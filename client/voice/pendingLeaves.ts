import { conversationApi } from "../core/api/conversationApi";
import { ApiError } from "../core/api/http";
import { channelVoiceApi } from "../core/api/messageApi";
import type { VoiceScope } from "../core/voiceLink/voiceStore";

/** Leaves the service has not heard yet, kept across restarts in local storage. */
export const PENDING_LEAVES_KEY = "vesmoro.voice.pendingLeaves";
export const PENDING_LEAVE_RETRY_MS = 500;

export interface PendingLeave {
  scope: VoiceScope;
  roomId: string;
}

export function sendVoiceLeave(scope: VoiceScope, roomId: string): Promise<void> {
  return scope === "channel" ? channelVoiceApi.leave(roomId) : conversationApi.leaveVoice(roomId);
}

export function readPendingLeaves(storage: Pick<Storage, "getItem"> = localStorage): PendingLeave[] {
  try {
    const raw: unknown = JSON.parse(storage.getItem(PENDING_LEAVES_KEY) ?? "[]");
    if (!Array.isArray(raw)) return [];
    return raw.flatMap((e: unknown) => {
      if (typeof e !== "object" || e === null) return [];
      const { scope, roomId } = e as Record<string, unknown>;
      if (scope !== "channel" && scope !== "conversation") return [];
      if (typeof roomId !== "string" || roomId.trim() === "") return [];
      return [{ scope, roomId }];
    });
  } catch {
    return [];
  }
}

function writePendingLeaves(list: readonly PendingLeave[], storage: Pick<Storage, "setItem" | "removeItem">): void {
  try {
    if (list.length === 0) storage.removeItem(PENDING_LEAVES_KEY);
    else storage.setItem(PENDING_LEAVES_KEY, JSON.stringify(list));
  } catch {
    // A full or refused storage loses the retry, not the leave already tried.
  }
}

export interface PendingLeaveDeps {
  storage: Storage;
  isOnline(): boolean;
  send(entry: PendingLeave): Promise<void>;
}

const defaultDeps = (): PendingLeaveDeps => ({
  storage: localStorage,
  isOnline: () => typeof navigator === "undefined" || navigator.onLine !== false,
  send: (e) => sendVoiceLeave(e.scope, e.roomId),
});

/**
 * The queue that makes sure the service learns of every leave: one entry per
 * room, flushed in order, single-flight with a run-again flag, retried only
 * when something new happens (a leave, an enqueue, the network coming back).
 */
export function createPendingLeaveQueue(deps: PendingLeaveDeps = defaultDeps()) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running: Promise<void> | null = null;
  let again = false;

  function schedule(): void {
    if (!deps.isOnline() || timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      void flush();
    }, PENDING_LEAVE_RETRY_MS);
  }

  async function run(): Promise<void> {
    let list = readPendingLeaves(deps.storage);
    while (list.length > 0) {
      try {
        await deps.send(list[0]!);
      } catch (error) {
        const refused = error instanceof ApiError && error.status !== null && error.status >= 400 && error.status < 500;
        if (!refused) return;
      }
      // Re-read: an enqueue may have happened while the request ran.
      const [done] = list;
      list = readPendingLeaves(deps.storage).filter((e) => !(e.scope === done!.scope && e.roomId === done!.roomId));
      writePendingLeaves(list, deps.storage);
    }
  }

  function flush(): Promise<void> {
    if (!deps.isOnline()) return Promise.resolve();
    if (running) {
      again = true;
      return running;
    }
    running = run().finally(() => {
      running = null;
      if (again) {
        again = false;
        schedule();
      }
    });
    return running;
  }

  function enqueue(scope: VoiceScope, roomId: string): void {
    const list = readPendingLeaves(deps.storage).filter((e) => !(e.scope === scope && e.roomId === roomId));
    writePendingLeaves([...list, { scope, roomId }], deps.storage);
    schedule();
  }

  return { enqueue, flush, schedule };
}

export type PendingLeaveQueue = ReturnType<typeof createPendingLeaveQueue>;

let shared: PendingLeaveQueue | null = null;

/** The client's one queue, made on first use. */
export function pendingLeaves(): PendingLeaveQueue {
  shared ??= createPendingLeaveQueue();
  return shared;
}
