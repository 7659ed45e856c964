import { useCallback, useEffect, useRef, useState } from "react";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";
import { meterLevel } from "./devices";

interface Running {
  stream: MediaStream;
  context: AudioContext;
  frame: number;
}

/**
 * The microphone test: the chosen input opened with the current echo and
 * gain settings but without noise suppression, so the user hears what the
 * device really picks up; its level is measured every frame.
 */
export function useMicTest(onStarted: () => void) {
  const [testing, setTesting] = useState(false);
  const [level, setLevel] = useState(0);
  const running = useRef<Running | null>(null);
  // A stop while the device is still being opened must win over that opening.
  const generation = useRef(0);

  const stop = useCallback(() => {
    generation.current += 1;
    const r = running.current;
    running.current = null;
    if (r) {
      cancelAnimationFrame(r.frame);
      for (const track of r.stream.getTracks()) track.stop();
      void r.context.close().catch(() => undefined);
    }
    setTesting(false);
    setLevel(0);
  }, []);

  const start = useCallback(async () => {
    const s = useSettingsStore.getState();
    const mine = ++generation.current;
    try {
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: {
          ...(s.micDeviceId ? { deviceId: { exact: s.micDeviceId } } : {}),
          echoCancellation: s.echoCancellationEnabled,
          autoGainControl: s.autoGainControlEnabled,
          noiseSuppression: false,
        },
      });
      if (mine !== generation.current) {
        for (const track of stream.getTracks()) track.stop();
        return;
      }
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 256;
      context.createMediaStreamSource(stream).connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      const tick = () => {
        analyser.getByteFrequencyData(bins);
        setLevel(meterLevel(bins, useSettingsStore.getState().inputGain));
        if (running.current) running.current.frame = requestAnimationFrame(tick);
      };
      running.current = { stream, context, frame: requestAnimationFrame(tick) };
      setTesting(true);
      onStarted();
    } catch {
      if (mine !== generation.current) return;
      toast.error(t("settings.toast.devicesReadFailed"));
      stop();
    }
  }, [onStarted, stop]);

  // Leaving the tab releases the device.
  useEffect(() => stop, [stop]);
  return { testing, level, start, stop };
}
