// Debian's Chromium driven by puppeteer-core with the flags of design.md
// section 6 and a fresh profile folder per launch.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer, { type Browser } from "puppeteer-core";

export const CHROMIUM = "/usr/bin/chromium";

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--use-fake-ui-for-media-stream",
  "--use-fake-device-for-media-stream",
];

export interface LaunchedBrowser {
  browser: Browser;
  close(): Promise<void>;
}

/** Launches Chromium; `extraFlags` adds e.g. --allow-loopback-in-peer-connection. */
export async function launchBrowser(extraFlags: string[] = []): Promise<LaunchedBrowser> {
  const profile = await mkdtemp(path.join(tmpdir(), "vesmoro-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: false, // the flag list above carries --headless itself
    defaultViewport: { width: 1280, height: 800 },
    args: [...CHROMIUM_FLAGS, ...extraFlags, `--user-data-dir=${profile}`],
  });
  return {
    browser,
    close: async () => {
      await browser.close().catch(() => undefined);
      await rm(profile, { recursive: true, force: true });
    },
  };
}
