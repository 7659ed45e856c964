import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeService, makeJwt } from "../../../core/testing/fakeService";

vi.mock("../../../core/realtime/hub", () => ({ restartSignalR: vi.fn(async () => undefined), stopSignalR: vi.fn(async () => undefined) }));

const service = new FakeService();
vi.stubEnv("VITE_API_ORIGIN", await service.start());
afterAll(() => service.stop());

const { LoginScreen } = await import("./LoginScreen");
const { legalProblem } = await import("./loginRules");
const { useAuthStore } = await import("../../../core/session/authStore");
const { useSettingsStore } = await import("../../../core/settings/settingsStore");

const doc = (slug: string, version: string) => ({
  slug,
  version,
  title: `${slug} title`,
  summary: "s",
  eyebrow: "Terms",
  updatedAt: "2026-01-15",
  requiredForRegistration: true,
  sections: [
    { title: "Your account", paragraphs: ["one", "two"], bullets: [] },
    { title: "Conduct", paragraphs: [], bullets: ["No spam.", "No threats."] },
  ],
});
let catalog: { status: number; body?: unknown } = { status: 200, body: { documents: [doc("terms", "v1")] } };

const field = (name: string) => document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const submit = () => fireEvent.submit(document.querySelector("form")!);
const toRegister = () => fireEvent.click(screen.getByRole("button", { name: "Register" }));
const formError = () => document.querySelector("form > .field-error")?.textContent ?? "";

beforeEach(() => {
  service.reset();
  localStorage.clear();
  useSettingsStore.setState({ localePreference: "en" } as never);
  useAuthStore.setState({ user: null, isAuthenticated: false });
  catalog = { status: 200, body: { documents: [doc("terms", "v1")] } };
  service.on("GET /api/legal/catalog", () => catalog);
});
afterEach(cleanup);

describe("LoginScreen", () => {
  it("signs in and stores the session; a short password sends nothing", async () => {
    service.on("POST /api/auth/login", () => ({ status: 200, body: { user: { id: "u1", username: "ada" }, accessToken: makeJwt(900), refreshToken: "r" } }));
    render(<LoginScreen />);
    type("identifier", "ada");
    type("password", "short");
    submit();
    await new Promise((r) => setTimeout(r, 30));
    expect(service.count("POST /api/auth/login")).toBe(0);
    type("password", "long enough");
    submit();
    await waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(true));
    expect(service.seen.at(-1)!.body).toEqual({ identifier: "ada", password: "long enough" });
  });

  it("shows the service's error text for a refused sign-in", async () => {
    service.on("POST /api/auth/login", () => ({ status: 401, body: { code: "auth.invalid_credentials" } }));
    render(<LoginScreen />);
    type("identifier", "ada");
    type("password", "long enough");
    submit();
    await waitFor(() => expect(formError()).toBe("The username or password is incorrect."));
  });

  it("lower-cases the username and refuses malformed names", async () => {
    render(<LoginScreen />);
    toRegister();
    type("username", "Ada.Lovelace");
    expect(field("username").value).toBe("ada.lovelace");
    for (const bad of ["ab", "a..b", ".ab", "ab_"]) {
      type("username", bad);
      expect(field("username").validity.valid && bad.length >= 3).toBe(false);
    }
  });

  it("registration needs the catalogue: a failure shows in the panel and blocks submit", async () => {
    catalog = { status: 500, body: {} };
    render(<LoginScreen />);
    toRegister();
    await waitFor(() => expect(document.querySelector(".auth-legal-panel .field-error")?.textContent).toBe("Agreements could not be loaded."));
    type("username", "ada");
    type("email", "ada@example.test");
    type("password", "long enough");
    submit();
    await waitFor(() => expect(formError()).toBe("Please try again while the agreements are loading."));
    expect(service.count("POST /api/auth/register")).toBe(0);
  });

  it("registration sends the ticked version of every required document", async () => {
    service.on("POST /api/auth/register", () => ({ status: 200, body: { user: { id: "u2", username: "ada" }, accessToken: makeJwt(900), refreshToken: "r" } }));
    const view = render(<LoginScreen />);
    toRegister();
    const box = await screen.findByRole("checkbox");
    fireEvent.click(box);
    expect((box as HTMLInputElement).checked).toBe(true);
    type("username", "ada");
    type("email", "ada@example.test");
    type("password", "long enough");
    submit();
    await waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(true));
    expect(service.seen.find((r) => r.path === "/api/auth/register")!.body).toEqual({
      username: "ada",
      email: "ada@example.test",
      password: "long enough",
      acceptedLegalDocuments: [{ slug: "terms", version: "v1" }],
    });
    view.unmount();
  });

  it("refuses registration until every current document is ticked", async () => {
    catalog = { status: 200, body: { documents: [doc("terms", "v2"), doc("privacy", "v1")] } };
    render(<LoginScreen />);
    toRegister();
    const boxes = await screen.findAllByRole("checkbox");
    fireEvent.click(boxes[0]!);
    type("username", "ada");
    type("email", "ada@example.test");
    type("password", "long enough");
    submit();
    await waitFor(() => expect(formError()).toBe("You must accept every current agreement to complete registration."));
    expect(service.count("POST /api/auth/register")).toBe(0);
  });

  it.each([
    ["sections", doc("terms", "v1"), ["Terms", "terms title", "Version: 2026-01-15", "Your account", "one", "two", "Conduct", "No spam.", "No threats."]],
    ["one plain text", { slug: "terms", version: "v1", title: "terms title", summary: "s", requiredForRegistration: true, content: "one\n\ntwo" }, ["terms title", "Version: v1", "one", "two"]],
  ])("an agreement given as %s shows its date in the row and reads in the dialog", async (_, legal, texts) => {
    catalog = { status: 200, body: { documents: [legal] } };
    render(<LoginScreen />);
    toRegister();
    fireEvent.click(await screen.findByRole("button", { name: "Open text" }));
    expect(document.querySelector(".auth-legal-row small")?.textContent).toBe(texts.find((x) => x.startsWith("Version: ")));
    const dialog = document.querySelector(".auth-legal-modal-shell")!;
    const shown = [...dialog.querySelectorAll(".pill, h2, h3, p, li")].flatMap((e) => [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent!.trim()));
    for (const text of texts) expect(shown).toContain(text);
  });

  it("switching to sign-in carries the typed email into the identifier", () => {
    render(<LoginScreen />);
    toRegister();
    type("email", "ada@example.test");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(field("identifier").value).toBe("ada@example.test");
  });

  it("a tick made on an older version no longer counts", () => {
    const ticked = { terms: "v1" };
    expect(legalProblem(false, [doc("terms", "v1")] as never, ticked)).toBeNull();
    expect(legalProblem(false, [doc("terms", "v2")] as never, ticked)).toBe("login.error.legalAcceptanceRequired");
    expect(legalProblem(true, [doc("terms", "v1")] as never, ticked)).toBe("login.error.legalLoadingRetry");
  });
});
