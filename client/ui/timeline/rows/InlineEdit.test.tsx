import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { message } from "../../../core/testing/records";
import { useSettingsStore } from "../../../core/settings/settingsStore";
import { TimelineScopeContext, useTimelineUi, type TimelineScope } from "../view/timelineUi";
import { InlineEdit } from "./InlineEdit";

useSettingsStore.setState({ localePreference: "en" } as never);
afterEach(cleanup);

const scope: TimelineScope = {
  target: { kind: "channel", id: "c1" },
  serverId: "s1",
  channelId: "c1",
  meId: "me",
  canManageMessages: false,
  canReact: true,
  canManageReactions: false,
};
const own = message("m1", { content: "first words", authorId: "me" });

/** The row as the virtual list mounts it: each call is a fresh mount. */
function mountRow() {
  const view = render(
    <TimelineScopeContext.Provider value={scope}>
      <InlineEdit message={own} />
    </TimelineScopeContext.Provider>,
  );
  return { input: view.container.querySelector("textarea")!, unmount: view.unmount };
}

describe("inline edit", () => {
  it("keeps the typed text when its row leaves the rendered range and comes back, until cancelled", () => {
    useTimelineUi.getState().startEdit("m1");
    const first = mountRow();
    expect(first.input.value).toBe("first words");
    fireEvent.change(first.input, { target: { value: "better words" } });
    first.unmount();

    const again = mountRow();
    expect(again.input.value).toBe("better words");
    fireEvent.keyDown(again.input, { key: "Escape" });
    again.unmount();

    useTimelineUi.getState().startEdit("m1");
    expect(mountRow().input.value).toBe("first words");
  });
});
