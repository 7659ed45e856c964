import { makeJwt } from "./fakeService";

/**
 * The state screen tests start from: user "me" signed in with a fresh token,
 * English texts and no toasts left by an earlier test. The stores are loaded
 * here, after the test has pointed the client at its fake service.
 */
export async function signInTestUser(): Promise<void> {
  const [{ useAuthStore }, { useSettingsStore }, { useToastStore }, { forgetHeldTokensForTests }, http, session] = await Promise.all([
    import("../session/authStore"),
    import("../settings/settingsStore"),
    import("../toast/toastStore"),
    import("../session/tokens"),
    import("../api/http"),
    import("../session/session"),
  ]);
  http.setTokenSource(session.sessionTokenSource);
  localStorage.setItem("accessToken", makeJwt(900));
  forgetHeldTokensForTests();
  useSettingsStore.setState({ localePreference: "en" } as never);
  useAuthStore.setState({ user: { id: "me" } as never, isAuthenticated: true });
  useToastStore.setState({ toasts: [] });
}
