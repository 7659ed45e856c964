import { useAuthStore } from "../../core/session/authStore";
import { useServerStore } from "../../core/servers/serverStore";
import { useSettingsStore } from "../../core/settings/settingsStore";
import { voice } from "../../core/voiceLink/voiceLink";
import { useVoiceStore, type LiveParticipant } from "../../core/voiceLink/voiceStore";
import type { Channel, Server, ServerMember } from "../../core/records/types";
import { useT } from "../i18n";
import { leaveFromView } from "./leaveFromView";
import { TrackVideo } from "./TrackVideo";
import { toggleCamera } from "./voiceOps";
import { avatarColour, cardLook, speakingCount, stageChipKey } from "./voiceViewModel";
import "./voice.css";

const NO_MEMBERS: readonly ServerMember[] = [];

function ParticipantCard({ person, serverId, member }: { person: LiveParticipant; serverId: string; member: ServerMember | undefined }) {
  const t = useT();
  const me = useAuthStore((s) => s.user);
  const camera = useVoiceStore((s) => s.cameraTracks.find((c) => c.userId === person.userId && c.videoTrack !== null) ?? null);
  const locallyMutedHere = useSettingsStore((s) => s.localMutedUsersByServer[serverId]?.includes(person.userId) ?? false);
  const self = person.userId === me?.id;
  const look = cardLook(person, self, locallyMutedHere);
  const avatar = person.avatarUrl ?? member?.avatarUrl ?? (self ? (me?.avatarUrl ?? null) : null);
  return (
    <li className={`voice-card${look.speaking ? " is-speaking" : ""}${person.isMuted ? " is-muted" : ""}`} data-user-id={person.userId}>
      <div className="voice-card-visual">
        {camera?.videoTrack ? (
          <TrackVideo track={camera.videoTrack} muted={self || camera.isLocal} className="voice-card-video" />
        ) : avatar ? (
          <img className="voice-card-avatar" src={avatar} alt="" />
        ) : (
          <span className="voice-card-avatar is-letter" style={{ background: avatarColour(person.userId) }} aria-hidden="true">
            {person.displayName.trim().charAt(0).toUpperCase() || "?"}
          </span>
        )}
      </div>
      <div className="voice-card-text">
        <strong className="voice-card-name">{person.displayName}</strong>
        <span className="voice-card-badges">
          {person.isScreenSharing && <span className="chip is-live">{t("voice.view.activity.sharing")}</span>}
          {camera && <span className="chip">{t("voice.view.activity.camera")}</span>}
        </span>
        <span className="voice-card-state">{t(look.stateKey)}</span>
        <span className="voice-card-note">{t(look.noteKey)}</span>
      </div>
    </li>
  );
}

function Stage({ server, connectedHere }: { server: Server; connectedHere: boolean }) {
  const t = useT();
  const participants = useVoiceStore((s) => s.participants);
  const members = useServerStore((s) => s.members[server.id] ?? NO_MEMBERS);
  if (!connectedHere || participants.length === 0) {
    return (
      <div className="voice-stage-empty">
        <p className="kicker">{t("voice.view.emptyKicker")}</p>
        <h3>{t(connectedHere ? "voice.view.emptyAlone" : "voice.view.emptyReady")}</h3>
        <p>{t(connectedHere ? "voice.view.emptyJoined" : "voice.view.emptyIdle")}</p>
      </div>
    );
  }
  return (
    <ul className="voice-cards">
      {participants.map((p) => (
        <ParticipantCard key={p.userId} person={p} serverId={server.id} member={members.find((m) => m.userId === p.userId)} />
      ))}
    </ul>
  );
}

function SidePanel({ channel, connectedHere }: { channel: Channel; connectedHere: boolean }) {
  const t = useT();
  const connecting = useVoiceStore((s) => s.connecting);
  const canPublish = useVoiceStore((s) => s.canPublishMicrophone);
  const cameraOn = useVoiceStore((s) => s.localCameraEnabled);
  const cameraStarting = useVoiceStore((s) => s.cameraStarting);
  if (!connectedHere) {
    return (
      <aside className="voice-side">
        <button type="button" className="button is-primary is-block voice-join" disabled={connecting} onClick={() => void voice().joinVoiceChannel(channel.id)}>
          {t(connecting ? "voice.view.joining" : "voice.view.join")}
        </button>
      </aside>
    );
  }
  return (
    <aside className="voice-side">
      {canPublish && (
        <button type="button" className={`button is-secondary is-block voice-camera${cameraOn ? " is-active" : ""}`} disabled={cameraStarting} onClick={() => void toggleCamera(!cameraOn)}>
          {t(cameraOn ? "voice.view.camera.off" : "voice.view.camera.on")}
        </button>
      )}
      <div className="focus-card voice-controls-card">
        <p className="kicker">{t("voice.view.controlsKicker")}</p>
        <h2>{t("voice.view.controlsTitle")}</h2>
        <p>{t("voice.view.controlsBody")}</p>
      </div>
    </aside>
  );
}

/** The centre panel of a voice channel: who is on the line, and joining or leaving it. */
export function VoiceChannelView({ server, channel }: { server: Server; channel: Channel }) {
  const t = useT();
  const connectedHere = useVoiceStore((s) => s.activeChannelId === channel.id);
  const connecting = useVoiceStore((s) => s.connecting);
  const count = useVoiceStore((s) => s.participants.length);
  const speaking = useVoiceStore((s) => speakingCount(s.participants));
  const channels = useServerStore((s) => s.channels[server.id]);
  const serverTopic = channels?.find((c) => c.type === "text" && (c.topic ?? "").trim() !== "")?.topic?.trim();
  const subtitle = channel.topic?.trim() || serverTopic || t("app.page.serverFocusDefault");
  return (
    <section className={`center-panel voice-view${connectedHere ? " is-connected" : ""}`} data-channel-id={channel.id}>
      <header className="voice-view-header">
        <div className="voice-view-titles">
          <p className="kicker">{t("voice.view.kicker")}</p>
          <h1>{channel.name}</h1>
          <p className="voice-view-subtitle">{subtitle}</p>
        </div>
        <div className="voice-view-chips">
          {connectedHere && speaking > 0 && <span className="chip is-speaking">{t("voice.view.speakingCount", { count: speaking })}</span>}
          <span className={`chip${connectedHere ? " is-live" : " is-idle"}`}>{t(connectedHere ? "voice.view.liveChip" : "voice.view.idleChip")}</span>
          {connectedHere && (
            <button type="button" className="button is-danger is-small voice-leave" onClick={() => void leaveFromView(server.id)}>
              {t("voice.view.leave")}
            </button>
          )}
        </div>
      </header>
      <div className="voice-view-body">
        <div className="voice-stage">
          <div className="voice-stage-heading">
            <div>
              <h2>{t("voice.view.participantsTitle")}</h2>
              <p>{connectedHere ? t("voice.view.participantsConnected", { count }) : t("voice.view.participantsPending")}</p>
            </div>
            <span className="chip voice-stage-chip">{t(stageChipKey(connecting, connectedHere))}</span>
          </div>
          <Stage server={server} connectedHere={connectedHere} />
        </div>
        <SidePanel channel={channel} connectedHere={connectedHere} />
      </div>
    </section>
  );
}

