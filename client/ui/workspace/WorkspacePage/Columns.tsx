import { useServerStore } from "../../../core/servers/serverStore";
import type { Channel, Server } from "../../../core/records/types";
import { useT } from "../../i18n";
import { useDialogStore } from "../../shell/dialogs";
import { TextChannelView } from "../../timeline/view/TextChannelView";
import { ScreenShareView, useWatchedShare } from "../../voice/ScreenShareView";
import { VoiceChannelView } from "../../voice/VoiceChannelView";

const NO_CHANNELS: readonly Channel[] = [];

export function ChannelPlaceholder() {
  const t = useT();
  return (
    <aside className="channel-panel is-placeholder">
      <div className="placeholder-card">
        <p className="kicker">{t("app.page.channelPlaceholder.kicker")}</p>
        <h2>{t("app.page.channelPlaceholder.title")}</h2>
        <p>{t("app.page.channelPlaceholder.body")}</p>
      </div>
    </aside>
  );
}

export function MemberPlaceholder() {
  const t = useT();
  return (
    <div className="member-placeholder">
      <span className="member-placeholder-dot decorative-motion" aria-hidden="true" />
      <h2>{t("app.page.memberPlaceholder.title")}</h2>
      <p>{t("app.page.memberPlaceholder.body")}</p>
    </div>
  );
}

export function EmptyWorkspace() {
  const t = useT();
  const open = useDialogStore((s) => s.open);
  return (
    <section className="empty-shell">
      <div className="empty-shell-card">
        <p className="kicker">{t("empty.kicker")}</p>
        <h1>{t("empty.title")}</h1>
        <p>{t("empty.body")}</p>
        <button type="button" className="button is-primary" onClick={() => open({ kind: "createServer" })}>
          {t("empty.addServer")}
        </button>
      </div>
    </section>
  );
}

/** The server's focus text: the first text channel topic there is, else the default line. */
export function focusText(channels: readonly Channel[], fallback: string): string {
  return channels.find((c) => c.type === "text" && (c.topic ?? "").trim() !== "")?.topic?.trim() ?? fallback;
}

export function ChannelContent({ server }: { server: Server }) {
  const t = useT();
  const channels = useServerStore((s) => s.channels[server.id] ?? NO_CHANNELS);
  const activeChannelId = useServerStore((s) => s.activeChannelId);
  const activeTextChannelId = useServerStore((s) => s.activeTextChannelId);
  const active = channels.find((c) => c.id === activeChannelId);
  const watched = useWatchedShare(server);
  const text = active?.type === "text" ? active : channels.find((c) => c.id === activeTextChannelId && c.type === "text");
  if (watched) return <ScreenShareView server={server} share={watched} />;
  if (active?.type === "voice") return <VoiceChannelView key={active.id} server={server} channel={active} />;
  if (text) return <TextChannelView key={text.id} server={server} channel={text} />;
  return (
    <section className="waiting-panel">
      <p className="kicker">{t("app.page.channelContent.readyKicker")}</p>
      <h1>{t("app.page.channelContent.waitingTitle")}</h1>
      <p>{t("app.page.channelContent.waitingBody")}</p>
      <div className="focus-card">
        <p className="kicker">{t("app.page.channelContent.focusKicker")}</p>
        <h2>{t("app.page.channelContent.noActiveChannel")}</h2>
        <p>{focusText(channels, t("app.page.serverFocusDefault"))}</p>
      </div>
    </section>
  );
}
