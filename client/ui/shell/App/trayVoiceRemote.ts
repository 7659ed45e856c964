import { useConversationStore } from "../../../core/conversations/conversationStore";
import { onTrayAction, syncTrayVoiceState, type TrayVoiceState } from "../../../core/host/commands";
import { useServerStore } from "../../../core/servers/serverStore";
import { useVoiceStore } from "../../../core/voiceLink/voiceStore";
import { t, useSystemLanguageStore } from "../../i18n";
import { useSettingsStore } from "../../../core/settings";
import { voiceLocation } from "../../voice/voiceViewModel";

/** The voice operations the tray's entries run; the voice service's own by default. */
export interface TrayVoiceOperations {
  toggleMute(): void;
  toggleDeafen(): void;
  leave(): Promise<void>;
}

/** The tray's view of the voice session: the room's name, or null outside a room. */
export function trayVoiceState(): TrayVoiceState {
  const voice = useVoiceStore.getState();
  const servers = useServerStore.getState();
  const location = voiceLocation(voice, servers.servers, servers.channels, useConversationStore.getState().summaries);
  return {
    room: location ? (location.channel?.name ?? location.text) : null,
    muted: voice.isMuted,
    deafened: voice.isDeafened,
    labels: { mute: t("app.desktop.tray.mute"), deafen: t("app.desktop.tray.deafen"), leave: t("app.desktop.tray.leave") },
  };
}

/**
 * The tray as a voice remote: while the session is in a room, the tray menu
 * shows the room with Mute, Deafen and Leave, checked as the session is; the
 * entries run the session's own operations, whose outcome comes back here as
 * store changes. Returns the stop function.
 */
export function startTrayVoiceRemote(operations: TrayVoiceOperations): () => void {
  let last = "";
  const push = () => {
    const state = trayVoiceState();
    const key = JSON.stringify(state);
    if (key === last) return;
    last = key;
    void syncTrayVoiceState(state);
  };
  push();
  // The name and the entries' texts follow the room's rename and the language too.
  const stops = [
    useVoiceStore.subscribe(push),
    useServerStore.subscribe(push),
    useConversationStore.subscribe(push),
    useSettingsStore.subscribe(push),
    useSystemLanguageStore.subscribe(push),
  ];
  let offTray: (() => void) | null = null;
  let stopped = false;
  void onTrayAction((payload) => {
    if (payload.kind === "toggleMute") operations.toggleMute();
    else if (payload.kind === "toggleDeafen") operations.toggleDeafen();
    else if (payload.kind === "leaveVoice") void operations.leave();
    // The menu moved its own mark on the click; if the session did not follow, put it back.
    last = "";
    push();
  })
    .then((off) => {
      if (stopped) off();
      else offTray = off;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    for (const stop of stops) stop();
    offTray?.();
  };
}
