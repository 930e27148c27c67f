import { describe, expect, it } from "vitest";
import { createSlice, sameValue } from "./slice";

describe("sameValue", () => {
  it.each([
    ["one value", 3, 3, true],
    ["null and undefined", null, undefined, false],
    ["sets with the same members", new Set(["POS", "BAR"]), new Set(["BAR", "POS"]), true],
    ["sets of different members", new Set(["POS", "BAR"]), new Set(["POS", "HR"]), false],
    ["a smaller set", new Set(["POS"]), new Set(["POS", "BAR"]), false],
    ["records with the same fields", { pendingDineInCount: 1, pendingOnlineCount: 0 }, { pendingDineInCount: 1, pendingOnlineCount: 0 }, true],
    ["records with a field changed", { pendingDineInCount: 1, pendingOnlineCount: 0 }, { pendingDineInCount: 1, pendingOnlineCount: 2 }, false],
    ["records with a field missing", { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ["records one level deep only", { state: { x: 1 } }, { state: { x: 1 } }, false],
    ["new lists", [1, 2], [1, 2], false],
  ])("%s", (_what, a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
  });
});

describe("a slice", () => {
  it("tells its listeners of real changes only, and keeps its object until then", () => {
    const slice = createSlice({ error: null as string | null, statusNotice: null as string | null });
    let heard = 0;
    const stop = slice.subscribe(() => heard++);
    const first = slice.get();

    slice.set({ error: null });
    slice.set({});
    expect(heard).toBe(0);
    expect(slice.get()).toBe(first);

    slice.set({ error: "تنبيه", statusNotice: null });
    expect(heard).toBe(1);
    expect(slice.get()).toEqual({ error: "تنبيه", statusNotice: null });
    expect(first).toEqual({ error: null, statusNotice: null });

    stop();
    slice.set({ error: null });
    expect(heard).toBe(1);
  });
});
