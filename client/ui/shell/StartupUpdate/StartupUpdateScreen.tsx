import { BrandMark } from "../TitleBar/BrandMark";
import { useT } from "../../i18n";
import type { UpdateState } from "./updateState";

interface Props {
  state: UpdateState;
  onRetry(): void;
  onSkip(): void;
}

/** The full-stage card shown while the startup gate checks or installs a release. */
export function StartupUpdateScreen({ state, onRetry, onSkip }: Props) {
  const t = useT();
  const percent = state.progress === null ? null : Math.round(state.progress * 100);
  const title =
    state.phase === "checking"
      ? t("app.updater.prepareTitle")
      : state.phase === "error"
        ? t("app.updater.errorTitle")
        : t("app.updater.installingTitle", { version: state.version ?? "" });
  const meta =
    state.phase === "checking"
      ? t("app.updater.metaChecking")
      : state.phase === "error"
        ? t("app.updater.metaError")
        : percent === null
          ? t("app.updater.metaPreparing")
          : t("app.updater.metaProgress", { value: percent });
  const width = percent === null ? 0 : Math.max(8, percent);
  return (
    <div className="startup-update-screen">
      <div className={`startup-update-card is-${state.phase}`} role="status" aria-live="polite">
        <div className="startup-update-mark decorative-motion">
          <BrandMark className="startup-update-brand" />
        </div>
        <h1 className="startup-update-title">{title}</h1>
        <p className="startup-update-detail">{state.detail}</p>
        <progress
          className={`startup-update-progress${percent === null ? " is-indeterminate" : ""}`}
          max={100}
          value={percent === null ? undefined : width}
          aria-label={meta}
        />
        <p className="startup-update-meta">{meta}</p>
        <div className="startup-update-actions">
          {state.phase === "error" && (
            <button type="button" className="button is-primary" onClick={onRetry}>
              {t("common.retry")}
            </button>
          )}
          {state.phase !== "downloading" && (
            <button type="button" className="button is-ghost" onClick={onSkip}>
              {t("app.updater.skip")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
