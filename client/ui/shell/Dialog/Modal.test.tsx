import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";

function Harness({ onOuterKey, backdrop = true }: { onOuterKey?: () => void; backdrop?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <div onKeyDown={onOuterKey}>
      <button onClick={() => setOpen(true)}>opener</button>
      {open && (
        <Modal onClose={() => setOpen(false)} closeOnBackdrop={backdrop}>
          <button disabled>disabled</button>
          <button hidden>hidden</button>
          <input aria-label="first" />
          <button>last</button>
        </Modal>
      )}
    </div>
  );
}

afterEach(cleanup);

describe("Modal focus rules", () => {
  it("focuses the first usable element, cycles Tab inside, and gives focus back on Escape", () => {
    const outer = vi.fn();
    render(<Harness onOuterKey={outer} />);
    const opener = screen.getByText("opener");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText("first"));
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(screen.getByText("last"));
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByLabelText("first"));
    outer.mockClear();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(outer).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(opener);
  });

  it("closes on a backdrop press but not on one inside, unless the dialog forbids it", () => {
    const { unmount } = render(<Harness />);
    fireEvent.click(screen.getByText("opener"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(screen.queryByRole("dialog")).toBeNull();
    unmount();
    render(<Harness backdrop={false} />);
    fireEvent.click(screen.getByText("opener"));
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(screen.queryByRole("dialog")).not.toBeNull();
  });
});
