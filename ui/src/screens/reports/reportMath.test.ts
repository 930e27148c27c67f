// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  barPercent,
  busyHours,
  incomeStatement,
  percentText,
  presetPeriod,
  sortProducts,
  type BreakdownRow,
  type ProductRow,
  type ProfitReport,
} from "./reportMath";

const hour = (key: string, orders: number, amountCents: number): BreakdownRow => ({
  key,
  label: key,
  orders,
  amountCents,
});

describe("periods of the presets", () => {
  it("reaches back into February from the first of March", () => {
    const leap = new Date(2024, 2, 1, 15, 30);
    expect(presetPeriod("LAST_MONTH", leap)).toEqual({ from: "2024-02-01", to: "2024-02-29" });
    expect(presetPeriod("WEEK", leap)).toEqual({ from: "2024-02-24", to: "2024-03-01" });
    const plain = new Date(2025, 2, 1);
    expect(presetPeriod("LAST_MONTH", plain)).toEqual({ from: "2025-02-01", to: "2025-02-28" });
    expect(presetPeriod("WEEK", plain)).toEqual({ from: "2025-02-23", to: "2025-03-01" });
    expect(presetPeriod("YESTERDAY", plain)).toEqual({ from: "2025-02-28", to: "2025-02-28" });
    expect(presetPeriod("MONTH", plain)).toEqual({ from: "2025-03-01", to: "2025-03-01" });
    expect(presetPeriod("LAST_MONTH", new Date(2025, 0, 10))).toEqual({ from: "2024-12-01", to: "2024-12-31" });
  });
});

describe("percentages and bars", () => {
  it("shows a dash without a whole", () => {
    expect(percentText(5, 0)).toBe("—");
    expect(percentText(5, -10)).toBe("—");
    expect(percentText(1, 3)).toBe("33.3%");
    expect(percentText(-50, 200)).toBe("-25.0%");
  });
  it("keeps bars between 0 and 100", () => {
    expect(barPercent(-10, 100)).toBe(0);
    expect(barPercent(50, 100)).toBe(50);
    expect(barPercent(150, 100)).toBe(100);
    expect(barPercent(0, 0)).toBe(0);
  });
});

describe("busy hours", () => {
  it("takes the earlier row on a tie and skips hours without orders", () => {
    const got = busyHours([hour("8", 0, 0), hour("9", 2, 500), hour("10", 1, 900), hour("11", 3, 900), hour("12", 1, 500)]);
    expect(got?.busiest.key).toBe("10");
    expect(got?.quietest.key).toBe("9");
    expect(got?.rows.map((r) => r.key)).toEqual(["9", "10", "11", "12"]);
    expect(busyHours([hour("0", 0, 0)])).toBeNull();
  });
});

describe("products", () => {
  const p = (name: string, quantity: number, salesCents: number, profitCents: number, hasCost = true): ProductRow => ({
    productId: 0,
    name,
    category: "",
    quantity,
    salesCents,
    costCents: salesCents - profitCents,
    profitCents,
    hasCost,
    menuClass: "",
  });
  const rows = [p("a", 1, 1000, 100), p("b", 5, 500, 400), p("c", 2, 0, -10, false), p("d", 3, 800, 800, false)];
  it("orders by the chosen figure, largest first", () => {
    expect(sortProducts(rows, "SALES", false).map((r) => r.name)).toEqual(["a", "d", "b", "c"]);
    expect(sortProducts(rows, "PROFIT", false).map((r) => r.name)).toEqual(["d", "b", "a", "c"]);
    expect(sortProducts(rows, "QUANTITY", false).map((r) => r.name)).toEqual(["b", "d", "c", "a"]);
    expect(sortProducts(rows, "MARGIN", false).map((r) => r.name)).toEqual(["d", "b", "a", "c"]);
    expect(sortProducts(rows, "SALES", true).map((r) => r.name)).toEqual(["d", "c"]);
  });
});

describe("income statement", () => {
  it("names a surplus of the count and a loss", () => {
    const rows = incomeStatement({
      grossSalesCents: 1000,
      discountsCents: 0,
      refundsCents: 0,
      netSalesCents: 0,
      cogsCents: 0,
      grossProfitCents: 0,
      wasteCents: 0,
      stocktakeShortageCents: -300,
      expensesCents: 0,
      payrollCents: 0,
      netProfitCents: -5,
    } as ProfitReport);
    expect(rows[5].label).toBe("مجمل الربح (—)");
    expect(rows[7]).toEqual({ label: "زيادة الجرد", cents: 300 });
    expect(rows[10].label).toBe("صافي الخسارة");
    expect(rows[10].tone).toBe("bad");
  });
});
