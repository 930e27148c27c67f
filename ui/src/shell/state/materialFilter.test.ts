import { describe, expect, it } from "vitest";
import { materialFilterArgs } from "./shellStore";

describe("the raw-material filter as sent", () => {
  it.each([
    ["nothing set", { category: null, searchText: "", onlyLowStock: false }, {}],
    ["blanks only", { category: null, searchText: "   ", onlyLowStock: false }, {}],
    ["everything", { category: "DAIRY", searchText: " لبن ", onlyLowStock: true }, { category: "DAIRY", searchQuery: "لبن", onlyLowStock: true }],
  ])("%s", (_what, filter, args) => {
    expect(materialFilterArgs(filter)).toEqual(args);
  });
});
