/** The settings dialog's tabs in the navigation's order. */
export const SETTINGS_TABS = ["profile", "server", "audio", "security", "app"] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

/** "Server" is there only while a server is active. */
export function visibleTabs(hasActiveServer: boolean): SettingsTab[] {
  return SETTINGS_TABS.filter((tab) => tab !== "server" || hasActiveServer);
}

/**
 * The tab to show for a request: the voice tab when none is named, and
 * "Profile" in place of "Server" when no server is active (also when the
 * active server goes away while the dialog is open).
 */
export function shownTab(requested: SettingsTab | undefined, hasActiveServer: boolean): SettingsTab {
  const tab = requested ?? "audio";
  return tab === "server" && !hasActiveServer ? "profile" : tab;
}
