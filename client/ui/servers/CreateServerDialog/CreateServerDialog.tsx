import { useRef, useState, type FormEvent } from "react";
import { describeApiError } from "../../../core/api/describeApiError";
import { serverApi } from "../../../core/api/serverApi";
import { joinByInvite } from "../../../core/servers/serverMembership";
import { useServerStore } from "../../../core/servers/serverStore";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";

type Tab = "create" | "join";

/** Create a server or join one by code or link; the new server is listed, not opened. */
export function CreateServerDialog({ onClose }: { onClose(): void }) {
  const t = useT();
  const [tab, setTab] = useState<Tab>("create");
  const [name, setName] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const open = useRef(true);
  const close = () => {
    open.current = false;
    onClose();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError("");
    if (tab === "create") {
      try {
        const server = await serverApi.create(name);
        if (!open.current) return;
        useServerStore.getState().addServer(server);
        close();
      } catch (err) {
        if (open.current) setError(describeApiError(err, "createServer.error.generic"));
      }
    } else {
      const result = await joinByInvite(code);
      if (!open.current) return;
      if ("error" in result) setError(result.error);
      else close();
    }
    if (open.current) setBusy(false);
  };

  const create = tab === "create";
  return (
    <Modal onClose={close} className="create-server-modal" labelledBy="create-server-title">
      <div className="modal-tabs" role="tablist">
        {(["create", "join"] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`modal-tab${tab === id ? " is-active" : ""}`}
            onClick={() => {
              setTab(id);
              setError("");
            }}
          >
            {t(id === "create" ? "createServer.modal.tabCreate" : "createServer.modal.tabJoin")}
          </button>
        ))}
      </div>
      <p className="modal-kicker">{t(create ? "createServer.modal.createKicker" : "createServer.modal.joinKicker")}</p>
      <h2 id="create-server-title" className="modal-title">
        {t(create ? "createServer.modal.createTitle" : "createServer.modal.joinTitle")}
      </h2>
      <p className="modal-body">{t(create ? "createServer.modal.createBody" : "createServer.modal.joinBody")}</p>
      <form onSubmit={(e) => void submit(e)} className="modal-form">
        {create ? (
          <label className="field">
            <span className="field-label">{t("createServer.modal.nameLabel")}</span>
            <input
              name="serverName"
              maxLength={100}
              placeholder={t("createServer.modal.namePlaceholder")}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </label>
        ) : (
          <label className="field">
            <span className="field-label">{t("createServer.modal.joinCodeLabel")}</span>
            <input
              name="inviteCode"
              placeholder={t("createServer.modal.joinCodePlaceholder")}
              value={code}
              onChange={(e) => setCode(e.target.value)}
              autoComplete="off"
              spellCheck={false}
            />
          </label>
        )}
        {error !== "" && (
          <p className="field-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="button is-ghost" onClick={close}>
            {t("common.close")}
          </button>
          <button type="submit" className="button is-primary" disabled={busy || (create ? name.trim() === "" : code.trim() === "")}>
            {create
              ? busy
                ? t("common.creating")
                : t("createServer.modal.createSubmit")
              : busy
                ? t("createServer.modal.validating")
                : t("createServer.modal.joinSubmit")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
