import { Track, type Participant, type Room, type ScreenShareCaptureOptions, type TrackPublishOptions } from "livekit-client";
import { describeApiError } from "../core/api/describeApiError";
import { toast } from "../core/toast/toastStore";
import {
  useVoiceStore,
  type CameraEntry,
  type ScreenShareContentHint,
  type ScreenSharePreferences,
  type ScreenShareEntry,
} from "../core/voiceLink/voiceStore";
import { t } from "../ui/i18n";
import { isCurrent, runtime } from "./runtime";

const store = () => useVoiceStore.getState();

export function contentHintFor(p: Pick<ScreenSharePreferences, "resolution" | "frameRate">): ScreenShareContentHint {
  if (p.frameRate >= 60) return "motion";
  return p.resolution === "1080p" ? "detail" : "text";
}

const SIZES = { "720p": [1280, 720], "900p": [1600, 900], "1080p": [1920, 1080] } as const;
const BITRATES = { "720p": [2_500_000, 4_000_000], "900p": [3_500_000, 5_500_000], "1080p": [5_000_000, 8_000_000] } as const;

/** Capture and publish options of a share started with these preferences. */
export function screenShareOptions(p: ScreenSharePreferences): { capture: ScreenShareCaptureOptions; publish: TrackPublishOptions } {
  const [width, height] = SIZES[p.resolution];
  const maxBitrate = BITRATES[p.resolution][p.frameRate >= 60 ? 1 : 0];
  return {
    capture: {
      audio: p.includeAudio,
      systemAudio: p.includeAudio ? "include" : "exclude",
      resolution: { width, height, frameRate: p.frameRate },
      contentHint: contentHintFor(p),
      surfaceSwitching: "include",
      selfBrowserSurface: "exclude",
      video: true,
    },
    publish: { screenShareEncoding: { maxBitrate, maxFramerate: p.frameRate } },
  };
}

export function surfaceLabelOf(track: MediaStreamTrack | null | undefined): string {
  const surface = (track?.getSettings() as { displaySurface?: string } | undefined)?.displaySurface;
  if (surface === "browser" || surface === "window" || surface === "monitor") return t(`voice.screenShare.surface.${surface}`);
  return t("voice.screenShare.surface.default");
}

export function isDisplayCaptureSupported(): boolean {
  return typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getDisplayMedia === "function";
}

function shareEntry(p: Participant, isLocal: boolean): ScreenShareEntry | null {
  const video = p.getTrackPublication(Track.Source.ScreenShare);
  if (!video) return null;
  const audio = p.getTrackPublication(Track.Source.ScreenShareAudio);
  const videoTrack = video.track?.mediaStreamTrack ?? null;
  const surfaceLabel = surfaceLabelOf(videoTrack);
  return {
    userId: p.identity,
    displayName: p.name || p.identity,
    label: t("voice.screenShare.label", { value: surfaceLabel }),
    surfaceLabel,
    isLocal,
    videoTrack,
    audioTrack: audio?.track?.mediaStreamTrack ?? null,
  };
}

export function refreshScreenShares(room: Room | null = runtime.currentRoom): void {
  if (!isCurrent(room)) return;
  const entries = [shareEntry(room.localParticipant, true), ...[...room.remoteParticipants.values()].map((p) => shareEntry(p, false))];
  const list = entries.filter((e): e is ScreenShareEntry => e !== null);
  store().setScreenShares(list);
  for (const p of store().participants) {
    const entry = list.find((e) => e.userId === p.userId);
    const label = entry?.surfaceLabel ?? null;
    if (p.isScreenSharing !== (entry !== undefined) || p.screenShareLabel !== label)
      store().updateParticipant(p.userId, { isScreenSharing: entry !== undefined, screenShareLabel: label });
  }
}

export function refreshCameraTracks(room: Room | null = runtime.currentRoom): void {
  if (!isCurrent(room)) return;
  const entry = (p: Participant, isLocal: boolean): CameraEntry | null => {
    const pub = p.getTrackPublication(Track.Source.Camera);
    return pub ? { userId: p.identity, isLocal, videoTrack: pub.track?.mediaStreamTrack ?? null } : null;
  };
  const list = [entry(room.localParticipant, true), ...[...room.remoteParticipants.values()].map((p) => entry(p, false))];
  store().setCameraTracks(list.filter((e): e is CameraEntry => e !== null));
}

export async function startScreenShare({ silent = false }: { silent?: boolean } = {}): Promise<void> {
  const room = runtime.currentRoom;
  const s = store();
  if (!room || !s.activeChannelId) return void toast.info(t("voice.screenShare.requireVoice"));
  if (!s.canShareScreen) return void toast.info(t("voice.screenShare.notAllowed"));
  if (!isDisplayCaptureSupported()) return void toast.error(t("voice.screenShare.unsupported"));
  s.setScreenShareStarting(true);
  try {
    const { capture, publish } = screenShareOptions(s.screenSharePreferences);
    await room.localParticipant.setScreenShareEnabled(true, capture, publish);
    refreshScreenShares(room);
    store().setActiveScreenShare(room.localParticipant.identity);
    if (!silent) toast.success(t("voice.screenShare.started"));
  } catch (error) {
    const name = (error as { name?: string } | null)?.name;
    if (name !== "AbortError" && name !== "NotAllowedError") {
      console.warn("[voice] screen share failed", error);
      toast.error(t("voice.screenShare.startFailed"));
    }
  } finally {
    store().setScreenShareStarting(false);
  }
}

export async function stopScreenShare({ room = runtime.currentRoom, silent = false }: { room?: Room | null; silent?: boolean } = {}): Promise<void> {
  if (!room) return;
  const lp = room.localParticipant;
  if (!lp.isScreenShareEnabled && !lp.getTrackPublication(Track.Source.ScreenShare)) return refreshScreenShares(room);
  await lp.setScreenShareEnabled(false).catch(() => undefined);
  refreshScreenShares(room);
  if (!silent) toast.info(t("voice.screenShare.stopped"));
}

/** Stop silently, then start silently: the system's picker opens again. */
export async function changeScreenShareSource(): Promise<void> {
  await stopScreenShare({ silent: true });
  await startScreenShare({ silent: true });
}

/** Stores new options with the content hint recomputed; a live share picks its source again with them. */
export async function updateScreenSharePreferences(patch: Partial<Omit<ScreenSharePreferences, "contentHint">>): Promise<void> {
  const merged = { ...store().screenSharePreferences, ...patch };
  store().setScreenSharePreferences({ ...merged, contentHint: contentHintFor(merged) });
  const s = store();
  if (s.screenShares.some((e) => e.isLocal) && !s.screenShareStarting) await changeScreenShareSource();
}

export async function toggleCamera(enable: boolean): Promise<void> {
  const room = runtime.currentRoom;
  if (!room || store().cameraStarting) return;
  store().setCameraStarting(true);
  try {
    await room.localParticipant.setCameraEnabled(enable);
    store().setLocalCameraEnabled(enable);
    refreshCameraTracks(room);
  } catch (error) {
    const e = error as { name?: string; message?: string; constraint?: string } | null;
    console.warn("[camera] setCameraEnabled failed", e?.name, e?.message, e?.constraint);
    toast.error(describeApiError(error, enable ? "voice.camera.enableFailed" : "voice.camera.disableFailed"));
  } finally {
    store().setCameraStarting(false);
  }
}
