import { useSettingsStore } from "../../core/settings/settingsStore";

/**
 * Colours people choose (role colours) are shown as text on our surfaces. So
 * that such text stays readable, a colour is moved towards white on the dark
 * themes and towards black on the light one until it reaches a contrast of
 * 4.5:1 against the lightest (dark themes) or darkest (light theme) surface a
 * name is shown on. Colours that already read well are kept as they are.
 */
const SURFACE = { dark: "#3a3239", light: "#dcd8d0" } as const;
const TARGET = 4.5;

function channels(hex: string): [number, number, number] | null {
  const m = /^#?([0-9a-f]{6})(?:[0-9a-f]{2})?$/i.exec(hex.trim());
  if (!m) return null;
  const v = parseInt(m[1]!, 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function luminance([r, g, b]: [number, number, number]): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrastRatio(a: string, b: string): number {
  const ca = channels(a);
  const cb = channels(b);
  if (!ca || !cb) return 1;
  const [hi, lo] = [luminance(ca), luminance(cb)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

const hex2 = (n: number) => Math.round(n).toString(16).padStart(2, "0");

/** `color` made readable as text on the given scheme; an unreadable value (not #rrggbb) is returned unchanged. */
export function readableInk(color: string, scheme: "dark" | "light"): string {
  const rgb = channels(color);
  if (!rgb) return color;
  const toward = scheme === "dark" ? 255 : 0;
  const surface = SURFACE[scheme];
  for (let step = 0; step <= 20; step += 1) {
    const k = step / 20;
    const mixed = `#${rgb.map((c) => hex2(c + (toward - c) * k)).join("")}`;
    if (contrastRatio(mixed, surface) >= TARGET) return step === 0 ? color : mixed;
  }
  return scheme === "dark" ? "#ffffff" : "#000000";
}

/** The readable form of a chosen colour for the theme in use; null stays null. */
export function useReadableInk(color: string | null | undefined): string | null {
  const light = useSettingsStore((s) => s.theme === "gunisigi");
  return color ? readableInk(color, light ? "light" : "dark") : null;
}

/** The scheme chosen colours are read on: light for the light theme, dark otherwise. */
export function useInkScheme(): "dark" | "light" {
  return useSettingsStore((s) => (s.theme === "gunisigi" ? "light" : "dark"));
}
