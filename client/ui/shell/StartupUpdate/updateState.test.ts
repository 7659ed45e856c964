import { describe, expect, it, vi } from "vitest";
import { applyProgress, formatBytes, IDLE } from "./updateState";

vi.mock("../../i18n", () => ({ t: (key: string, values?: Record<string, unknown>) => `${key}${values ? JSON.stringify(values) : ""}` }));

describe("formatBytes", () => {
  it.each([
    [Number.NaN, "0 B"],
    [-5, "0 B"],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [5 * 1024 * 1024, "5.0 MB"],
    [3 * 1024 ** 4, "3072.0 GB"],
  ])("%s → %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("applyProgress", () => {
  const base = { kind: "progress", version: null, contentLength: null, chunkLength: null, downloadedBytes: null } as const;
  it("starts, keeps known numbers across partial payloads, caps at 1 and finishes", () => {
    let s = applyProgress(IDLE, { ...base, kind: "started", version: "2.0.0", contentLength: 2048 });
    expect(s).toMatchObject({ phase: "downloading", version: "2.0.0", progress: 0, totalBytes: 2048 });
    s = applyProgress(s, { ...base, downloadedBytes: 1024 });
    expect(s.progress).toBe(0.5);
    expect(s.detail).toBe('app.updater.downloadProgressWithTotal{"downloaded":"1.0 KB","total":"2.0 KB"}');
    s = applyProgress(s, { ...base, downloadedBytes: 4096 });
    expect(s.progress).toBe(1);
    s = applyProgress(s, { ...base, kind: "finished" });
    expect(s).toMatchObject({ progress: 1, detail: "app.updater.finishing" });
  });

  it("has no progress without a known total", () => {
    const s = applyProgress({ ...IDLE, phase: "downloading" }, { ...base, downloadedBytes: 10 });
    expect(s.progress).toBeNull();
    expect(s.detail).toBe('app.updater.downloadProgress{"downloaded":"10 B"}');
  });
});
