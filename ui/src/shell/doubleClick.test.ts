import { describe, expect, it } from "vitest";
import { doubleClickGuard } from "./doubleClick";

// A click on `target` with its count of clicks; answers whether the page's handlers get it.
function clicker() {
  let calls = 0;
  const guard = doubleClickGuard(() => calls);
  const click = (target: EventTarget, detail: number) => {
    let passed = true;
    guard({ detail, target, preventDefault: () => (passed = false), stopImmediatePropagation: () => (passed = false) });
    return passed;
  };
  return { click, call: () => calls++ };
}

describe("the double-click guard", () => {
  const button = new EventTarget();
  const other = new EventTarget();
  it.each([
    ["a single click", [[button, 1, true]], false],
    ["both halves on one element, nothing asked between them", [[button, 1, true], [button, 2, true]], false],
    ["the first half asked the backend something", [[button, 1, true], [button, 2, false]], true],
    ["the second half on what now stands under the pointer", [[button, 1, true], [other, 2, false]], false],
    ["a third click, after a second that was dropped", [[button, 1, true], [other, 2, false], [other, 3, false]], false],
    ["a second half with no first half seen (pressed on a disabled control)", [[other, 2, false]], false],
    ["keys' presses count no clicks", [[button, 1, true], [other, 0, true], [button, 2, true]], false],
    ["a new double click after one that asked", [[button, 1, true], [button, 2, false], [button, 1, true], [button, 2, true]], true],
  ] as const)("%s", (_what, clicks, callAfterFirst) => {
    const { click, call } = clicker();
    clicks.forEach(([target, detail, passes], i) => {
      expect(click(target, detail), `click ${i + 1}`).toBe(passes);
      if (callAfterFirst && i === 0) call();
    });
  });
});
