// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import { adjustmentInput, adjustmentNotice, countNotice, countValue, stockState, type InventoryRow } from "./stockRules";

const row = (stock: number, isLowStock: boolean): InventoryRow => ({
  productId: 1,
  productName: "كرواسون",
  barcode: null,
  categoryName: "مخبوزات",
  sellingPriceCents: 2500,
  stock,
  lowStockThreshold: 5,
  isLowStock,
});

describe("the stock adjustment", () => {
  it.each([
    ["3.7", "تسوية جردية", { value: { productId: 7, quantityDelta: 3, reason: "تسوية جردية" } }],
    ["-2", "  هالك / تالف ", { value: { productId: 7, quantityDelta: -2, reason: "هالك / تالف" } }],
    ["0", "x", { error: "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)" }],
    ["-0.4", "x", { error: "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)" }],
    ["كذا", "x", { error: "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)" }],
    ["4", "   ", { error: "سبب التعديل إلزامي للرقابة والتدقيق" }],
    // Thousands between groups of three, never the digits before a comma.
    ["1,500", "x", { value: { productId: 7, quantityDelta: 1500, reason: "x" } }],
    ["١٬٢٠٠", "x", { value: { productId: 7, quantityDelta: 1200, reason: "x" } }],
    ["1,5", "x", { error: "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)" }],
  ])("amount %s with reason %s", (amount, reason, expected) => {
    expect(adjustmentInput(7, amount, reason)).toEqual(expected);
  });

  it("tells the delta with its sign and the new stock", () => {
    expect(adjustmentNotice({ productName: "كرواسون", quantityDelta: 3, newStock: 10 })).toBe(
      'تم تعديل رصيد الصنف "كرواسون" بنجاح (+3). الرصيد الجديد: 10',
    );
    expect(adjustmentNotice({ productName: "كرواسون", quantityDelta: -2, newStock: 5 })).toBe(
      'تم تعديل رصيد الصنف "كرواسون" بنجاح (-2). الرصيد الجديد: 5',
    );
  });
});

describe("a stocktake count", () => {
  it("takes zero and refuses a negative or unreadable count", () => {
    expect(countValue("0")).toEqual({ value: 0 });
    expect(countValue("12.9")).toEqual({ value: 12 });
    for (const text of ["-1", "", "عشرة"])
      expect(countValue(text)).toEqual({ error: "الكمية الفعلية المحصورة يجب أن تكون رقماً موجباً أو صفراً" });
  });

  it("shows a zero variance with a plus", () => {
    const item = { productId: 1, productName: "مياه", systemQuantity: 4, physicalQuantity: 4, variance: 0, unitCostCents: 0 };
    expect(countNotice(item)).toBe('تم تسجيل عد الصنف "مياه": فعلي 4 (فرق +0)');
    expect(countNotice({ ...item, physicalQuantity: 0, variance: -4 })).toBe('تم تسجيل عد الصنف "مياه": فعلي 0 (فرق -4)');
  });
});

describe("the stock state", () => {
  it("puts an empty stock before the low flag", () => {
    expect(stockState(row(0, false))).toEqual({ tone: "alert", label: "نفذ المخزون" });
    expect(stockState(row(3, true))).toEqual({ tone: "warn", label: "رصيد منخفض" });
    expect(stockState(row(30, false))).toEqual({ tone: "ok", label: "متوفر" });
  });
});
