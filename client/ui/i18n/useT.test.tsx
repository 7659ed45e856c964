import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { useSettingsStore } from "../../core/settings";
import { useSystemLanguageStore, useT } from "./index";

function Banner() {
  const t = useT();
  return <p>{t("connection.disconnectedTitle")}</p>;
}

afterEach(() => {
  cleanup();
  useSettingsStore.getState().setLocalePreference("system");
});

it("re-renders with the new language when the preference or the system language changes", () => {
  useSystemLanguageStore.setState({ tag: "en-US" });
  render(<Banner />);
  expect(screen.getByText("Connection lost")).toBeTruthy();

  act(() => useSettingsStore.getState().setLocalePreference("tr"));
  expect(screen.getByText("Bağlantı kesildi")).toBeTruthy();

  act(() => {
    useSettingsStore.getState().setLocalePreference("system");
    useSystemLanguageStore.setState({ tag: "de-DE" });
  });
  expect(screen.getByText("Bağlantı kesildi")).toBeTruthy();

  act(() => useSystemLanguageStore.setState({ tag: "en-GB" }));
  expect(screen.getByText("Connection lost")).toBeTruthy();
});
