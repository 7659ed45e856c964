import { describe, expect, it } from "vitest";
import { screenShareOptions } from "./screenShare";

describe("screen share options", () => {
  it.each([
    ["720p", 60, "motion", 1280, 4_000_000],
    ["720p", 30, "text", 1280, 2_500_000],
    ["900p", 30, "text", 1600, 3_500_000],
    ["900p", 60, "motion", 1600, 5_500_000],
    ["1080p", 30, "detail", 1920, 5_000_000],
    ["1080p", 60, "motion", 1920, 8_000_000],
  ] as const)("%s at %s fps: hint %s, width %s, ceiling %s", (resolution, frameRate, hint, width, bitrate) => {
    const { capture, publish } = screenShareOptions({ resolution, frameRate, includeAudio: false, contentHint: "text" });
    expect(capture).toMatchObject({ contentHint: hint, resolution: { width, frameRate }, audio: false, systemAudio: "exclude" });
    expect(capture).toMatchObject({ selfBrowserSurface: "exclude", surfaceSwitching: "include" });
    expect(publish.screenShareEncoding).toEqual({ maxBitrate: bitrate, maxFramerate: frameRate });
  });

  it("asks for system audio only when wanted", () => {
    const { capture } = screenShareOptions({ resolution: "1080p", frameRate: 30, includeAudio: true, contentHint: "text" });
    expect(capture).toMatchObject({ audio: true, systemAudio: "include" });
  });
});
