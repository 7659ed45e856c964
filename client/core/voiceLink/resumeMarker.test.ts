import { describe, expect, it } from "vitest";
import { readResumeMarker, RESUME_KEY } from "./resumeMarker";

const storeOf = (value: string | null) => ({ getItem: (key: string) => (key === RESUME_KEY ? value : null) });

describe("voice resume marker", () => {
  it.each([
    [null, null],
    ["not json", null],
    ['"channel"', null],
    ['{"scope":"server","roomId":"r"}', null],
    ['{"scope":"channel","roomId":"   "}', null],
    ['{"scope":"channel","roomId":7}', null],
    ['{"scope":"channel","roomId":"v1","serverId":"s1"}', { scope: "channel", roomId: "v1", serverId: "s1" }],
    ['{"scope":"channel","roomId":"v1","serverId":""}', { scope: "channel", roomId: "v1", serverId: null }],
    ['{"scope":"conversation","roomId":"c1","serverId":5,"extra":1}', { scope: "conversation", roomId: "c1", serverId: null }],
  ])("%j reads as %j", (stored, expected) => {
    expect(readResumeMarker(storeOf(stored))).toEqual(expected);
  });

  it("a storage that throws reads as absent", () => {
    expect(readResumeMarker({ getItem: () => { throw new Error("denied"); } })).toBeNull();
  });
});
