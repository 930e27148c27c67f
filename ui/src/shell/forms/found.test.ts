import { describe, expect, it } from "vitest";
import { capAsFound } from "./found";

describe("the cap of a number an edit form opened with", () => {
  it.each([
    ["nothing found: the cap", 100, null, 100],
    ["found within the cap: the cap", 100, 40, 100],
    ["found at the cap", 100, 100, 100],
    ["found above the cap: the value as found", 100, 250, 250],
  ])("%s", (_what, cap, found, expected) => {
    expect(capAsFound(cap, found)).toBe(expected);
  });
});
