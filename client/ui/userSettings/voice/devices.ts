/** One entry of a device select: the "Default" entry has the id null. */
export interface DeviceChoice {
  id: string;
  label: string;
}

type Device = Pick<MediaDeviceInfo, "deviceId" | "kind" | "label">;

/**
 * The devices of one kind as the select shows them. The browser's own
 * "default" and "communications" aliases are left out: the select's first
 * entry already stands for the system default. A device without a name
 * (no microphone permission yet) is named by the start of its id.
 */
export function deviceChoices(devices: readonly Device[], kind: MediaDeviceKind, unnamed: (shortId: string) => string): DeviceChoice[] {
  return devices
    .filter((d) => d.kind === kind && d.deviceId !== "" && d.deviceId !== "default" && d.deviceId !== "communications")
    .map((d) => ({ id: d.deviceId, label: d.label.trim() || unnamed(d.deviceId.slice(0, 8)) }));
}

/** Without any input, or with none named, the browser hides devices until access is granted once. */
export function needsAccessProbe(inputs: readonly Device[]): boolean {
  return inputs.length === 0 || inputs.every((d) => d.label.trim() === "");
}

/** A stored device that is no longer listed goes back to the default. */
export function isMissingDevice(stored: string | null, choices: readonly DeviceChoice[]): boolean {
  return stored !== null && !choices.some((c) => c.id === stored);
}

/** The gain stage's factor for a percentage: v / 100 within 0..2, 1 for anything not a number. */
export function gainFactor(percent: number): number {
  return Number.isFinite(percent) ? Math.min(2, Math.max(0, percent / 100)) : 1;
}

/** The meter's level in per cent from one frame of frequency bins (0..255 each). */
export function meterLevel(bins: ArrayLike<number>, inputGainPercent: number): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bins.length; i += 1) sum += bins[i]!;
  return Math.min(100, (sum / bins.length) * 2.5 * gainFactor(inputGainPercent));
}
