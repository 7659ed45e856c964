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
            <small>{t("login.legal.version", { value: versionText(doc) })}</small>
          </label>
          <button type="button" className="button is-ghost is-small" onClick={() => onOpen(doc.slug)}>
            {t("login.legal.open")}
          </button>
        </div>
      ))}
    </section>
  );
}

/** The publication date names the version; a catalogue without one shows the version itself. */
function versionText(doc: LegalDocument): string {
  return doc.updatedAt !== "" ? doc.updatedAt : String(doc.version);
}

export function LegalDocumentModal({ doc, onClose }: { doc: LegalDocument; onClose(): void }) {
  const t = useT();
  return (
    <Modal onClose={onClose} className="auth-legal-modal-shell" labelledBy="auth-legal-doc-title">
      {doc.eyebrow !== "" && <span className="pill auth-legal-eyebrow">{doc.eyebrow}</span>}
      <h2 id="auth-legal-doc-title" className="modal-title">
        {doc.title}
      </h2>
      <p className="modal-body">
        {doc.summary}
        <br />
        {t("login.legal.version", { value: versionText(doc) })}
      </p>
      <div className="auth-legal-sections">
        {doc.sections.map((section, i) => (
          <section key={i} className="auth-legal-section">
            {section.title !== "" && <h3>{section.title}</h3>}
            {section.paragraphs.map((p, j) => (
              <p key={j}>{p}</p>
            ))}
            {section.bullets.length > 0 && (
              <ul>
                {section.bullets.map((b, j) => (
                  <li key={j}>{b}</li>
                ))}
              </ul>
            )}
          </section>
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
