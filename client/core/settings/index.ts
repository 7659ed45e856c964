export * from "./settingsStore";
