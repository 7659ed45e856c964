import type { LegalDocument } from "../../../core/records/types";
import { useT } from "../../i18n";
import { Modal } from "../../shell/Dialog/Modal";
import { isTicked, requiredDocuments } from "./loginRules";

interface PanelProps {
  documents: readonly LegalDocument[];
  loading: boolean;
  error: string;
  accepted: Readonly<Record<string, string | number>>;
  onToggle(doc: LegalDocument, ticked: boolean): void;
  onOpen(slug: string): void;
}

export function LegalPanel({ documents, loading, error, accepted, onToggle, onOpen }: PanelProps) {
  const t = useT();
  return (
    <section className="auth-legal-panel" aria-labelledby="auth-legal-title">
      <h2 id="auth-legal-title" className="auth-legal-title">
        {t("login.legal.title")}
      </h2>
      <p className="auth-legal-subtitle">{t("login.legal.subtitle")}</p>
      {loading && <p className="auth-legal-status">{t("login.legal.loading")}</p>}
      {error !== "" && <p className="field-error">{error}</p>}
      {requiredDocuments(documents).map((doc) => (
        <div key={doc.slug} className="auth-legal-row">
          <input
            id={`legal-${doc.slug}`}
            type="checkbox"
            checked={isTicked(accepted, doc)}
            onChange={(e) => onToggle(doc, e.target.checked)}
          />
          <label htmlFor={`legal-${doc.slug}`} className="auth-legal-text">
            <strong>{doc.title}</strong>
            <span>{doc.summary}</span>
            <small>{t("login.legal.version", { value: String(doc.version) })}</small>
          </label>
          <button type="button" className="button is-ghost is-small" onClick={() => onOpen(doc.slug)}>
            {t("login.legal.open")}
          </button>
        </div>
      ))}
    </section>
  );
}

/** The document's text as paragraphs; blank lines separate them. */
function paragraphs(content: string): string[] {
  return content
    .split(/\n\s*\n/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

export function LegalDocumentModal({ doc, onClose }: { doc: LegalDocument; onClose(): void }) {
  const t = useT();
  return (
    <Modal onClose={onClose} className="auth-legal-modal-shell" labelledBy="auth-legal-doc-title">
      <h2 id="auth-legal-doc-title" className="modal-title">
        {doc.title}
      </h2>
      <p className="modal-body">
        {doc.summary}
        <br />
        {t("login.legal.version", { value: String(doc.version) })}
      </p>
      <div className="auth-legal-sections">
        {paragraphs(doc.content).map((p, i) => (
          <p key={i}>{p}</p>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="button is-primary" onClick={onClose}>
          {t("common.close")}
        </button>
      </div>
    </Modal>
  );
}
