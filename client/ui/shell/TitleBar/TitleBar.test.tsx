import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { HostBridge, HostEventHandler } from "../../../core/host";
import { TitleBar } from "./TitleBar";

afterEach(() => {
  cleanup();
  delete window.__VESMORO_HOST__;
});

/** A bridge that records window operations and lets the test fire host events. */
function fakeHost(initiallyMaximized: boolean) {
  const state = { maximized: initiallyMaximized, calls: [] as string[] };
  const listeners = new Map<string, HostEventHandler>();
  const bridge: HostBridge = {
    invoke: async (command) => {
      state.calls.push(command);
      if (command === "plugin:window|is_maximized") return state.maximized;
      if (command === "plugin:window|toggle_maximize") state.maximized = !state.maximized;
      return null;
    },
    listen: async (event, handler) => {
      listeners.set(event, handler);
      return 1;
    },
    unlisten: (event) => void listeners.delete(event),
    channel: () => ({ id: 1, close: () => undefined }),
  };
  window.__VESMORO_HOST__ = bridge;
  const emit = (event: string) => listeners.get(event)?.({ event, id: 1, payload: { width: 800, height: 600 } });
  return { state, emit, listeners };
}

describe("TitleBar", () => {
  it("shows only the brand in a browser", () => {
    const { container } = render(<TitleBar />);
    expect(screen.getByText("Vesmoro")).toBeTruthy();
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    expect(container.querySelector(".desktop-titlebar")).not.toBeNull();
  });

  it("drives the host window with the fixed Turkish labels", async () => {
    const { state, emit } = fakeHost(true);
    render(<TitleBar />);

    await screen.findByRole("button", { name: "Eski boyuta getir" });
    fireEvent.click(screen.getByRole("button", { name: "Küçült" }));
    fireEvent.click(screen.getByRole("button", { name: "Kapat" }));
    fireEvent.click(screen.getByRole("button", { name: "Eski boyuta getir" }));
    await screen.findByRole("button", { name: "Büyüt" });
    expect(state.calls).toEqual(
      expect.arrayContaining(["plugin:window|minimize", "plugin:window|close", "plugin:window|toggle_maximize"]),
    );

    // The host maximises by other means (a double-click on the window edge); the resize event tells us.
    state.maximized = true;
    await act(async () => emit("window://resized"));
    await screen.findByRole("button", { name: "Eski boyuta getir" });
  });

  it("starts a native drag only after the pointer moves 4 px with the button held", async () => {
    const { state } = fakeHost(false);
    render(<TitleBar />);
    const area = screen.getByTestId("titlebar-drag-area");
    const drags = () => state.calls.filter((call) => call === "plugin:window|start_dragging").length;

    fireEvent.mouseDown(area, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.mouseMove(area, { buttons: 1, clientX: 103, clientY: 13 });
    expect(drags()).toBe(0);
    fireEvent.mouseMove(area, { buttons: 1, clientX: 104, clientY: 10 });
    fireEvent.mouseMove(area, { buttons: 1, clientX: 120, clientY: 10 });
    await waitFor(() => expect(drags()).toBe(1));

    fireEvent.mouseDown(area, { button: 2, clientX: 0, clientY: 0 });
    fireEvent.mouseMove(area, { buttons: 2, clientX: 50, clientY: 0 });
    fireEvent.mouseDown(area, { button: 0, clientX: 0, clientY: 0 });
    fireEvent.mouseLeave(area);
    fireEvent.mouseMove(area, { buttons: 1, clientX: 50, clientY: 0 });
    expect(drags()).toBe(1);

    fireEvent.doubleClick(screen.getByText("Vesmoro"));
    await waitFor(() => expect(state.calls).toContain("plugin:window|toggle_maximize"));
  });

  it("stops listening to resizes when it goes away", async () => {
    const { listeners } = fakeHost(false);
    const view = render(<TitleBar />);
    await waitFor(() => expect(listeners.has("window://resized")).toBe(true));
    view.unmount();
    await waitFor(() => expect(listeners.has("window://resized")).toBe(false));
  });
});
