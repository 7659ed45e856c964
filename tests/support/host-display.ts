// The X display a running host draws on, for driving it with real key presses (xdotool).
import { execFile } from "node:child_process";
import { readdir, readFile, readlink } from "node:fs/promises";
import { promisify } from "node:util";
import { hostExecutable } from "./host.ts";

const run = promisify(execFile);

/** The X display and credentials the host runs with, read from the host process itself. */
export async function hostDisplay(debugPort: number): Promise<Record<string, string>> {
  for (const pid of await readdir("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    const exe = await readlink(`/proc/${pid}/exe`).catch(() => "");
    if (exe !== hostExecutable()) continue;
    const env = Object.fromEntries(
      (await readFile(`/proc/${pid}/environ`, "utf8").catch(() => ""))
        .split("\0")
        .filter(Boolean)
        .map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]),
    );
    if (env.QTWEBENGINE_REMOTE_DEBUGGING === `127.0.0.1:${debugPort}`) {
      return { DISPLAY: env.DISPLAY, XAUTHORITY: env.XAUTHORITY ?? "" };
    }
  }
  throw new Error("the host process was not found");
}

/** Runs xdotool against `display`. */
export async function xdotool(display: Record<string, string>, ...args: string[]): Promise<void> {
  await run("xdotool", args, { env: { ...process.env, ...display } });
}
