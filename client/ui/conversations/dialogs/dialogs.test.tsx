import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FriendRow } from "../../../core/friends/friendsModel";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { GroupPickerDialog } from "./GroupPickerDialog";
import { RenameGroupDialog } from "./RenameGroupDialog";

const row = (userId: string, displayName: string) => ({ userId, username: userId, displayName, avatarUrl: null, status: "online", sharedServersLabel: "Ortak sunucu yok" }) as FriendRow;

beforeEach(() => useSettingsStore.setState({ localePreference: "en" } as never));
afterEach(cleanup);

describe("group picker", () => {
  it("lists friends by name, confirms only with someone chosen, sends ids and the trimmed name, and stays open while saving", async () => {
    let finish: (ok: boolean) => void = () => undefined;
    const onSubmit = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const onClose = vi.fn();
    const view = render(<GroupPickerDialog title="T" description="D" confirmLabel="Create group" candidates={[row("z", "Zed"), row("a", "Ann"), row("m", "Mo")]} onSubmit={onSubmit} onClose={onClose} />);
    const names = [...view.container.querySelectorAll(".group-picker-row strong")].map((e) => e.textContent);
    expect(names).toEqual(["Ann", "Mo", "Zed"]);
    const confirm = view.getByText("Create group") as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);

    fireEvent.click(view.getByLabelText("Zed"));
    fireEvent.click(view.getByLabelText("Ann"));
    expect(view.getByText("2 people selected")).toBeTruthy();
    fireEvent.change(view.container.querySelector("input[name='group-name']")!, { target: { value: `  Crew ${"x".repeat(80)}` } });
    expect((view.container.querySelector("input[name='group-name']") as HTMLInputElement).value.length).toBe(64);
    fireEvent.click(confirm);
    expect(onSubmit).toHaveBeenCalledWith(["a", "z"], `Crew ${"x".repeat(57)}`);
    expect(view.getByText("Saving...")).toBeTruthy();

    fireEvent.keyDown(view.getByRole("dialog"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish(true));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("says so when nobody can be chosen", () => {
    const view = render(<GroupPickerDialog title="T" description="D" confirmLabel="Add members" candidates={[]} onSubmit={vi.fn()} onClose={vi.fn()} />);
    expect(view.getByText("There are no eligible friends for this action.")).toBeTruthy();
  });
});

describe("rename", () => {
  it("starts with the current name, refuses a blank one and sends the trimmed one", async () => {
    const onSubmit = vi.fn(async () => false);
    const view = render(<RenameGroupDialog current="Old" onSubmit={onSubmit} onClose={vi.fn()} />);
    const input = view.container.querySelector("input")!;
    const submit = view.getByText("Update name") as HTMLButtonElement;
    expect(input.value).toBe("Old");
    fireEvent.change(input, { target: { value: "   " } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(input, { target: { value: "  New name " } });
    await act(async () => fireEvent.click(submit));
    expect(onSubmit).toHaveBeenCalledWith("New name");
    // A failed rename keeps the dialog and its text.
    expect(input.value).toBe("  New name ");
  });
});
