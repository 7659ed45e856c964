import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_SETTINGS,
  effectivePerformanceMode,
  memberVolume,
  SETTINGS_STORAGE_KEY,
  useSettingsStore,
} from "./settingsStore";

function stored(): { state: Record<string, unknown>; version: unknown } {
  return JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? "null");
}

async function load(entry: unknown): Promise<void> {
  // Resetting the store writes it, so the entry goes in afterwards.
  useSettingsStore.setState(DEFAULT_SETTINGS);
  localStorage.setItem(SETTINGS_STORAGE_KEY, typeof entry === "string" ? entry : JSON.stringify(entry));
  await useSettingsStore.persist.rehydrate();
}

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState(DEFAULT_SETTINGS);
});

describe("loading vesmoro-settings", () => {
  it("migrates version 0: gain control back on, other values kept, rewritten as version 1", async () => {
    await load({ version: 0, state: { autoGainControlEnabled: false, theme: "gece", inputGain: 140 } });
    const state = useSettingsStore.getState();
    expect(state.autoGainControlEnabled).toBe(true);
    expect(state.theme).toBe("gece");
    expect(state.inputGain).toBe(140);
    expect(stored().version).toBe(1);
    expect(stored().state["autoGainControlEnabled"]).toBe(true);
    expect(stored().state["roomSoundEffectsVolume"]).toBe(50);
  });

  it.each([
    ["version 1", { version: 1, state: { autoGainControlEnabled: false } }],
    ["no numeric version", { version: "1", state: { autoGainControlEnabled: false } }],
  ])("%s keeps gain control off", async (_name, entry) => {
    await load(entry);
    expect(useSettingsStore.getState().autoGainControlEnabled).toBe(false);
  });

  it("keeps the theme across a restart but starts performance and push-to-talk state afresh", async () => {
    useSettingsStore.getState().setTheme("mor");
    useSettingsStore.getState().setPerformanceMode("performans");
    useSettingsStore.getState().setPushToTalkRegistrationState("registered");
    expect(stored()).toMatchObject({ version: 1, state: { theme: "mor" } });
    expect(stored().state).not.toHaveProperty("performanceMode");

    await load(localStorage.getItem(SETTINGS_STORAGE_KEY));
    const state = useSettingsStore.getState();
    expect([state.theme, state.performanceMode, state.pushToTalkRegistrationStatus]).toEqual(["mor", "tam", "idle"]);
  });

  it("replaces a stored map as a whole and drops values of the wrong kind", async () => {
    await load({
      version: 1,
      state: { memberVolumesByServer: { s1: { u1: 150 } }, theme: "neon", outputVolume: "loud", micDeviceId: "mic-2" },
    });
    const state = useSettingsStore.getState();
    expect(state.memberVolumesByServer).toEqual({ s1: { u1: 150 } });
    expect(state.theme).toBe("amber");
    expect(state.outputVolume).toBe(100);
    expect(state.micDeviceId).toBe("mic-2");
  });

  it("keeps the defaults when the entry is not JSON", async () => {
    await load("{not json").catch(() => undefined);
    expect(useSettingsStore.getState().theme).toBe("amber");
  });
});

describe("normalising setters", () => {
  it.each([
    [250, { s1: { u1: 200 } }],
    [-5, { s1: { u1: 0 } }],
    [37.6, { s1: { u1: 38 } }],
    [100, {}],
    [Number.NaN, {}],
    [Number.POSITIVE_INFINITY, {}],
  ])("member volume %s stores %j", (value, expected) => {
    useSettingsStore.getState().setMemberVolume("s1", "u1", value);
    expect(useSettingsStore.getState().memberVolumesByServer).toEqual(expected);
    expect(stored().state["memberVolumesByServer"]).toEqual(expected);
  });

  it("resetting one member to 100 keeps the others of the server", () => {
    const { setMemberVolume } = useSettingsStore.getState();
    setMemberVolume("s1", "u1", 50);
    setMemberVolume("s1", "u2", 150);
    setMemberVolume("s1", "u1", 100);
    const state = useSettingsStore.getState();
    expect(state.memberVolumesByServer).toEqual({ s1: { u2: 150 } });
    expect([memberVolume(state, "s1", "u1"), memberVolume(state, "s1", "u2")]).toEqual([100, 150]);
  });

  it("local mute adds once and removes the server when its last user is unmuted", () => {
    const { setMemberLocallyMuted } = useSettingsStore.getState();
    setMemberLocallyMuted("s1", "u1", true);
    setMemberLocallyMuted("s1", "u1", true);
    setMemberLocallyMuted("s1", "u2", true);
    setMemberLocallyMuted("s2", "u9", true);
    expect(useSettingsStore.getState().localMutedUsersByServer).toEqual({ s1: ["u1", "u2"], s2: ["u9"] });
    setMemberLocallyMuted("s1", "u1", false);
    setMemberLocallyMuted("s1", "u2", false);
    setMemberLocallyMuted("s3", "u1", false);
    expect(useSettingsStore.getState().localMutedUsersByServer).toEqual({ s2: ["u9"] });
  });

  it.each([
    [73.4, 73],
    [140, 100],
    [-1, 0],
    [Number.NaN, 50],
  ])("room sound effects volume %s becomes %s", (value, expected) => {
    useSettingsStore.getState().setRoomSoundEffectsVolume(value);
    expect(useSettingsStore.getState().roomSoundEffectsVolume).toBe(expected);
  });

  it("push-to-talk registration error defaults to null", () => {
    const { setPushToTalkRegistrationState } = useSettingsStore.getState();
    setPushToTalkRegistrationState("error", "taken");
    setPushToTalkRegistrationState("registering");
    expect(useSettingsStore.getState().pushToTalkRegistrationError).toBeNull();
  });
});

describe("effective performance mode", () => {
  it.each([
    ["tam", true, "dengeli"],
    ["tam", false, "tam"],
    ["performans", true, "performans"],
    ["dengeli", false, "dengeli"],
  ] as const)("%s with reduced motion %s is %s", (mode, reduced, expected) => {
    expect(effectivePerformanceMode(mode, reduced)).toBe(expected);
  });
});
