import { useEffect, useMemo, useRef, useState } from "react";
import { canManageMessages, canManageReactions, canReact } from "../../../core/admin/permissions";
import { joinChannel, leaveChannel } from "../../../core/realtime/hub";
import type { Channel, Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { useAuthStore } from "../../../core/session/authStore";
import { Composer } from "../../composer/Composer";
import { useComposerStore } from "../../composer/composerStore";
import { useT } from "../../i18n";
import { focusText } from "../../workspace/WorkspacePage/Columns";
import { TimelineDialogs } from "../dialogs/TimelineDialogs";
import { ReactionPicker } from "../content/ReactionPicker";
import { PinsPanel } from "../panels/PinsPanel";
import { SearchPanel } from "../panels/SearchPanel";
import { Icon } from "../rows/icons";
import { NewMessageAnnouncer } from "./NewMessageAnnouncer";
import { Timeline } from "./Timeline";
import { TimelineScopeContext, useTimelineUi, type TimelineScope } from "./timelineUi";
import "./timeline.css";

const NO_CHANNELS: readonly Channel[] = [];

const carriesFiles = (e: React.DragEvent) => [...e.dataTransfer.types].includes("Files");

/**
 * The centre column for a text channel: header with search and pins, the
 * timeline, the composer, and the drop target for files. Mounted once per
 * channel, so switching channel starts with clean panels and drag state.
 */
export function TextChannelView({ server, channel }: { server: Server; channel: Channel }) {
  const t = useT();
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const channels = useServerStore((s) => s.channels[server.id] ?? NO_CHANNELS);
  const [query, setQuery] = useState("");
  const [authorId, setAuthorId] = useState("");
  const [pinsOpen, setPinsOpen] = useState(false);
  const [dragDepth, setDragDepth] = useState(0);
  const channelId = channel.id;

  const scope = useMemo<TimelineScope>(
    () => ({
      target: { kind: "channel", id: channelId },
      serverId: server.id,
      channelId,
      meId,
      canManageMessages: canManageMessages(server, channel, meId),
      canReact: canReact(server, channel, meId),
      canManageReactions: canManageReactions(server, channel, meId),
    }),
    [server, channel, channelId, meId],
  );

  const joined = useRef(channelId);
  useEffect(() => {
    joined.current = channelId;
    void joinChannel(channelId).catch(() => undefined);
    return () => {
      void leaveChannel(channelId).catch(() => undefined);
      useComposerStore.getState().clearAttachments(channelId);
      useTimelineUi.getState().reset();
    };
  }, [channelId]);

  const searching = query !== "" || authorId !== "";
  const closeSearch = () => {
    setQuery("");
    setAuthorId("");
  };
  const topic = channel.topic && channel.topic.trim() !== "" ? channel.topic : focusText(channels, t("app.page.serverFocusDefault"));

  return (
    <TimelineScopeContext.Provider value={scope}>
      <section
        className="center-panel is-chat-panel"
        data-channel-id={channelId}
        onDragEnter={(e) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          setDragDepth((d) => d + 1);
        }}
        onDragOver={(e) => carriesFiles(e) && e.preventDefault()}
        onDragLeave={(e) => carriesFiles(e) && setDragDepth((d) => Math.max(0, d - 1))}
        onDrop={(e) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          setDragDepth(0);
          const files = [...e.dataTransfer.files];
          if (files.length > 0) useComposerStore.getState().addFiles(channelId, files);
        }}
      >
        <header className="center-header chat-header">
          <span className="center-header-glyph" aria-hidden="true">
            #
          </span>
          <h1>{channel.name}</h1>
          <p className="center-header-topic">{topic}</p>
          <div className="chat-header-actions">
            <div className="chat-search">
              <input
                type="search"
                className="chat-search-input"
                value={query}
                placeholder={t("chat.search.placeholder")}
                aria-label={t("common.search")}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => e.key === "Escape" && closeSearch()}
              />
              {query !== "" && (
                <button type="button" className="chat-search-clear" aria-label={t("chat.search.clear")} title={t("chat.search.clear")} onClick={() => setQuery("")}>
                  ×
                </button>
              )}
            </div>
            <button
              type="button"
              className={`icon-button chat-pins-toggle${pinsOpen ? " is-active" : ""}`}
              title={t("chat.pins.title")}
              aria-label={t("chat.pins.title")}
              aria-pressed={pinsOpen}
              onClick={() => setPinsOpen((o) => !o)}
            >
              <Icon name="pin" />
            </button>
            <span className="chip chat-member-chip">{t("common.membersCount", { count: server.memberCount })}</span>
          </div>
        </header>
        <div className="chat-body">
          <Timeline key={channelId} />
          <NewMessageAnnouncer key={`announce:${channelId}`} />
          <Composer serverId={server.id} channelId={channelId} />
          {pinsOpen && <PinsPanel serverId={server.id} channelId={channelId} onClose={() => setPinsOpen(false)} />}
          {searching && (
            <SearchPanel serverId={server.id} channelId={channelId} query={query} authorId={authorId} onAuthor={setAuthorId} onClose={closeSearch} />
          )}
        </div>
        {dragDepth > 0 && (
          <div className="chat-drop-overlay" aria-hidden="true">
            <div className="chat-drop-card">
              <strong>{t("chat.drop.title")}</strong>
              <span>{t("chat.drop.body")}</span>
            </div>
          </div>
        )}
        <ReactionPicker />
        <TimelineDialogs />
      </section>
    </TimelineScopeContext.Provider>
  );
}
