import { useConversationStore } from "../../core/conversations/conversationStore";
import { useServerStore } from "../../core/servers/serverStore";
import { useVoiceStore } from "../../core/voiceLink/voiceStore";
import { ScreenShareDialog } from "./ScreenShareDialog";
import { useShareDialog } from "./shareDialog";
import { leaveActiveVoiceSession, stopScreenShare, toggleDeafen, toggleMicrophoneMute } from "./voiceOps";
import { voiceBadge, voiceLocation, type VoiceLocation } from "./voiceViewModel";
import "./voice.css";

/** Where the session is, as the profile card names it; null outside voice or when its server is gone. */
export function useVoiceLocation(): VoiceLocation | null {
  const scope = useVoiceStore((s) => s.activeScope);
  const channelId = useVoiceStore((s) => s.activeChannelId);
  const conversationId = useVoiceStore((s) => s.activeConversationId);
  const servers = useServerStore((s) => s.servers);
  const channels = useServerStore((s) => s.channels);
  const conversations = useConversationStore((s) => s.summaries);
  return voiceLocation({ activeScope: scope, activeChannelId: channelId, activeConversationId: conversationId }, servers, channels, conversations);
}

/** Four bars for the media connection, beside the hub's latency bars. */
export function VoiceConnectionBadge() {
  const activeScope = useVoiceStore((s) => s.activeScope);
  const activeChannelId = useVoiceStore((s) => s.activeChannelId);
  const activeConversationId = useVoiceStore((s) => s.activeConversationId);
  const connecting = useVoiceStore((s) => s.connecting);
  const connectionQuality = useVoiceStore((s) => s.connectionQuality);
  const badge = voiceBadge({ activeScope, activeChannelId, activeConversationId, connecting, connectionQuality });
  return (
    <span className={`profile-connection-badge voice-connection-badge is-${badge.variant}`} title={badge.tooltip} aria-label={badge.tooltip} role="img" data-bars={badge.bars}>
      {[5, 8, 11, 14].map((height, i) => (
        <span key={height} className={`profile-connection-bar is-h${height}${i < badge.bars ? " is-lit" : ""}`} />
      ))}
    </span>
  );
}

function Glyph({ d }: { d: string }) {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d={d} />
    </svg>
  );
}

const MIC = "M12 3a3 3 0 0 0-3 3v5a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM5 11a7 7 0 0 0 14 0M12 18v3";
const HEADPHONES = "M4 15v-3a8 8 0 0 1 16 0v3M4 15h3v5H4zM17 15h3v5h-3z";
const HANG_UP = "M3 14c5-5 13-5 18 0l-2 3-4-1v-2a9 9 0 0 0-6 0v2l-4 1z";
const SCREEN = "M3 4h18v12H3zM8 20h8M12 16v4";
const STOP = "M6 6h12v12H6z";

/** The profile card's microphone, sound and leave buttons, while the session has a place to name. */
export function VoiceControls() {
  const location = useVoiceLocation();
  const isMuted = useVoiceStore((s) => s.isMuted);
  const isDeafened = useVoiceStore((s) => s.isDeafened);
  if (!location) return null;
  const micLabel = isMuted ? "Mikrofonu aç" : "Mikrofonu kapat";
  const soundLabel = isDeafened ? "Sesi aç" : "Sesi kapat";
  return (
    <div className="voice-controls" role="group" aria-label={location.text}>
      <button type="button" className={`voice-control is-mic${isMuted ? " is-active" : ""}`} aria-label={micLabel} title={micLabel} aria-pressed={isMuted} onClick={() => void toggleMicrophoneMute()}>
        <Glyph d={MIC} />
      </button>
      <button type="button" className={`voice-control is-deafen${isDeafened ? " is-active" : ""}`} aria-label={soundLabel} title={soundLabel} aria-pressed={isDeafened} onClick={() => void toggleDeafen()}>
        <Glyph d={HEADPHONES} />
      </button>
      <button type="button" className="voice-control is-leave" aria-label="Ses kanalından ayrıl" title="Ses kanalından ayrıl" onClick={() => void leaveActiveVoiceSession()}>
        <Glyph d={HANG_UP} />
      </button>
    </div>
  );
}

/**
 * The profile card's stream buttons in a channel session: open the stream
 * settings, and end the own stream while it runs. The settings dialog is
 * mounted here, so the stream view can open it too.
 */
export function VoiceShareButtons() {
  const location = useVoiceLocation();
  const canShare = useVoiceStore((s) => s.canShareScreen);
  const ownShareLive = useVoiceStore((s) => s.screenShares.some((e) => e.isLocal));
  const dialogOpen = useShareDialog((s) => s.open);
  const shareTitle = ownShareLive ? "Yayın ayarlarını aç" : canShare ? "Ekran paylaşımı başlat" : "Bu kanalda yayın açma iznin yok";
  return (
    <>
      {location?.scope === "channel" && (
        <span className="voice-share-buttons">
          <button type="button" className={`button is-ghost is-small voice-share${ownShareLive ? " is-live" : ""}`} title={shareTitle} disabled={!ownShareLive && !canShare} onClick={() => useShareDialog.getState().setOpen(true)}>
            <Glyph d={SCREEN} />
            Ekran paylaşımı
          </button>
          {ownShareLive && (
            <button type="button" className="button is-danger is-small voice-stop-share" onClick={() => void stopScreenShare()}>
              <Glyph d={STOP} />
              Yayını bitir
            </button>
          )}
        </span>
      )}
      {dialogOpen && <ScreenShareDialog onClose={() => useShareDialog.getState().setOpen(false)} />}
    </>
  );
}
