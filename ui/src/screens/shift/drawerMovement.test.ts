import { describe, expect, it } from "vitest";
import { movementCents } from "./DrawerMovementDialog";

describe("movementCents", () => {
  it.each([
    ["12,5", 1250],
    ["100", 10000],
    [" 0.01 ", 1],
    ["12a", null],
    ["0", null],
    ["-5", null],
    ["", null],
    ["1,2,3", null],
  ])("%j", (text, cents) => {
    expect(movementCents(text)).toBe(cents);
  });
});
