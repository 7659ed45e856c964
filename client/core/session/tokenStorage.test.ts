import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  clearTokens,
  onSessionNotKept,
  readToken,
  resetTokenStorageForTests,
  tokensSavedForTests,
  writeTokens,
} from "./tokenStorage";

/**
 * A stand-in for the host's credential commands: a map, a store that fails
 * (null), or one whose writes wait on a keyring prompt nobody answers ("prompt").
 */
function installHost(store: Map<string, string> | null | "prompt") {
  const calls: string[] = [];
  window.__VESMORO_HOST__ = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      calls.push(command);
      if (store === "prompt") return command === "credentials_set" ? new Promise(() => undefined) : null;
      if (!store) throw "Kimlik bilgisi deposuna ulaşılamadı.";
      const key = String(args?.key);
      if (command === "credentials_get") return store.get(key) ?? null;
      if (command === "credentials_set") return void store.set(key, String(args?.value));
      if (command === "credentials_delete") return void store.delete(key);
      throw `unknown ${command}`;
    },
    listen: async () => 1,
    unlisten: () => {},
    channel: () => ({ id: 1, close: () => {} }),
  };
  return calls;
}

beforeEach(() => {
  localStorage.clear();
  resetTokenStorageForTests();
});
afterEach(() => {
  delete window.__VESMORO_HOST__;
});

describe("token storage", () => {
  it("uses the page's storage in a browser", async () => {
    await writeTokens("a1", "r1");
    expect(localStorage.getItem("refreshToken")).toBe("r1");
    expect(await readToken("accessToken")).toBe("a1");
    await clearTokens();
    expect(localStorage.getItem("accessToken")).toBeNull();
  });

  it("keeps tokens in the host's credential store and never in the page's storage", async () => {
    const store = new Map<string, string>();
    installHost(store);
    await writeTokens("a1", "r1");
    await tokensSavedForTests();
    expect(Object.fromEntries(store)).toEqual({ accessToken: "a1", refreshToken: "r1" });
    expect(localStorage.length).toBe(0);
    expect(await readToken("refreshToken")).toBe("r1");
    await clearTokens();
    expect(store.size).toBe(0);
  });

  it("moves tokens an older build left in the page's storage into the credential store", async () => {
    localStorage.setItem("accessToken", "old-a");
    localStorage.setItem("refreshToken", "old-r");
    const store = new Map<string, string>();
    installHost(store);
    expect(await readToken("accessToken")).toBe("old-a");
    await readToken("refreshToken");
    expect(store.get("refreshToken")).toBe("old-r");
    expect(localStorage.getItem("accessToken")).toBeNull();
    expect(localStorage.getItem("refreshToken")).toBeNull();
  });

  it("without a credential store keeps the session for this run only, never in the clear", async () => {
    localStorage.setItem("refreshToken", "old-r");
    installHost(null);
    expect(await readToken("refreshToken")).toBe("old-r");
    expect(localStorage.getItem("refreshToken")).toBeNull();
    await writeTokens("a2", "r2");
    expect(localStorage.length).toBe(0);
    expect(await readToken("accessToken")).toBe("a2");
    await clearTokens();
    expect(await readToken("accessToken")).toBeNull();
  });

  it("reads each token from the store once, however many ask at the same time", async () => {
    const store = new Map([["accessToken", "a1"]]);
    const calls = installHost(store);
    const answers = await Promise.all([1, 2, 3].map(() => readToken("accessToken")));
    expect(answers).toEqual(["a1", "a1", "a1"]);
    expect(await readToken("refreshToken")).toBeNull();
    expect(await readToken("refreshToken")).toBeNull();
    expect(calls.filter((c) => c === "credentials_get")).toEqual(["credentials_get", "credentials_get"]);
    // A new pair is what the page uses from then on, without asking the store.
    await writeTokens("a2", "r2");
    expect(await readToken("accessToken")).toBe("a2");
    expect(calls.filter((c) => c === "credentials_get")).toHaveLength(2);
  });

  it("does not wait for a store whose prompt nobody answers", async () => {
    const calls = installHost("prompt");
    let told = 0;
    onSessionNotKept(() => told++);
    await writeTokens("a1", "r1");
    expect(await readToken("accessToken")).toBe("a1");
    expect(await readToken("refreshToken")).toBe("r1");
    // The first write waits on the prompt; a newer pair replaces the one queued behind it.
    await writeTokens("a2", "r2");
    expect(await readToken("refreshToken")).toBe("r2");
    expect(calls).toEqual(["credentials_set"]);
    expect(told).toBe(0);
  });

  it("tells once that the session will not be kept when the store refuses it", async () => {
    installHost(null);
    const heard: string[] = [];
    onSessionNotKept(() => heard.push("early"));
    await writeTokens("a1", "r1");
    await tokensSavedForTests();
    await writeTokens("a2", "r2");
    await tokensSavedForTests();
    onSessionNotKept(() => heard.push("late"));
    expect(heard).toEqual(["early", "late"]);
    expect(await readToken("accessToken")).toBe("a2");
    expect(localStorage.length).toBe(0);
  });

  it("a read still answering does not undo a sign-in made meanwhile", async () => {
    let answer: (value: string | null) => void = () => undefined;
    window.__VESMORO_HOST__ = {
      invoke: async (command: string) => (command === "credentials_get" ? new Promise((r) => (answer = r)) : null),
      listen: async () => 1,
      unlisten: () => {},
      channel: () => ({ id: 1, close: () => {} }),
    };
    const read = readToken("accessToken");
    await Promise.resolve();
    await writeTokens("fresh", "r");
    answer("stale");
    expect(await read).toBe("fresh");
    expect(await readToken("accessToken")).toBe("fresh");
  });
});
