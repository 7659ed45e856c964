import { hostBridge } from "../../core/host/bridge";
import { useServerStore } from "../../core/servers/serverStore";
import { useVoiceStore, type ScreenSharePreferences } from "../../core/voiceLink/voiceStore";
import { Modal } from "../shell/Dialog/Modal";
import { useT } from "../i18n";
import { changeScreenShareSource, isDisplayCaptureSupported, startScreenShare, stopScreenShare, updateScreenSharePreferences } from "./voiceOps";
import "./voice.css";

const RESOLUTIONS = [
  ["720p", "screenShare.modal.resolution.720.note"],
  ["900p", "screenShare.modal.resolution.900.note"],
  ["1080p", "screenShare.modal.resolution.1080.note"],
] as const;
const FRAME_RATES = [
  [30, "screenShare.modal.frameRate.30.note"],
  [60, "screenShare.modal.frameRate.60.note"],
] as const;

/** The audio line of the status card. */
export function audioLineKey(live: boolean, hasAudioTrack: boolean, requested: boolean): string {
  if (live) return hasAudioTrack ? "screenShare.modal.audioLiveActive" : requested ? "screenShare.modal.audioRequestedMissing" : "screenShare.modal.audioOff";
  return requested ? "screenShare.modal.audioWillRequest" : "screenShare.modal.audioVideoOnly";
}

function Choice({ name, label, note, checked, onPick }: { name: string; label: string; note: string; checked: boolean; onPick(): void }) {
  return (
    <label className={`share-choice${checked ? " is-active" : ""}`}>
      <input type="radio" name={name} checked={checked} onChange={onPick} />
      <strong>{label}</strong>
      <small>{note}</small>
    </label>
  );
}

/** Stream settings: status, quality, system audio, and starting, changing or ending the stream. */
export function ScreenShareDialog({ onClose }: { onClose(): void }) {
  const t = useT();
  const activeChannelId = useVoiceStore((s) => s.activeChannelId);
  const canShare = useVoiceStore((s) => s.canShareScreen);
  const starting = useVoiceStore((s) => s.screenShareStarting);
  const prefs = useVoiceStore((s) => s.screenSharePreferences);
  const own = useVoiceStore((s) => s.screenShares.find((e) => e.isLocal) ?? null);
  const channel = useServerStore((s) => (s.activeServerId && activeChannelId ? s.channels[s.activeServerId]?.find((c) => c.id === activeChannelId) : undefined));
  const inChannel = channel !== undefined;
  const live = own !== null;
  const change = (patch: Partial<ScreenSharePreferences>) => void updateScreenSharePreferences(patch);

  const start = async () => {
    await startScreenShare();
    const s = useVoiceStore.getState();
    if (s.screenShares.some((e) => e.isLocal) || s.activeScreenShareUserId !== null) onClose();
  };

  return (
    <Modal onClose={onClose} className="share-dialog" labelledBy="share-dialog-title">
      <p className="modal-kicker">{t("screenShare.modal.kicker")}</p>
      <h2 id="share-dialog-title" className="modal-title">
        {t("screenShare.modal.title")}
      </h2>
      <p className="modal-body">{t("screenShare.modal.body")}</p>
      {/* The desktop app's web engine offers no picker: a share is always the whole screen. */}
      {hostBridge() && <p className="share-note">{t("screenShare.modal.wholeScreenOnly")}</p>}

      <section className="share-section">
        <div className="share-section-head">
          <h3>{t("screenShare.modal.statusTitle")}</h3>
          <span className={`chip${live ? " is-live" : ""}`}>{t(live ? "screenShare.modal.statusLive" : "screenShare.modal.statusReady")}</span>
        </div>
        <p>{inChannel ? t("screenShare.modal.connectedTo", { name: channel.name }) : t("screenShare.modal.noChannel")}</p>
        {inChannel && !canShare && <p className="share-warning">{t("screenShare.modal.noPermission")}</p>}
        <div className="share-status-card">
          <strong>{own ? own.label : t("screenShare.modal.streamOff")}</strong>
          <p>
            {own
              ? t("screenShare.modal.streamVisible", { value: own.surfaceLabel })
              : t(inChannel ? "screenShare.modal.streamSwitchesView" : "screenShare.modal.streamVoiceOnly")}
          </p>
          <p>{t("screenShare.modal.selectedProfile", { value: `${prefs.resolution} • ${prefs.frameRate} FPS` })}</p>
          <p>{t(audioLineKey(live, own?.audioTrack != null, prefs.includeAudio))}</p>
        </div>
      </section>

      <section className="share-section">
        <h3>{t("screenShare.modal.videoTitle")}</h3>
        <p>{t("screenShare.modal.videoBody")}</p>
        <div className="share-choices" role="radiogroup" aria-label={t("screenShare.modal.videoTitle")}>
          {RESOLUTIONS.map(([value, note]) => (
            <Choice key={value} name="share-resolution" label={value} note={t(note)} checked={prefs.resolution === value} onPick={() => change({ resolution: value })} />
          ))}
        </div>
        <div className="share-choices" role="radiogroup" aria-label="FPS">
          {FRAME_RATES.map(([value, note]) => (
            <Choice key={value} name="share-frame-rate" label={`${value} FPS`} note={t(note)} checked={prefs.frameRate === value} onPick={() => change({ frameRate: value })} />
          ))}
        </div>
        <label className="toggle-row">
          <input type="checkbox" checked={prefs.includeAudio} onChange={(e) => change({ includeAudio: e.target.checked })} />
          <span>
            {t("screenShare.modal.systemAudioTitle")}
            <small>{t("screenShare.modal.systemAudioBody")}</small>
          </span>
        </label>
      </section>

      <div className="modal-actions">
        <button type="button" className="button is-ghost" onClick={onClose}>
          {t("common.close")}
        </button>
        {live ? (
          <>
            <button type="button" className="button is-secondary" disabled={starting} onClick={() => void changeScreenShareSource()}>
              {t("screenShare.modal.changeSource")}
            </button>
            <button type="button" className="button is-danger" disabled={starting} onClick={() => void stopScreenShare()}>
              {t("screenShare.modal.end")}
            </button>
          </>
        ) : (
          <button type="button" className="button is-primary" disabled={!inChannel || !isDisplayCaptureSupported() || !canShare || starting} onClick={() => void start()}>
            {t(starting ? "screenShare.modal.starting" : "screenShare.modal.start")}
          </button>
        )}
      </div>
    </Modal>
  );
}
