import type { ReactNode } from "react";

/** A tab's heading: kicker, title and the line under it. */
export function TabHeader({ kicker, title, body }: { kicker: string; title: string; body?: string }) {
  return (
    <header className="user-settings-header">
      <p className="modal-kicker">{kicker}</p>
      <h2 className="modal-title">{title}</h2>
      {body && <p className="modal-body">{body}</p>}
    </header>
  );
}

/** One card of a tab, with an optional title and subtitle. */
export function SettingsCard({ title, subtitle, className, children }: { title?: string; subtitle?: string; className?: string; children?: ReactNode }) {
  return (
    <section className={`user-settings-card${className ? ` ${className}` : ""}`}>
      {title && <h3>{title}</h3>}
      {subtitle && <p className="user-settings-subtitle">{subtitle}</p>}
      {children}
    </section>
  );
}

interface SwitchRowProps {
  title: string;
  subtitle?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}

/** A labelled on/off switch; the whole row is the label. */
export function SwitchRow({ title, subtitle, checked, disabled = false, onChange }: SwitchRowProps) {
  return (
    <label className={`user-settings-switch${disabled ? " is-disabled" : ""}`}>
      <span className="user-settings-switch-text">
        <strong>{title}</strong>
        {subtitle && <small>{subtitle}</small>}
      </span>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="user-settings-switch-track" aria-hidden="true" />
    </label>
  );
}

interface SliderProps {
  label: string;
  value: number;
  max: number;
  name: string;
  onChange(value: number): void;
}

/** A whole-percent slider whose label carries the value. */
export function PercentSlider({ label, value, max, name, onChange }: SliderProps) {
  return (
    <label className="field user-settings-slider">
      <span className="field-label">{label}</span>
      <input type="range" name={name} min={0} max={max} step={1} value={value} onChange={(e) => onChange(Math.round(Number(e.target.value)))} />
    </label>
  );
}
