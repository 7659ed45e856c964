import { useCallback, useEffect, useRef } from "react";
import { LOCALE_PREFERENCES, VOICE_ACTIVATION_MODES, useSettingsStore } from "../../../core/settings/settingsStore";
import { useT } from "../../i18n";
import { PercentSlider, SettingsCard, SwitchRow, TabHeader } from "../parts";
import type { DeviceChoice } from "./devices";
import { ShortcutField } from "./ShortcutField";
import { useAudioDevices, type AudioDevices } from "./useAudioDevices";
import { useMicTest } from "./useMicTest";

const MODE_LABEL = { "open-mic": "settings.audio.voiceMode.openMic", "push-to-talk": "settings.audio.voiceMode.pushToTalk" } as const;
const RETEST_LIST_DELAY_MS = 900;

function LanguageCard() {
  const t = useT();
  const preference = useSettingsStore((s) => s.localePreference);
  const setPreference = useSettingsStore((s) => s.setLocalePreference);
  return (
    <SettingsCard title={t("settings.audio.localeTitle")} subtitle={t("settings.audio.localeSubtitle")}>
      <label className="field">
        <span className="field-label">{t("settings.audio.localeLabel")}</span>
        <select name="localePreference" value={preference} onChange={(e) => setPreference(e.target.value as typeof preference)}>
          {LOCALE_PREFERENCES.map((value) => (
            <option key={value} value={value}>
              {t(`settings.audio.locale.${value}`)}
            </option>
          ))}
        </select>
      </label>
    </SettingsCard>
  );
}

function VoiceModeCard() {
  const t = useT();
  const mode = useSettingsStore((s) => s.voiceActivationMode);
  const setMode = useSettingsStore((s) => s.setVoiceActivationMode);
  return (
    <SettingsCard title={t("settings.audio.voiceModeTitle")} subtitle={t("settings.audio.voiceModeSubtitle")}>
      <div className="field segmented" role="radiogroup" aria-label={t("settings.audio.voiceModeTitle")}>
        {VOICE_ACTIVATION_MODES.map((value) => (
          <label key={value} className={`segmented-option${value === mode ? " is-active" : ""}`}>
            <input type="radio" name="voiceActivationMode" value={value} checked={value === mode} onChange={() => setMode(value)} />
            {t(MODE_LABEL[value])}
          </label>
        ))}
      </div>
      {mode === "push-to-talk" && <ShortcutField />}
    </SettingsCard>
  );
}

interface DeviceSelectProps {
  name: string;
  label: string;
  value: string | null;
  choices: readonly DeviceChoice[];
  onChange(id: string | null): void;
}

/** A device select whose first entry, "Default", stands for the system's choice (null). */
function DeviceSelect({ name, label, value, choices, onChange }: DeviceSelectProps) {
  const t = useT();
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <select name={name} value={value ?? ""} onChange={(e) => onChange(e.target.value === "" ? null : e.target.value)}>
        <option value="">{t("common.default")}</option>
        {choices.map((d) => (
          <option key={d.id} value={d.id}>
            {d.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function LevelMeter({ level }: { level: number }) {
  const shown = Math.round(level);
  return (
    <div className="user-level-meter" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={shown}>
      <svg viewBox="0 0 36 36" className="user-level-ring" aria-hidden="true">
        <circle cx="18" cy="18" r="15.9" pathLength={100} className="is-track" />
        <circle cx="18" cy="18" r="15.9" pathLength={100} className="is-value" strokeDasharray={`${shown} 100`} />
      </svg>
      <span className="user-level-bar">
        <span style={{ width: `${shown}%` }} />
      </span>
      <span className="user-level-value">%{shown}</span>
    </div>
  );
}

function InputCard({ devices }: { devices: AudioDevices }) {
  const t = useT();
  const micId = useSettingsStore((s) => s.micDeviceId);
  const gain = useSettingsStore((s) => s.inputGain);
  const setMic = useSettingsStore((s) => s.setMicDeviceId);
  const setGain = useSettingsStore((s) => s.setInputGain);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { refresh } = devices;
  const onStarted = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => void refresh(), RETEST_LIST_DELAY_MS);
  }, [refresh]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const test = useMicTest(onStarted);
  // A new device while testing: the test follows it.
  useEffect(() => {
    if (!test.testing) return;
    test.stop();
    void test.start();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [micId]);

  return (
    <SettingsCard title={t("settings.audio.inputTitle")} subtitle={t("settings.audio.inputSubtitle")}>
      <div className="user-device-row">
        <DeviceSelect name="micDeviceId" label={t("settings.audio.inputDevice")} value={micId} choices={devices.inputs} onChange={setMic} />
        <button type="button" className={`button is-small ${test.testing ? "is-danger" : "is-secondary"}`} onClick={() => (test.testing ? test.stop() : void test.start())}>
          {test.testing ? t("settings.audio.stopMicTest") : t("settings.audio.testMic")}
        </button>
      </div>
      {devices.status === "probing" ? (
        <p className="field-hint">{t("settings.audio.inputAccessPending")}</p>
      ) : devices.status === "ready" && devices.inputs.length === 0 ? (
        <p className="field-hint">{t("settings.audio.inputMissing")}</p>
      ) : null}
      <PercentSlider name="inputGain" label={t("settings.audio.inputGain", { value: gain })} value={gain} max={200} onChange={setGain} />
      {test.testing && <LevelMeter level={test.level} />}
    </SettingsCard>
  );
}

function OutputCard({ devices }: { devices: AudioDevices }) {
  const t = useT();
  const outputId = useSettingsStore((s) => s.outputDeviceId);
  const volume = useSettingsStore((s) => s.outputVolume);
  const setOutput = useSettingsStore((s) => s.setOutputDeviceId);
  const setVolume = useSettingsStore((s) => s.setOutputVolume);
  return (
    <SettingsCard title={t("settings.audio.outputTitle")} subtitle={t("settings.audio.outputSubtitle")}>
      <DeviceSelect name="outputDeviceId" label={t("settings.audio.outputDevice")} value={outputId} choices={devices.outputs} onChange={setOutput} />
      <PercentSlider name="outputVolume" label={t("settings.audio.outputGain", { value: volume })} value={volume} max={100} onChange={setVolume} />
    </SettingsCard>
  );
}

function ProcessingCard() {
  const t = useT();
  const effects = useSettingsStore((s) => s.roomSoundEffectsVolume);
  const noise = useSettingsStore((s) => s.noiseSuppressionEnabled);
  const echo = useSettingsStore((s) => s.echoCancellationEnabled);
  const agc = useSettingsStore((s) => s.autoGainControlEnabled);
  const store = useSettingsStore.getState;
  return (
    <>
      <SettingsCard title={t("settings.audio.roomEffectsTitle")} subtitle={t("settings.audio.roomEffectsSubtitle")}>
        <PercentSlider
          name="roomSoundEffectsVolume"
          label={t("settings.audio.roomEffectsVolume", { value: effects })}
          value={effects}
          max={100}
          onChange={(v) => store().setRoomSoundEffectsVolume(v)}
        />
      </SettingsCard>
      <SettingsCard>
        <SwitchRow title={t("settings.audio.noiseSuppressionTitle")} subtitle={t("settings.audio.noiseSuppressionSubtitle")} checked={noise} onChange={(v) => store().setNoiseSuppressionEnabled(v)} />
        <SwitchRow title={t("settings.audio.echoCancellationTitle")} subtitle={t("settings.audio.echoCancellationSubtitle")} checked={echo} onChange={(v) => store().setEchoCancellationEnabled(v)} />
        <SwitchRow title={t("settings.audio.autoGainControlTitle")} subtitle={t("settings.audio.autoGainControlSubtitle")} checked={agc} onChange={(v) => store().setAutoGainControlEnabled(v)} />
      </SettingsCard>
    </>
  );
}

export function VoiceTab() {
  const t = useT();
  const devices = useAudioDevices();
  return (
    <>
      <TabHeader kicker={t("settings.audio.kicker")} title={t("settings.audio.title")} body={t("settings.audio.subtitle")} />
      <LanguageCard />
      <VoiceModeCard />
      <InputCard devices={devices} />
      <OutputCard devices={devices} />
      <ProcessingCard />
    </>
  );
}
