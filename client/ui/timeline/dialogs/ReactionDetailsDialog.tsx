import { useCallback, useEffect, useState } from "react";
import { conversationApi } from "../../../core/api/conversationApi";
import { messageApi } from "../../../core/api/messageApi";
import { useChannelMessageStore } from "../../../core/messages/channelMessageStore";
import { changeReaction, clearAllReactions } from "../../../core/messages/messageActions";
import { asArray, isObject } from "../../../core/records/read";
import type { Message, Reaction } from "../../../core/records/types";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { reactionName, reactionTarget } from "../content/reactions";
import { ReactionGlyph } from "../content/ReactionTray";
import { Icon } from "../rows/icons";
import { useScopeMessage, useTimelineScope } from "../view/timelineUi";

export interface Reactor {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  isCurrentUser: boolean;
}

/** The people behind one reaction: `reactions[].users` of the matching entry, or a plain `users` list. */
export function readReactors(answer: unknown, key: string): Reactor[] {
  let users: unknown[] = [];
  if (isObject(answer) && Array.isArray(answer.reactions)) {
    const entry = answer.reactions.find((r) => isObject(r) && r.key === key) ?? answer.reactions[0];
    users = isObject(entry) ? asArray(entry.users) : [];
  } else if (isObject(answer)) users = asArray(answer.users);
  else users = asArray(answer);
  return users.filter(isObject).map((u) => ({
    userId: String(u.userId ?? ""),
    username: String(u.username ?? ""),
    displayName: String(u.displayName ?? u.username ?? ""),
    avatarUrl: typeof u.avatarUrl === "string" ? u.avatarUrl : null,
    isCurrentUser: u.isCurrentUser === true,
  }));
}

type Loaded = { state: "loading" } | { state: "ready"; users: Reactor[] };

export function ReactionDetailsDialog({ message, reaction, onClose }: { message: Message; reaction: Reaction; onClose(): void }) {
  const t = useT();
  const scope = useTimelineScope();
  const live = useScopeMessage(scope.target, message.id)?.reactions.find((r) => r.key === reaction.key);
  const shown = live ?? { ...reaction, count: 0, reactedByCurrentUser: false };
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [busy, setBusy] = useState(false);
  const target = reactionTarget(reaction);
  const load = useCallback(async () => {
    try {
      const details = scope.target.kind === "channel" ? messageApi.getReactionDetails : conversationApi.getReactionDetails;
      const answer = await details(scope.target.id, message.id, reactionTarget(reaction));
      setLoaded({ state: "ready", users: readReactors(answer, reaction.key) });
    } catch {
      toast.error(t("chat.reactionUsersLoadFailed"));
      setLoaded({ state: "ready", users: [] });
    }
  }, [scope.target.kind, scope.target.id, message.id, reaction, t]);
  useEffect(() => {
    void load();
  }, [load]);

  const run = async (work: () => Promise<void>, failureKey: string, thenClose = false) => {
    setBusy(true);
    try {
      await work();
      if (thenClose) onClose();
      else await load();
    } catch {
      toast.error(t(failureKey));
    } finally {
      setBusy(false);
    }
  };
  const removeMine = () => run(() => changeReaction(scope.target, message.id, target, true), "chat.reactionRemoveFailed");
  const removeUser = (userId: string) =>
    run(async () => {
      const list = await messageApi.removeUserReaction(scope.channelId, message.id, userId, target);
      if (list) useChannelMessageStore.getState().setMessageReactions(scope.channelId, message.id, list);
    }, "chat.reactionRemoveFailed");
  const clearAll = () => run(() => clearAllReactions(scope.target, message.id), "chat.reactionsClearFailed", true);

  const name = reactionName(reaction);
  return (
    <Modal onClose={onClose} labelledBy="reaction-details-title" className="timeline-dialog reaction-details">
      <h2 id="reaction-details-title" className="modal-title">
        {name || t("chat.reactionTray.dialogFallbackTitle")}
      </h2>
      <p className="modal-body">{t("chat.reaction.count", { count: shown.count })}</p>
      <div className="reaction-details-summary">
        <ReactionGlyph reaction={reaction} />
        <span>{t("chat.reaction.count", { count: shown.count })}</span>
        <span className="reaction-details-actions">
          {shown.reactedByCurrentUser && (
            <button type="button" className="button is-ghost is-small" disabled={busy} onClick={() => void removeMine()}>
              {t("chat.reaction.removeOwn")}
            </button>
          )}
          {scope.canManageReactions && (
            <button type="button" className="button is-danger is-small" disabled={busy} onClick={() => void clearAll()}>
              {t("chat.reaction.clearAll")}
            </button>
          )}
        </span>
      </div>
      <p className="reaction-picker-section">{t("chat.reaction.usersTitle")}</p>
      <ul className="reactor-list">
        {loaded.state === "loading" && <li className="floating-panel-note">{t("chat.reaction.usersLoading")}</li>}
        {loaded.state === "ready" && loaded.users.length === 0 && <li className="floating-panel-note">{t("chat.reaction.usersEmpty")}</li>}
        {loaded.state === "ready" &&
          loaded.users.map((u) => (
            <li key={u.userId} className="reactor">
              {u.avatarUrl ? (
                <img className="message-avatar is-small" src={u.avatarUrl} alt="" />
              ) : (
                <span className="message-avatar is-initial is-small" aria-hidden="true">
                  {(u.displayName.trim()[0] ?? "?").toLocaleUpperCase()}
                </span>
              )}
              <span className="reactor-names">
                <strong>{u.displayName}</strong>
                <span>{`@${u.username}`}</span>
              </span>
              {(u.isCurrentUser || u.userId === scope.meId) && (
                <button type="button" className="button is-ghost is-small" disabled={busy} onClick={() => void removeMine()}>
                  {t("chat.reaction.remove")}
                </button>
              )}
              {!(u.isCurrentUser || u.userId === scope.meId) && scope.canManageReactions && (
                <button type="button" className="icon-button" aria-label={t("common.delete")} title={t("common.delete")} disabled={busy} onClick={() => void removeUser(u.userId)}>
                  <Icon name="delete" />
                </button>
              )}
            </li>
          ))}
      </ul>
    </Modal>
  );
}
