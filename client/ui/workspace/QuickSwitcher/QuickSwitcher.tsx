import { useEffect, useMemo, useRef, useState } from "react";
import { useConversationStore } from "../../../core/conversations/conversationStore";
import { useAuthStore } from "../../../core/session/authStore";
import { useServerStore } from "../../../core/servers/serverStore";
import { useWorkspaceStore } from "../../../core/workspace/workspaceStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { leaveWatchedStream, selectServer } from "../navigation";
import { buildEntries, rankEntries, type SwitcherEntry } from "./switcherEntries";
import "./QuickSwitcher.css";

/** Opening a row moves the view only: no hub or read-state calls. */
function openEntry(entry: SwitcherEntry): void {
  leaveWatchedStream();
  const ws = useWorkspaceStore.getState();
  if (entry.kind === "conversation") {
    ws.setActiveWorkspace("friends");
    ws.selectConversation(entry.id);
    return;
  }
  const servers = useServerStore.getState();
  ws.setActiveWorkspace("server");
  // A server whose structure was never loaded has nothing to show yet.
  if (servers.channels[entry.serverId] === undefined) {
    void selectServer(entry.serverId);
    return;
  }
  if (servers.activeServerId !== entry.serverId) servers.setActiveServer(entry.serverId);
  if (entry.kind === "channel") {
    servers.setActiveChannel(entry.id);
    if (entry.channelType === "text") servers.setActiveTextChannel(entry.id);
  }
}

function SwitcherPanel({ onClose }: { onClose(): void }) {
  const t = useT();
  const servers = useServerStore((s) => s.servers);
  const channels = useServerStore((s) => s.channels);
  const summaries = useConversationStore((s) => s.summaries);
  const meId = useAuthStore((s) => s.user?.id ?? null);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const input = useRef<HTMLInputElement>(null);

  const entries = useMemo(
    () =>
      buildEntries(servers, channels, Object.values(summaries), meId, {
        untitled: t("quickSwitcher.unknown"),
        direct: t("quickSwitcher.directDmDetail"),
        group: (count) => t("quickSwitcher.groupDmDetail", { count }),
      }),
    [servers, channels, summaries, meId, t],
  );
  const rows = useMemo(() => rankEntries(entries, query), [entries, query]);
  const current = Math.min(highlight, Math.max(0, rows.length - 1));

  useEffect(() => {
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);

  const open = (entry: SwitcherEntry | undefined) => {
    if (!entry) return;
    openEntry(entry);
    onClose();
  };
  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (rows.length === 0) return;
      const step = e.key === "ArrowDown" ? 1 : -1;
      setHighlight((current + step + rows.length) % rows.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      open(rows[current]);
    }
  };

  return (
    <Modal onClose={onClose} className="quick-switcher" labelledBy="quick-switcher-input">
      <input
        id="quick-switcher-input"
        ref={input}
        className="quick-switcher-input"
        placeholder={t("quickSwitcher.placeholder")}
        aria-label={t("quickSwitcher.placeholder")}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setHighlight(0);
        }}
        onKeyDown={onKeyDown}
        autoComplete="off"
        spellCheck={false}
      />
      <ul className="quick-switcher-list" role="listbox">
        {rows.length === 0 && <li className="quick-switcher-empty">{t("quickSwitcher.empty")}</li>}
        {rows.map((entry, i) => (
          <li
            key={`${entry.kind}:${entry.id}`}
            role="option"
            aria-selected={i === current}
            className={`quick-switcher-row${i === current ? " is-active" : ""}`}
            onMouseEnter={() => setHighlight(i)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => open(entry)}
          >
            <span className="quick-switcher-glyph" aria-hidden="true">
              {entry.kind === "server" ? "◆" : entry.kind === "conversation" ? "@" : entry.channelType === "voice" ? "◉" : "#"}
            </span>
            <span className="quick-switcher-name">{entry.name}</span>
            {entry.detail !== "" && <span className="quick-switcher-detail">{entry.detail}</span>}
            <span className="quick-switcher-badge">{t(`quickSwitcher.kind.${entry.kind}`)}</span>
          </li>
        ))}
      </ul>
      <footer className="quick-switcher-footer">
        <span>
          <kbd>↑</kbd> <kbd>↓</kbd> {t("quickSwitcher.navigate")}
        </span>
        <span>
          <kbd>Enter</kbd> {t("quickSwitcher.open")}
        </span>
        <span>
          <kbd>Esc</kbd> {t("quickSwitcher.close")}
        </span>
      </footer>
    </Modal>
  );
}

/** Cmd/Ctrl+K toggles the switcher while the workspace is shown. */
export function QuickSwitcher() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "k") {
        e.preventDefault();
        setOpen((v) => !v);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return open ? <SwitcherPanel onClose={() => setOpen(false)} /> : null;
}
