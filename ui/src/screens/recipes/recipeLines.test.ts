import { describe, expect, it } from "vitest";
import { itemsToSave, lineCostText, linesFromItems, marginText } from "./recipeLines";

describe("recipe lines", () => {
  it("come from the active recipe as plain decimals of the base unit", () => {
    expect(
      linesFromItems([
        { rawMaterialId: 1, quantityMilli: 18_500, isCritical: true },
        { rawMaterialId: 2, quantityMilli: 1_200_000, isCritical: false },
        { rawMaterialId: 3, quantityMilli: 1, isCritical: true },
      ]).map((l) => [l.quantity, l.isCritical]),
    ).toEqual([
      ["18.5", true],
      ["1200", false],
      ["0.001", true],
    ]);
  });

  it.each([
    ["18.5", 18_500],
    ["0.0005", 1],
    ["", 0],
    ["abc", 0],
    ["250", 250_000],
  ])("%j is sent as %i milli-units", (quantity, milli) => {
    expect(itemsToSave([{ rawMaterialId: 4, quantity, isCritical: true }])).toEqual([
      { rawMaterialId: 4, quantityMilli: milli, isCritical: true },
    ]);
  });
});

describe("a line's cost", () => {
  it.each([
    ["18.5 g at 350 milli-cents", "18.5", 350, "0.06"],
    ["18 g at 60,000 milli-cents", "18", 60_000, "10.80"],
    ["a material not in the list", "10", null, "0.00"],
    ["an unreadable quantity", "x", 1000, "0.00"],
    ["half a cent rounds up", "1", 500, "0.01"],
    ["beyond the safe integers", "9000000000", 90_000_000, "8100000000000.00"],
  ])("%s", (_what, quantity, cost, text) => {
    expect(lineCostText(quantity, cost)).toBe(text);
  });
});

describe("the margin", () => {
  it.each([
    [6842, "68.4%"],
    [0, "0.0%"],
    [10000, "100.0%"],
    [-1250, "-12.5%"],
    [5, "0.1%"],
  ])("%i basis points read %j", (bp, text) => {
    expect(marginText(bp)).toBe(text);
  });
});
