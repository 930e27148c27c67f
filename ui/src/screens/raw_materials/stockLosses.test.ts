import { describe, expect, it } from "vitest";
import { lossQuantity, selectedTotal, type StockLossRow } from "./stockLosses";

const loss = (id: number, unit: string, quantityMilli: number, valueCents: number): StockLossRow => ({
  id,
  at: "2026-03-01T10:00:00Z",
  material: "بن",
  unit,
  quantityMilli,
  valueCents,
  kind: "WASTE",
  notes: null,
  by: "—",
});

describe("a stock loss as listed", () => {
  it.each([
    ["G", -250_000, "-250 جم"],
    ["ML", -1_234_567, "-1234.567 مل"],
    ["PCS", 2_000, "2 قطعة"],
    ["BOX", -500, "-0.5 BOX"],
    ["", 1_500, "1.5"],
  ])("%s %d reads %s", (unit, milli, text) => {
    expect(lossQuantity(loss(1, unit, milli, 0))).toBe(text);
  });

  it("adds up the values of the rows picked, a surplus counting against", () => {
    const rows = [loss(1, "G", -100, 1_500), loss(2, "G", 100, -20), loss(3, "G", -5, 700)];
    expect(selectedTotal(rows, new Set([1, 2]))).toBe(1_480);
    expect(selectedTotal(rows, new Set())).toBe(0);
  });
});
