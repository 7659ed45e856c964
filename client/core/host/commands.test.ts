import { afterEach, describe, expect, it, vi } from "vitest";
import { isDesktopHost } from "../config/endpoints";
import type { HostBridge } from "./bridge";
import {
  checkForAppUpdate,
  installAppUpdate,
  isAutostartEnabled,
  onTrayAction,
  onUpdaterProgress,
  openExternalUrl,
  saveAttachment,
  setAutostartEnabled,
  syncTrayMenuState,
} from "./commands";
import { uploadToPresignedPost } from "./upload";
import { isWindowMaximized, minimizeWindow } from "./window";

afterEach(() => {
  delete window.__VESMORO_HOST__;
  vi.restoreAllMocks();
});

/** A stand-in bridge that records calls and answers from a table. */
function installBridge(answer: (command: string, args?: Record<string, unknown>) => Promise<unknown>) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const bridge: HostBridge = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return answer(command, args);
    },
    listen: () => Promise.resolve(7),
    unlisten: () => undefined,
    channel: () => ({ id: 1, close: () => undefined }),
  };
  window.__VESMORO_HOST__ = bridge;
  return calls;
}

describe("host wrappers outside the desktop host", () => {
  it("is not the desktop host", () => {
    expect(isDesktopHost()).toBe(false);
  });

  it.each([
    ["checkForAppUpdate", () => checkForAppUpdate(), "Updater yalnızca masaüstü uygulamasında çalışır."],
    ["installAppUpdate", () => installAppUpdate(), "Updater yalnızca masaüstü uygulamasında çalışır."],
    ["enable autostart", () => setAutostartEnabled(true), "Autostart is only available in the desktop runtime."],
    ["disable autostart", () => setAutostartEnabled(false), "Autostart is only available in the desktop runtime."],
  ])("%s fails with its fixed text", async (_name, call, text) => {
    await expect(call()).rejects.toThrow(text);
  });

  it("answers false for autostart and for maximised, and sync does nothing", async () => {
    expect(await isAutostartEnabled()).toBe(false);
    expect(await isWindowMaximized()).toBe(false);
    await expect(syncTrayMenuState(true, "online")).resolves.toBeUndefined();
    await expect(minimizeWindow()).resolves.toBeUndefined();
  });

  it("subscriptions are no-ops whose stop does nothing", async () => {
    const stopTray = await onTrayAction(() => undefined);
    const stopUpdater = await onUpdaterProgress(() => undefined);
    expect(() => {
      stopTray();
      stopUpdater();
    }).not.toThrow();
  });

  it("saves an attachment through a browser download without a path", async () => {
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });
    expect(await saveAttachment("https://cdn.example/a.png", "a.png")).toEqual({ status: "saved", path: null });
    expect(clicks[0]?.download).toBe("a.png");
    expect(clicks[0]?.href).toBe("https://cdn.example/a.png");
  });

  it.each(["javascript:alert(1)", "file:///etc/passwd", "not a url", "data:text/html,x"])(
    "refuses to open %s",
    async (url) => {
      const open = vi.spyOn(window, "open").mockReturnValue(null);
      await expect(openExternalUrl(url)).rejects.toThrow("Yalnızca http veya https bağlantıları açılabilir.");
      expect(open).not.toHaveBeenCalled();
    },
  );

  it("opens a web link in a new window without opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternalUrl("https://example.org/a?b=1");
    expect(open).toHaveBeenCalledWith("https://example.org/a?b=1", "_blank", "noopener,noreferrer");
  });
});

describe("host wrappers inside the desktop host", () => {
  it("passes the host's texts through and maps save results", async () => {
    const calls = installBridge((command, args) => {
      if (args?.["fileName"] === "cancel.txt") return Promise.resolve(null);
      if (command === "download_attachment_to_path") return Promise.resolve("/home/u/a.txt");
      return Promise.reject("Bağlantı açılamadı.");
    });
    expect(isDesktopHost()).toBe(true);
    expect(await saveAttachment("https://x/a", "a.txt")).toEqual({ status: "saved", path: "/home/u/a.txt" });
    expect(await saveAttachment("https://x/a", "cancel.txt")).toEqual({ status: "cancelled" });
    await expect(openExternalUrl("https://example.org")).rejects.toThrow("Bağlantı açılamadı.");
    expect(calls.at(-1)).toEqual(["open_external_url", { url: "https://example.org" }]);
  });

  it("reports any upload failure as the storage connection text and sends the bytes", async () => {
    const calls = installBridge(() => Promise.reject("Dosya yüklenemedi (500)."));
    const file = new File([new Uint8Array([1, 255])], "f.bin");
    const upload = uploadToPresignedPost({ uploadUrl: "https://s3/b", fields: { key: "k" } }, file);
    await expect(upload).rejects.toThrow("Dosya depolama servisine güvenli bağlantı kurulamadı.");
    // The file goes as it is: the host bridge carries a Blob's bytes in pieces.
    expect(calls[0]).toEqual(["upload_presigned_post", { url: "https://s3/b", fields: { key: "k" }, fileName: "f.bin", fileBytes: file }]);
  });

  it("hands subscribers the event payload and stops listening once", async () => {
    const unlistened: Array<[string, number]> = [];
    let deliver: ((message: unknown) => void) | undefined;
    window.__VESMORO_HOST__ = {
      invoke: () => Promise.resolve(null),
      listen: (_event, handler) => {
        deliver = handler as (message: unknown) => void;
        return Promise.resolve(42);
      },
      unlisten: (event, id) => void unlistened.push([event, id]),
      channel: () => ({ id: 1, close: () => undefined }),
    };
    const seen: unknown[] = [];
    const stop = await onTrayAction((payload) => seen.push(payload));
    deliver?.({ event: "vesmoro://tray-action", id: 42, payload: { kind: "logout", presence: null } });
    expect(seen).toEqual([{ kind: "logout", presence: null }]);
    stop();
    stop();
    await Promise.resolve();
    expect(unlistened).toEqual([["vesmoro://tray-action", 42]]);
  });

  it("only logs a failed tray sync", async () => {
    installBridge(() => Promise.reject("Tray menüsü güncellenemedi."));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(syncTrayMenuState(false, "dnd")).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("[app] tray menu sync failed", expect.anything());
  });
});
