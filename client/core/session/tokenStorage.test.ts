import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearTokens, readToken, resetTokenStorageForTests, writeTokens } from "./tokenStorage";

/** A stand-in for the host's credential commands: a map, or a store that never answers. */
function installHost(store: Map<string, string> | null) {
  const calls: string[] = [];
  window.__VESMORO_HOST__ = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      calls.push(command);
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
});
