import { useEffect, useState } from "react";
import type { Server } from "../../core/records/types";
import { useServerStore } from "../../core/servers/serverStore";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { useVoiceStore, type ScreenShareEntry } from "../../core/voiceLink/voiceStore";
import { useWorkspaceStore } from "../../core/workspace/workspaceStore";
import { useT } from "../i18n";
import { leaveFromView } from "./leaveFromView";
import { useShareDialog } from "./shareDialog";
import { TrackVideo } from "./TrackVideo";
import { stopScreenShare } from "./voiceOps";
import "./voice.css";

/**
 * The share the centre panel shows for this server: the watched entry, when
 * the session's voice channel belongs to the server on screen.
 */
export function useWatchedShare(server: Server): ScreenShareEntry | null {
  const entry = useVoiceStore((s) => s.screenShares.find((e) => e.userId === s.activeScreenShareUserId) ?? null);
  const channelId = useVoiceStore((s) => s.activeChannelId);
  const here = useServerStore((s) => channelId !== null && (s.channels[server.id]?.some((c) => c.id === channelId) ?? false));
  return here ? entry : null;
}

const close = () => useVoiceStore.getState().setActiveScreenShare(null);

/** A stream in the centre panel, with its controls. */
export function ScreenShareView({ server, share }: { server: Server; share: ScreenShareEntry }) {
  const t = useT();
  const [full, setFull] = useState(false);
  const people = useVoiceStore((s) => s.participants.length);
  const channelName = useServerStore((s) => {
    const id = useVoiceStore.getState().activeChannelId;
    return s.channels[server.id]?.find((c) => c.id === id)?.name ?? "";
  });
  const sharerMutedHere = useSettingsStore((s) => s.localMutedUsersByServer[server.id]?.includes(share.userId) ?? false);

  // Opening a server, a channel, a conversation or the friends area leaves the stream first.
  useEffect(() => {
    const offServer = useServerStore.subscribe((now, before) => {
      if (now.activeServerId !== before.activeServerId || now.activeChannelId !== before.activeChannelId) close();
    });
    const offWorkspace = useWorkspaceStore.subscribe((now, before) => {
      if (now.activeWorkspace !== before.activeWorkspace || now.selectedConversationId !== before.selectedConversationId) close();
    });
    return () => {
      offServer();
      offWorkspace();
    };
  }, []);

  const footer = share.isLocal
    ? t("voice.screenShareView.localControlsHint")
    : share.audioTrack
      ? t(sharerMutedHere ? "voice.screenShareView.remoteAudioMuted" : "voice.screenShareView.remoteAudioPlaying")
      : null;
  return (
    <section className={`center-panel share-view${full ? " is-full" : ""}`} data-user-id={share.userId}>
      <header className="voice-view-header">
        <div className="voice-view-titles">
          <p className="kicker">{t("voice.screenShareView.liveKicker")}</p>
          <h1>{share.isLocal ? t("voice.screenShareView.localTitle") : t("voice.screenShareView.remoteTitle", { name: share.displayName })}</h1>
          <p className="voice-view-subtitle">{`${share.surfaceLabel} · ${channelName}`}</p>
        </div>
        <div className="voice-view-chips">
          <span className="chip">{t("voice.screenShareView.peopleChip", { count: people })}</span>
          <span className="chip is-live">{t("voice.screenShareView.liveChip")}</span>
          <button type="button" className="button is-ghost is-small" aria-pressed={full} onClick={() => setFull(!full)}>
            {t(full ? "voice.screenShareView.fullscreenOff" : "voice.screenShareView.fullscreenOn")}
          </button>
          {!share.isLocal && (
            <button type="button" className="button is-ghost is-small" onClick={close}>
              {t("voice.screenShareView.returnChat")}
            </button>
          )}
        </div>
      </header>
      <div className="share-stage">
        {share.videoTrack ? (
          <TrackVideo track={share.videoTrack} muted={share.isLocal} className="share-video" onDoubleClick={() => setFull(!full)} />
        ) : (
          <div className="focus-card share-waiting">
            <p className="kicker">{t("voice.screenShareView.waitingKicker")}</p>
            <h2>{t("voice.screenShareView.waitingTitle")}</h2>
            <p>{t("voice.screenShareView.waitingBody")}</p>
          </div>
        )}
      </div>
      <footer className="share-controls">
        {share.isLocal ? (
          <>
            <button type="button" className="button is-secondary is-small" onClick={() => useShareDialog.getState().setOpen(true)}>
              {t("voice.screenShareView.settings")}
            </button>
            <button type="button" className="button is-danger is-small" onClick={() => void stopScreenShare()}>
              {t("voice.screenShareView.stop")}
            </button>
          </>
        ) : (
          <button type="button" className="button is-secondary is-small" onClick={close}>
            {t("voice.screenShareView.leaveStream")}
          </button>
        )}
        <button type="button" className="button is-ghost is-small" onClick={() => void leaveFromView(server.id)}>
          {t("voice.screenShareView.leaveChannel")}
        </button>
        {footer && <p className="share-footer">{footer}</p>}
      </footer>
    </section>
  );
}
