import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeConnection } from "../testing/fakeConnection";
import { makeJwt } from "../testing/fakeService";

vi.mock("../session/session", async (original) => ({
  ...(await original<typeof import("../session/session")>()),
  refreshSession: vi.fn(async () => null),
}));
vi.mock("../presence/presence", () => ({
  publishPresence: vi.fn(async () => undefined),
  showOwnStatus: vi.fn(),
}));

import { setConnectionFactory } from "./connection";
import * as hub from "./hub";
import { useRealtimeStore } from "./realtimeStore";
import { refreshSession } from "../session/session";
import { publishPresence } from "../presence/presence";
import { forgetHeldTokensForTests } from "../session/tokens";

let connections: FakeConnection[] = [];
const last = () => connections[connections.length - 1]!;

beforeEach(async () => {
  // failures are expected here; their diagnostic lines would only clutter the run
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await hub.stopSignalR();
  connections = [];
  setConnectionFactory((factory) => {
    const conn = new FakeConnection(factory);
    connections.push(conn);
    return conn;
  });
  localStorage.clear();
  localStorage.setItem("accessToken", makeJwt(900));
  localStorage.setItem("refreshToken", "r");
  forgetHeldTokensForTests();
  vi.mocked(refreshSession).mockReset().mockResolvedValue(null);
  vi.mocked(publishPresence).mockClear();
});
afterEach(() => hub.stopSignalR());

describe("hub groups", () => {
  it("joining a channel while disconnected joins every wanted server before the channel", async () => {
    localStorage.removeItem("accessToken");
    forgetHeldTokensForTests();
    await hub.joinServer("s1");
    await hub.joinServer("s2");
    expect(connections).toHaveLength(0); // without a token only the wish is kept

    localStorage.setItem("accessToken", makeJwt(900));
    forgetHeldTokensForTests();
    await hub.joinChannel("c1");
    expect(last().groupCalls()).toEqual(["JoinServer s1", "JoinServer s2", "JoinChannel c1"]);
    expect(useRealtimeStore.getState().status).toBe("connected");
    expect(useRealtimeStore.getState().latencyMs).toEqual(expect.any(Number));
    expect(publishPresence).toHaveBeenCalledTimes(1);
  });

  it("switching channels leaves the old one before joining the new one", async () => {
    await hub.joinServer("s1");
    await hub.joinChannel("a");
    await hub.joinChannel("b");
    await hub.leaveChannel("a"); // no longer wanted nor joined: nothing to do
    expect(last().groupCalls()).toEqual(["JoinServer s1", "JoinChannel a", "LeaveChannel a", "JoinChannel b"]);
  });

  it("leaves a conversation and a server that are no longer wanted", async () => {
    await hub.joinServer("s1");
    await hub.joinServer("s2");
    await hub.joinConversation("k1");
    await hub.leaveConversation("k1");
    await hub.leaveServer("s1");
    expect(last().groupCalls().slice(3)).toEqual(["LeaveConversation k1", "LeaveServer s1"]);
    expect(hub.hubMembership()).toMatchObject({ joinedServers: ["s2"], joinedConversation: null });
  });

  it("after a reconnection every wanted group is joined again and presence is sent again", async () => {
    await hub.joinServer("s1");
    await hub.joinChannel("c1");
    const conn = last();
    conn.loseTransport();
    expect(useRealtimeStore.getState()).toMatchObject({ status: "connecting", latencyMs: null });
    await hub.joinConversation("k1"); // only recorded while reconnecting
    conn.recover();
    await vi.waitFor(() => expect(conn.groupCalls()).toHaveLength(5));
    expect(conn.groupCalls().slice(2)).toEqual(["JoinServer s1", "JoinChannel c1", "JoinConversation k1"]);
    expect(publishPresence).toHaveBeenCalledTimes(2);
    expect(useRealtimeStore.getState().status).toBe("connected");
  });

  it("a server refused on rejoin (removed while away) does not keep the others or the channel from being joined", async () => {
    await hub.joinServer("s1");
    await hub.joinServer("s2");
    await hub.joinChannel("c2");
    const conn = last();
    conn.loseTransport();
    conn.failInvoke = (m, id) => m === "JoinServer" && id === "s1";
    conn.recover();
    await vi.waitFor(() => expect(conn.groupCalls().slice(3)).toEqual(["JoinServer s2", "JoinChannel c2"]));
    expect(useRealtimeStore.getState().status).toBe("connected");
    expect(hub.hubMembership()).toMatchObject({ desiredServers: ["s2"], joinedServers: ["s2"], joinedChannel: "c2" });
  });

  it("a rejoin cut short by the connection going away ends in the error status", async () => {
    await hub.joinServer("s1");
    const conn = last();
    conn.loseTransport();
    conn.failInvoke = (m) => {
      if (m === "JoinServer") conn.state = "Disconnected" as never;
      return m === "JoinServer";
    };
    conn.recover();
    await vi.waitFor(() => expect(useRealtimeStore.getState().status).toBe("error"));
    expect(hub.hubMembership().desiredServers).toEqual(["s1"]);
  });

  it("when reconnection gives up the status is disconnected and a later join connects anew", async () => {
    await hub.joinServer("s1");
    last().loseTransport();
    last().giveUp();
    expect(useRealtimeStore.getState()).toMatchObject({ status: "disconnected", latencyMs: null });
    expect(hub.hubMembership().joinedServers).toEqual([]);

    await hub.joinChannel("c9");
    expect(connections).toHaveLength(2);
    expect(last().groupCalls()).toEqual(["JoinServer s1", "JoinChannel c9"]);
  });

  it("stopping forgets the wanted groups", async () => {
    await hub.joinServer("s1");
    await hub.stopSignalR();
    expect(useRealtimeStore.getState().status).toBe("disconnected");
    await hub.joinChannel("c1");
    expect(last().groupCalls()).toEqual(["JoinChannel c1"]);
  });

  it("restart keeps the wanted groups on a new connection", async () => {
    await hub.joinServer("s1");
    await hub.restartSignalR();
    expect(connections).toHaveLength(2);
    expect(connections[0]!.state).toBe("Disconnected");
    expect(last().groupCalls()).toEqual(["JoinServer s1"]);
  });

  it("a stop during a start lets the next join connect afresh", async () => {
    let release!: () => void;
    setConnectionFactory((factory) => {
      const conn = new FakeConnection(factory);
      if (connections.length === 0) conn.start = () => new Promise<void>((r) => (release = r));
      connections.push(conn);
      return conn;
    });
    const first = hub.joinServer("s1");
    await vi.waitFor(() => expect(connections).toHaveLength(1));
    await hub.stopSignalR();
    const second = hub.joinChannel("c1");
    release();
    await Promise.all([first, second]);
    expect(connections).toHaveLength(2);
    expect(last().groupCalls()).toEqual(["JoinChannel c1"]);
    expect(useRealtimeStore.getState().status).toBe("connected");
  });

  it("concurrent starts share one connection", async () => {
    await Promise.all([hub.startSignalR(), hub.startSignalR(), hub.joinServer("s1")]);
    expect(connections).toHaveLength(1);
  });
});

describe("hub start failures", () => {
  const unauthorized = () => new Error("Failed to complete negotiation with the server: Error: Unauthorized: Status code '401'");

  it.each([
    ["no token at all", { token: false, failures: [], refresh: false }, "disconnected", 0],
    ["an ordinary failure", { token: true, failures: [new Error("boom")], refresh: false }, "error", 0],
    ["401 and a failed refresh", { token: true, failures: [unauthorized()], refresh: false }, "disconnected", 1],
    ["401, refresh, then success", { token: true, failures: [unauthorized()], refresh: true }, "connected", 1],
    ["401, refresh, then 401 again", { token: true, failures: [unauthorized(), unauthorized()], refresh: true }, "disconnected", 1],
    ["401, refresh, then another failure", { token: true, failures: [unauthorized(), new Error("boom")], refresh: true }, "error", 1],
  ])("%s", async (_name, setup, status, refreshes) => {
    if (!setup.token) localStorage.removeItem("accessToken");
    forgetHeldTokensForTests();
    setConnectionFactory((factory) => {
      const conn = new FakeConnection(factory);
      conn.startFailures = [...setup.failures];
      connections.push(conn);
      return conn;
    });
    if (setup.refresh) {
      vi.mocked(refreshSession).mockResolvedValue({ accessToken: makeJwt(900), refreshToken: "r", user: {} as never });
    }
    await hub.startSignalR();
    expect(useRealtimeStore.getState().status).toBe(status);
    expect(refreshSession).toHaveBeenCalledTimes(refreshes);
    if (refreshes) expect(vi.mocked(refreshSession).mock.calls[0]).toEqual([]);
  });
});

describe("typing", () => {
  it("only sends typing while connected", async () => {
    await hub.sendTyping("c1");
    await hub.joinServer("s1");
    await hub.sendTyping("c1");
    await hub.sendConversationTyping("k1");
    expect(last().calls.filter((c) => c.startsWith("Start"))).toEqual(["StartTyping c1", "StartConversationTyping k1"]);
  });
});

