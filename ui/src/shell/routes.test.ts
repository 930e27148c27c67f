import { describe, expect, it } from "vitest";
import { pickRoute } from "./routes";

describe("pickRoute", () => {
  it.each([
    ["", { kind: "main" }],
    ["#orders", { kind: "main" }],
    ["#bar", { kind: "bar", token: null }],
    ["#bar/", { kind: "bar", token: null }],
    ["#bar/abc-123", { kind: "bar", token: "abc-123" }],
    ["#call/t0k/extra", { kind: "call", token: "t0k" }],
    ["#call", { kind: "call", token: null }],
  ])("%j", (hash, route) => {
    expect(pickRoute(hash)).toEqual(route);
  });
});
