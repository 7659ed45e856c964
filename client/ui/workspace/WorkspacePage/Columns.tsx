import { useMemo } from "react";
import { sortConversations } from "../../../core/conversations/conversationModel";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import type { Channel, Server } from "../../../core/records/types";
import { useT } from "../../i18n";
import { useDialogStore } from "../../shell/dialogs";
import { TextChannelView } from "../../timeline/view/TextChannelView";
import { conversationName } from "../QuickSwitcher/switcherEntries";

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
  const text = active?.type === "text" ? active : channels.find((c) => c.id === activeTextChannelId && c.type === "text");
  if (active?.type === "voice") {
    return (
      <section className="center-panel is-voice">
        <header className="center-header">
          <span className="center-header-glyph" aria-hidden="true">
            ◉
          </span>
          <h1>{active.name}</h1>
        </header>
        <div className="center-body" />
      </section>
    );
  }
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

/** The home column's list of conversations, newest first. */
export function ConversationList() {
  const t = useT();
  const summaries = useConversationStore((s) => s.summaries);
  const selected = useWorkspaceStore((s) => s.selectedConversationId);
  const select = useWorkspaceStore((s) => s.selectConversation);
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const list = useMemo(() => sortConversations(Object.values(summaries)), [summaries]);
  return (
    <aside className="channel-panel conversation-inbox">
      <div className="channel-toolbar">
        <span className="channel-toolbar-title">{t("quickSwitcher.kind.conversation")}</span>
      </div>
      <div className="channel-tree">
        {list.map((c) => (
          <button
            key={c.id}
            type="button"
            className={`channel-item is-compact${c.id === selected ? " is-active" : ""}`}
            onClick={() => select(c.id)}
          >
            <span className="channel-item-icon" aria-hidden="true">
              @
            </span>
            <span className="channel-item-name">{conversationName(c, meId, t("quickSwitcher.unknown"))}</span>
          </button>
        ))}
      </div>
    </aside>
  );
}

export function ConversationCenter() {
  const t = useT();
  const selected = useWorkspaceStore((s) => s.selectedConversationId);
  const summary = useConversationStore((s) => (selected ? s.summaries[selected] : undefined));
  const meId = useAuthStore((s) => s.user?.id ?? null);
  if (!summary) return <section className="center-panel" />;
  return (
    <section className="center-panel">
      <header className="center-header">
        <span className="center-header-glyph" aria-hidden="true">
          @
        </span>
        <h1>{conversationName(summary, meId, t("quickSwitcher.unknown"))}</h1>
      </header>
      <div className="center-body" />
    </section>
  );
}
