import { describe, expect, it } from "vitest";
import { tableOrderToken } from "./orderRoute";

describe("tableOrderToken", () => {
  it.each([
    ["/order", "?table=abc-1", "abc-1"],
    ["/order/", "?key=k&table=%20t%20", "t"],
    ["/order", "?table=", null],
    ["/order", "", null],
    ["/", "?table=abc", null],
    ["/orders", "?table=abc", null],
  ])("%s%s", (pathname, search, token) => {
    expect(tableOrderToken({ pathname, search })).toBe(token);
  });
});
