// Debian's Chromium driven by puppeteer-core with the flags of design.md
// section 6 and a fresh profile folder per launch.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer, { type Browser, type Page } from "puppeteer-core";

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

/** The client's stored settings a test page starts with. */
export interface AppSettings {
  theme?: string;
  localePreference?: string;
  /** Keep settings an earlier load of this page stored (a reload keeps the user's choices). */
  keepStored?: boolean;
}

/**
 * Starts every document of the page with the given settings in the client's
 * storage (amber and English unless told otherwise), so screens read the
 * same way in every test.
 */
export async function seedAppSettings(page: Page, settings: AppSettings = {}): Promise<void> {
  const state = { theme: settings.theme ?? "amber", localePreference: settings.localePreference ?? "en" };
  await page.evaluateOnNewDocument(
    (seeded, keep) => {
      if (keep && localStorage.getItem("vesmoro-settings")) return;
      localStorage.setItem("vesmoro-settings", JSON.stringify({ version: 1, state: seeded }));
    },
    state,
    settings.keepStored ?? false,
  );
}

/**
 * Opens the client at `origin` and signs in through its own form; resolves
 * once the workspace shows. Settings are seeded unless `settings` is null
 * (the page was prepared by the caller).
 */
export async function signInToApp(
  page: Page,
  origin: string,
  identifier: string,
  password: string,
  settings: AppSettings | null = {},
): Promise<void> {
  if (settings) await seedAppSettings(page, settings);
  await page.goto(`${origin}/index.html`, { waitUntil: "domcontentloaded", timeout: 60_000 });
  await page.waitForSelector('input[name="identifier"]', { timeout: 30_000 });
  await page.type('input[name="identifier"]', identifier);
  await page.type('input[name="password"]', password);
  await page.click('button[type="submit"]');
  await page.waitForSelector(".workspace-page", { timeout: 30_000 });
}
