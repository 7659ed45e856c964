/** The sounds the session asks for; the sound module registers who plays them. */
export type VoiceSoundCue = "join" | "leave";

let player: (cue: VoiceSoundCue) => void = () => undefined;

export function registerVoiceSoundPlayer(play: (cue: VoiceSoundCue) => void): void {
  player = play;
}

/** Best effort: a sound that cannot play never disturbs the session. */
export function playVoiceSound(cue: VoiceSoundCue): void {
  try {
    player(cue);
  } catch {
    // ignored on purpose
  }
}
