import { describe, expect, it } from "vitest";
import { deviceChoices, isMissingDevice, meterLevel, needsAccessProbe } from "./devices";

const dev = (deviceId: string, kind: MediaDeviceKind, label = "") => ({ deviceId, kind, label });

describe("audio device lists", () => {
  const list = [
    dev("default", "audioinput", "Default"),
    dev("abcdef0123456789", "audioinput"),
    dev("mic-2", "audioinput", "USB mic "),
    dev("spk-1", "audiooutput", "Speakers"),
    dev("cam", "videoinput", "Camera"),
  ];

  it("lists one kind, drops the browser's default alias and names unnamed devices by their id", () => {
    expect(deviceChoices(list, "audioinput", (id) => `Microphone ${id}`)).toEqual([
      { id: "abcdef0123456789", label: "Microphone abcdef01" },
      { id: "mic-2", label: "USB mic" },
    ]);
    expect(deviceChoices(list, "audiooutput", (id) => `Speaker ${id}`)).toEqual([{ id: "spk-1", label: "Speakers" }]);
  });

  it("asks for access when no input exists or none has a name", () => {
    expect(needsAccessProbe([])).toBe(true);
    expect(needsAccessProbe([dev("a", "audioinput"), dev("b", "audioinput")])).toBe(true);
    expect(needsAccessProbe([dev("a", "audioinput"), dev("b", "audioinput", "Mic")])).toBe(false);
  });

  it("treats a stored device that is gone as missing, the default never", () => {
    const choices = [{ id: "a", label: "A" }];
    expect(isMissingDevice("b", choices)).toBe(true);
    expect(isMissingDevice("a", choices)).toBe(false);
    expect(isMissingDevice(null, [])).toBe(false);
  });
});

describe("microphone level", () => {
  it.each([
    [[0, 0], 100, 0],
    [[10, 30], 100, 50],
    [[10, 30], 200, 100],
    [[10, 30], 50, 25],
    [[200, 200], 100, 100],
    [[10, 30], Number.NaN, 50],
  ])("bins %j at gain %d give %d %%", (bins, gain, expected) => {
    expect(meterLevel(bins, gain)).toBe(expected);
  });
});
