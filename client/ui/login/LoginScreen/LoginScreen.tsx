import { useEffect, useRef, useState, type FormEvent } from "react";
import { legalApi, authApi } from "../../../core/api/authApi";
import { describeApiError } from "../../../core/api/describeApiError";
import type { LegalDocument } from "../../../core/records/types";
import { storeSession } from "../../../core/session/session";
import { useT } from "../../i18n";
import { LegalDocumentModal, LegalPanel } from "./LegalPanel";
import { carriedIdentifier, fieldsValid, legalProblem, requiredDocuments, USERNAME_PATTERN, type Fields, type Mode } from "./loginRules";
import { version as clientVersion } from "../../../package.json";
import "./LoginScreen.css";

const EMPTY_FIELDS: Fields = { username: "", displayName: "", email: "", identifier: "", password: "" };

/** Loads the legal catalogue while registering; a failure is retried on the next entry. */
function useLegalCatalogue(mode: Mode) {
  const [documents, setDocuments] = useState<LegalDocument[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const empty = documents.length === 0;
  useEffect(() => {
    if (mode !== "register" || !empty) return;
    let live = true;
    setLoading(true);
    setError("");
    legalApi
      .getCatalog()
      .then((catalog) => live && setDocuments(catalog.documents))
      .catch((e: unknown) => live && setError(describeApiError(e, "login.error.legalUnavailable")))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [mode, empty]);
  return { documents, loading, error, clearError: () => setError("") };
}

export function LoginScreen() {
  const t = useT();
  const [mode, setMode] = useState<Mode>("login");
  const [fields, setFields] = useState<Fields>(EMPTY_FIELDS);
  const [submitting, setSubmitting] = useState(false);
  const [formError, setFormError] = useState("");
  const [accepted, setAccepted] = useState<Record<string, string | number>>({});
  const [openSlug, setOpenSlug] = useState<string | null>(null);
  const legal = useLegalCatalogue(mode);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const register = mode === "register";
  const set = (key: keyof Fields) => (e: React.ChangeEvent<HTMLInputElement>) => {
    const value = key === "username" ? e.target.value.toLowerCase() : e.target.value;
    setFields((f) => ({ ...f, [key]: value }));
  };

  const switchMode = () => {
    setMode(register ? "login" : "register");
    setFormError("");
    legal.clearError();
    setOpenSlug(null);
    setAccepted({});
    setFields((f) => ({ ...f, identifier: carriedIdentifier(f) }));
  };

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submitting) return;
    if (!e.currentTarget.checkValidity() || !fieldsValid(mode, fields)) {
      e.currentTarget.reportValidity();
      return;
    }
    setFormError("");
    setSubmitting(true);
    try {
      if (register) {
        const problem = legalProblem(legal.loading, legal.documents, accepted);
        if (problem !== null) {
          setFormError(t(problem));
          return;
        }
        const acceptedLegalDocuments = requiredDocuments(legal.documents).map((d) => ({ slug: d.slug, version: accepted[d.slug]! }));
        const { username, displayName, email, password } = fields;
        await storeSession(await authApi.register({ username, displayName, email, password, acceptedLegalDocuments }));
      } else {
        await storeSession(await authApi.login(fields.identifier, fields.password));
      }
    } catch (error) {
      if (live.current) setFormError(describeApiError(error, "login.error.generic"));
    } finally {
      if (live.current) setSubmitting(false);
    }
  };

  const openDoc = legal.documents.find((d) => d.slug === openSlug) ?? null;
  return (
    <div className="auth-layout">
      <section className="auth-hero">
        <div className="auth-brand">
          <span className="auth-brand-mark" aria-hidden="true">
            V
          </span>
          <div>
            <p className="auth-brand-product">{t("login.hero.product")}</p>
            <h1 className="auth-brand-name">Vesmoro</h1>
          </div>
        </div>
        <div className="auth-hero-copy">
          <p className="auth-hero-lead">{t("login.hero.title")}</p>
          <p>{t("login.hero.body")}</p>
        </div>
        <div className="auth-feature-grid">
          {(["security", "chat", "voice"] as const).map((key, i) => (
            <article key={key} className="auth-feature">
              <span className="auth-feature-number">{`0${i + 1}`}</span>
              <h3>{t(`login.hero.feature.${key}.title`)}</h3>
              <p>{t(`login.hero.feature.${key}.body`)}</p>
            </article>
          ))}
        </div>
      </section>

      <section className="auth-card">
        <div className="auth-card-head">
          <span className="auth-pill">{t(register ? "login.mode.register" : "login.mode.welcomeBack")}</span>
          <span className="auth-meta">{`v${clientVersion}`}</span>
        </div>
        <h2 className="auth-title">{t(register ? "login.title.register" : "login.title.login")}</h2>
        <p className="auth-subtitle">{t(register ? "login.subtitle.register" : "login.subtitle.login")}</p>

        <form className="auth-form" onSubmit={(e) => void submit(e)}>
          {register ? (
            <>
              <label className="field">
                <span className="field-label">{t("login.field.username")}</span>
                <input
                  name="username"
                  required
                  minLength={3}
                  maxLength={32}
                  pattern={USERNAME_PATTERN}
                  autoCapitalize="none"
                  autoCorrect="off"
                  spellCheck={false}
                  autoComplete="username"
                  title={t("login.usernameHint")}
                  placeholder={t("login.placeholder.username")}
                  value={fields.username}
                  onChange={set("username")}
                />
                <span className="field-hint">{t("login.usernameHint")}</span>
              </label>
              <label className="field">
                <span className="field-label">{t("login.field.displayName")}</span>
                <input
                  name="displayName"
                  maxLength={64}
                  autoComplete="nickname"
                  placeholder={t("login.placeholder.displayName")}
                  value={fields.displayName}
                  onChange={set("displayName")}
                />
              </label>
              <label className="field">
                <span className="field-label">{t("login.field.email")}</span>
                <input
                  name="email"
                  type="email"
                  required
                  autoComplete="email"
                  placeholder={t("login.placeholder.email")}
                  value={fields.email}
                  onChange={set("email")}
                />
              </label>
            </>
          ) : (
            <label className="field">
              <span className="field-label">{t("login.field.identifier")}</span>
              <input
                name="identifier"
                required
                autoCapitalize="none"
                spellCheck={false}
                autoComplete="username"
                placeholder={t("login.placeholder.identifier")}
                value={fields.identifier}
                onChange={set("identifier")}
              />
            </label>
          )}
          <label className="field">
            <span className="field-label">{t("login.field.password")}</span>
            <input
              name="password"
              type="password"
              required
              minLength={8}
              autoComplete={register ? "new-password" : "current-password"}
              placeholder={t(register ? "login.placeholder.passwordRegister" : "login.placeholder.passwordLogin")}
              value={fields.password}
              onChange={set("password")}
            />
          </label>

          {register && (
            <LegalPanel
              documents={legal.documents}
              loading={legal.loading}
              error={legal.error}
              accepted={accepted}
              onToggle={(doc, ticked) =>
                setAccepted((a) => {
                  const next = { ...a };
                  if (ticked) next[doc.slug] = doc.version;
                  else delete next[doc.slug];
                  return next;
                })
              }
              onOpen={setOpenSlug}
            />
          )}

          {formError !== "" && (
            <p className="field-error" role="alert">
              {formError}
            </p>
          )}
          <button type="submit" className="button is-primary is-block" disabled={submitting}>
            {submitting ? t("login.submit.loading") : t(register ? "login.submit.register" : "login.submit.login")}
          </button>
        </form>

        <p className="auth-switch">
          {t(register ? "login.switch.loginPrefix" : "login.switch.registerPrefix")}
          <button type="button" className="link-button" onClick={switchMode}>
            {t(register ? "login.switch.loginAction" : "login.switch.registerAction")}
          </button>
        </p>
      </section>
      {openDoc && <LegalDocumentModal doc={openDoc} onClose={() => setOpenSlug(null)} />}
    </div>
  );
}
