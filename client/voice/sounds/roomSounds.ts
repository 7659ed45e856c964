/**
 * The join and leave cues of a voice room. Both files are fetched once at
 * start; every play is a fresh copy so quick joins and leaves overlap instead
 * of cutting each other off.
 */
import { useSettingsStore } from "../../core/settings/settingsStore";
import { registerVoiceSoundPlayer } from "../soundCue";

export type RoomSound = "join" | "leave";

/** Where the client's served content keeps the two cues. */
export const ROOM_SOUND_PATHS: Readonly<Record<RoomSound, string>> = {
  join: "sounds/voice/join.wav",
  leave: "sounds/voice/out.wav",
};

type Sound = Pick<HTMLAudioElement, "cloneNode" | "load" | "preload">;
type Playing = Pick<HTMLAudioElement, "volume" | "play" | "addEventListener">;

const loaded = new Map<RoomSound, Sound>();
// Copies stay referenced until they end, so none is collected mid-play.
const playing = new Set<Playing>();

/** Loads both cues once; `make` builds the audio element (tests put fakes in). */
export function loadRoomSounds(base = import.meta.env.BASE_URL ?? "/", make: (src: string) => Sound = (src) => new Audio(src)): void {
  for (const [kind, file] of Object.entries(ROOM_SOUND_PATHS) as [RoomSound, string][]) {
    if (loaded.has(kind)) continue;
    const sound = make(`${base}${file}`);
    sound.preload = "auto";
    sound.load();
    loaded.set(kind, sound);
  }
}

/** The setting's percent as an element volume: 0 is silent, 100 full level. */
export function roomSoundVolume(percent: number): number {
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) / 100 : 0.5;
}

/** Plays one cue at the room effects volume. Best effort: a cue that cannot play is skipped. */
export function playRoomSound(kind: RoomSound): void {
  const sound = loaded.get(kind);
  if (!sound) return;
  try {
    const copy = sound.cloneNode(true) as unknown as Playing;
    copy.volume = roomSoundVolume(useSettingsStore.getState().roomSoundEffectsVolume);
    playing.add(copy);
    const drop = () => playing.delete(copy);
    copy.addEventListener("ended", drop, { once: true });
    copy.addEventListener("error", drop, { once: true });
    void copy.play().catch(drop);
  } catch {
    // ignored on purpose: a sound never disturbs the session
  }
}

/** Loads the cues and makes them the voice session's sounds; runs once at start. */
export function installRoomSounds(): void {
  loadRoomSounds();
  registerVoiceSoundPlayer(playRoomSound);
}

/** How many copies are still playing (for tests). */
export function playingRoomSounds(): number {
  return playing.size;
}
