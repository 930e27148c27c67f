import { describe, expect, it } from "vitest";
import { doubleClickGuard, type Watch } from "./doubleClick";

// Clicks through the guard; `disable(target)` stands for a write of the busy rule holding the
// control disabled for a while. Each click answers whether the page's handlers get it.
function clicker() {
  const watching: { element: EventTarget | null; disabled: boolean; live: boolean }[] = [];
  const watch: Watch = (element) => {
    const watched = { element, disabled: false, live: true };
    watching.push(watched);
    return { disabledSince: () => watched.disabled, stop: () => void (watched.live = false) };
  };
  const disable = (target: EventTarget) => {
    for (const w of watching) if (w.live && w.element === target) w.disabled = true;
  };
  const guard = doubleClickGuard(watch);
  const click = (target: EventTarget, detail: number) => {
    let passed = true;
    guard({ detail, target, preventDefault: () => (passed = false), stopImmediatePropagation: () => (passed = false) });
    return passed;
  };
  return { click, disable };
}

describe("the double-click guard", () => {
  const button = new EventTarget();
  const other = new EventTarget();
  type Step = readonly [EventTarget, number, boolean] | "write";
  it.each<[string, Step[]]>([
    ["a single click", [[button, 1, true]]],
    ["both halves on a control no write held (a tile, a stepper)", [[button, 1, true], [button, 2, true]]],
    ["the first half's write held its button disabled", [[button, 1, true], "write", [button, 2, false]]],
    ["the second half on what now stands under the pointer", [[button, 1, true], [other, 2, false]]],
    ["a third click, after a second that was dropped", [[button, 1, true], [other, 2, false], [other, 3, false]]],
    ["a second half with no first half seen (pressed on a disabled control)", [[other, 2, false]]],
    ["keys' presses count no clicks", [[button, 1, true], [other, 0, true], [button, 2, true]]],
  ])("%s", (_what, steps) => {
    const { click, disable } = clicker();
    steps.forEach((step, i) => {
      if (step === "write") disable(button);
      else expect(click(step[0], step[1]), `step ${i + 1}`).toBe(step[2]);
    });
  });

  it("watches each double click afresh: a write held by an earlier one does not count", () => {
    const { click, disable } = clicker();
    const again = new EventTarget();
    expect(click(button, 1)).toBe(true);
    disable(button);
    expect(click(again, 1)).toBe(true);
    expect(click(again, 2)).toBe(true);
  });
});
