import { useEffect, useState } from "react";
import { effectivePerformanceMode, useSettingsStore } from "../../core/settings";
import { languageTag, useLocale } from "../i18n";

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(() => typeof window.matchMedia === "function" && window.matchMedia(REDUCED_MOTION).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(REDUCED_MOTION);
    const update = () => setReduced(query.matches);
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return reduced;
}

/**
 * Mirrors the appearance settings onto the document root, where the style
 * sheets read them: theme, effective performance mode and page language.
 */
export function useAppearance(): void {
  const theme = useSettingsStore((state) => state.theme);
  const mode = useSettingsStore((state) => state.performanceMode);
  const reducedMotion = useReducedMotion();
  const locale = useLocale();

  useEffect(() => {
    document.documentElement.dataset["theme"] = theme;
  }, [theme]);

  useEffect(() => {
    document.documentElement.dataset["performance"] = effectivePerformanceMode(mode, reducedMotion);
  }, [mode, reducedMotion]);

  useEffect(() => {
    document.documentElement.lang = languageTag(locale);
  }, [locale]);
}
