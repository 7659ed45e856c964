import { useCallback, useEffect, useRef, useState } from "react";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";
import { deviceChoices, isMissingDevice, needsAccessProbe, type DeviceChoice } from "./devices";

export interface AudioDevices {
  inputs: DeviceChoice[];
  outputs: DeviceChoice[];
  /** "probing" while microphone access is asked for to learn the devices' names. */
  status: "loading" | "probing" | "ready";
  refresh(): Promise<void>;
}

async function askAccessOnce(devices: MediaDevices): Promise<void> {
  try {
    const stream = await devices.getUserMedia({ audio: true });
    for (const track of stream.getTracks()) track.stop();
  } catch {
    // refused or no device: the list stays as the browser shows it
  }
}

/**
 * The audio inputs and outputs, read when the voice tab opens and whenever
 * the system reports a change. Stored choices that have gone are reset to the
 * default, but only when the browser shows names (without microphone access
 * it hides devices, and that is no reason to forget a choice).
 */
export function useAudioDevices(): AudioDevices {
  const [inputs, setInputs] = useState<DeviceChoice[]>([]);
  const [outputs, setOutputs] = useState<DeviceChoice[]>([]);
  const [status, setStatus] = useState<AudioDevices["status"]>("loading");
  const probed = useRef(false);
  const live = useRef(true);

  const refresh = useCallback(async () => {
    const media = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
    try {
      if (!media?.enumerateDevices) throw new Error("no media devices");
      let list = await media.enumerateDevices();
      if (!probed.current && needsAccessProbe(list.filter((d) => d.kind === "audioinput"))) {
        probed.current = true;
        if (live.current) setStatus("probing");
        await askAccessOnce(media);
        list = await media.enumerateDevices();
      }
      if (!live.current) return;
      const ins = deviceChoices(list, "audioinput", (id) => t("settings.audio.deviceLabelMic", { id }));
      const outs = deviceChoices(list, "audiooutput", (id) => t("settings.audio.deviceLabelSpeaker", { id }));
      const settings = useSettingsStore.getState();
      const named = (kind: MediaDeviceKind) => list.some((d) => d.kind === kind && d.label.trim() !== "");
      if (named("audioinput") && isMissingDevice(settings.micDeviceId, ins)) settings.setMicDeviceId(null);
      if (named("audiooutput") && isMissingDevice(settings.outputDeviceId, outs)) settings.setOutputDeviceId(null);
      setInputs(ins);
      setOutputs(outs);
    } catch {
      toast.error(t("settings.toast.devicesReadFailed"));
    } finally {
      if (live.current) setStatus("ready");
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void refresh();
    const media = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
    const onChange = () => void refresh();
    media?.addEventListener?.("devicechange", onChange);
    return () => {
      live.current = false;
      media?.removeEventListener?.("devicechange", onChange);
    };
  }, [refresh]);

  return { inputs, outputs, status, refresh };
}
