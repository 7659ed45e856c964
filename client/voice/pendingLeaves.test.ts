import { beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../core/api/http";
import { createPendingLeaveQueue, PENDING_LEAVES_KEY, readPendingLeaves, type PendingLeave } from "./pendingLeaves";

let online = true;
let answers: Record<string, () => Promise<void>>;
const sent: string[] = [];
const queue = () =>
  createPendingLeaveQueue({
    storage: localStorage,
    isOnline: () => online,
    send: (e: PendingLeave) => (sent.push(e.roomId), (answers[e.roomId] ?? (() => Promise.resolve()))()),
  });
const stored = () => localStorage.getItem(PENDING_LEAVES_KEY);
const refuse = (status: number | null) => () => Promise.reject(new ApiError(status, null, "x"));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  online = true;
  answers = {};
  sent.length = 0;
});

describe("pending voice leaves", () => {
  it("reads only well-formed entries, reduced to scope and room", () => {
    localStorage.setItem(
      PENDING_LEAVES_KEY,
      JSON.stringify([{ scope: "channel", roomId: "v1", extra: 1 }, 5, { scope: "call", roomId: "x" }, { scope: "conversation", roomId: " " }]),
    );
    expect(readPendingLeaves()).toEqual([{ scope: "channel", roomId: "v1" }]);
    localStorage.setItem(PENDING_LEAVES_KEY, "{nope");
    expect(readPendingLeaves()).toEqual([]);
  });

  it("enqueuing the same room twice keeps one entry, moved to the end", () => {
    online = false;
    const q = queue();
    q.enqueue("channel", "v1");
    q.enqueue("conversation", "c1");
    q.enqueue("channel", "v1");
    expect(readPendingLeaves()).toEqual([{ scope: "conversation", roomId: "c1" }, { scope: "channel", roomId: "v1" }]);
  });

  it("offline it waits; back online a flush sends the leave and removes the key", async () => {
    online = false;
    const q = queue();
    q.enqueue("channel", "v1");
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toEqual([]);
    online = true;
    await q.flush();
    expect(sent).toEqual(["v1"]);
    expect(stored()).toBeNull();
  });

  it.each([
    ["a 404 is final: dropped", refuse(404), ["v2"], null],
    ["a 503 keeps the list and stops", refuse(503), [], ["v1", "v2"]],
    ["no answer keeps the list", refuse(null), [], ["v1", "v2"]],
  ])("%s", async (_name, first, laterSent, left) => {
    online = false;
    const q = queue();
    q.enqueue("channel", "v1");
    q.enqueue("channel", "v2");
    online = true;
    answers.v1 = first;
    await q.flush();
    expect(sent).toEqual(["v1", ...laterSent]);
    expect(stored() === null ? null : readPendingLeaves().map((e) => e.roomId)).toEqual(left);
  });

  it("an enqueue schedules one flush 500 ms later", async () => {
    const q = queue();
    q.enqueue("channel", "v1");
    q.enqueue("channel", "v2");
    await vi.advanceTimersByTimeAsync(499);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual(["v1", "v2"]);
    expect(stored()).toBeNull();
  });
});
