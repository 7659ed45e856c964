import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS } from "../core/settings/settingsStore";
import { remoteVolumeFor } from "./remoteAudio";

describe("remote playback volume", () => {
  const settings = {
    ...DEFAULT_SETTINGS,
    memberVolumesByServer: { s1: { loud: 200, soft: 50 } },
    localMutedUsersByServer: { s1: ["muted", "loud"] },
  };
  it.each([
    ["a user at 200 in the server plays twice as loud", 100, "s1", "loud", 2, []],
    ["the server's own volume", 100, "s1", "soft", 0.5, ["loud"]],
    ["master volume scales it", 50, "s1", "soft", 0.25, ["loud"]],
    ["a locally muted user is silent, whatever the volume", 100, "s1", "loud", 0, ["loud"]],
    ["another server knows nothing of it", 100, "s2", "muted", 1, ["loud"]],
    ["a call has no server: the master volume only", 40, null, "muted", 0.4, ["loud"]],
  ] as const)("%s", (_name, outputVolume, serverId, userId, expected, mutedInS1) => {
    const value = remoteVolumeFor(
      { ...settings, outputVolume, localMutedUsersByServer: { s1: ["muted", ...mutedInS1] } },
      serverId,
      userId,
    );
    expect(value).toBeCloseTo(expected);
  });
});
