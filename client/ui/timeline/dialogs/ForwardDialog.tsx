import { useMemo, useState } from "react";
import { canForwardInto } from "../../../core/admin/permissions";
import { describeApiError } from "../../../core/api/describeApiError";
import { messageApi } from "../../../core/api/messageApi";
import type { Channel, Message, Server } from "../../../core/records/types";
import { useServerStore } from "../../../core/servers/serverStore";
import { toast } from "../../../core/toast/toastStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";

export const MAX_FORWARD_TARGETS = 5;

/** Text channels the message may go to, grouped by server in server and channel order. */
export function forwardTargets(
  servers: readonly Server[],
  channels: Readonly<Record<string, readonly Channel[] | undefined>>,
  sourceChannelId: string,
): { server: Server; channels: Channel[] }[] {
  return servers
    .map((server) => ({
      server,
      channels: [...(channels[server.id] ?? [])].filter((c) => canForwardInto(c, sourceChannelId)).sort((a, b) => a.position - b.position),
    }))
    .filter((g) => g.channels.length > 0);
}

export function ForwardDialog({ channelId, message, onClose }: { channelId: string; message: Message; onClose(): void }) {
  const t = useT();
  const servers = useServerStore((s) => s.servers);
  const channels = useServerStore((s) => s.channels);
  const groups = useMemo(() => forwardTargets(servers, channels, channelId), [servers, channels, channelId]);
  const [picked, setPicked] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const toggle = (id: string) => {
    if (picked.includes(id)) setPicked(picked.filter((p) => p !== id));
    else if (picked.length >= MAX_FORWARD_TARGETS) toast.error(t("chat.forward.maxTargets", { count: MAX_FORWARD_TARGETS }));
    else setPicked([...picked, id]);
  };
  const send = async () => {
    setBusy(true);
    try {
      await messageApi.forward(channelId, message.id, picked);
      toast.success(t("chat.forward.success", { count: picked.length }));
      onClose();
    } catch (error) {
      toast.error(describeApiError(error, "chat.forward.failed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal onClose={() => !busy && onClose()} closeOnBackdrop={!busy} labelledBy="forward-title" className="timeline-dialog">
      <p className="modal-kicker">{t("chat.forward.kicker")}</p>
      <h2 id="forward-title" className="modal-title">
        {t("chat.forward.title")}
      </h2>
      <p className="modal-body">{t("chat.forward.subtitle", { count: MAX_FORWARD_TARGETS })}</p>
      <div className="forward-list">
        {groups.length === 0 && <p className="floating-panel-note">{t("chat.forward.noTargets")}</p>}
        {groups.map((g) => (
          <fieldset key={g.server.id} className="forward-group">
            <legend>{g.server.name}</legend>
            {g.channels.map((c) => (
              <label key={c.id} className="forward-option">
                <input type="checkbox" checked={picked.includes(c.id)} disabled={busy} onChange={() => toggle(c.id)} />
                <span>{`# ${c.name}`}</span>
              </label>
            ))}
          </fieldset>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="button is-ghost" disabled={busy} onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className="button is-primary" disabled={busy || picked.length === 0} onClick={() => void send()}>
          {busy ? t("chat.forward.sending") : t("chat.forward.send", { count: picked.length })}
        </button>
      </div>
    </Modal>
  );
}
