import { describe, expect, it } from "vitest";
import { editRoleStart } from "./UsersScreen";

describe("the edit dialog's role", () => {
  it.each([
    ["OWNER", "OWNER"],
    ["MANAGER", "MANAGER"],
    ["CASHIER", "CASHIER"],
    ["WAITER", "CASHIER"],
  ])("%s starts as %s", (stored, start) => {
    expect(editRoleStart(stored)).toBe(start);
  });
});
