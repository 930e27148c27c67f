import { describe, expect, it } from "vitest";
import type { RawMaterialDto } from "../../shell/commands";
import { adjustmentToSave, baseStockText, formFromMaterial, materialToSave, newMaterialForm, priceHint } from "./materialForm";

const material = (patch: Partial<RawMaterialDto>): RawMaterialDto => ({
  id: 7,
  sku: "RM-1",
  name: "بن",
  category: "COFFEE_BEANS",
  baseUnit: "G",
  currentStockMilli: 0,
  minimumThresholdMilli: 0,
  costPerBaseUnitMilliCents: 0,
  isLowStock: false,
  isActive: true,
  ...patch,
});

describe("a new material's form", () => {
  it("takes the last four digits of the clock for its SKU and the business type's first category", () => {
    const form = newMaterialForm("MEAT", 1_734_000_012_345);
    expect([form.sku, form.category, form.baseUnit, form.openingStock, form.threshold, form.price]).toEqual([
      "RM-2345",
      "MEAT",
      "G",
      "0",
      "0",
      "",
    ]);
  });
});

describe("what a saved form sends", () => {
  const base = { ...newMaterialForm("DAIRY", 0), sku: " RM-9 ", name: " لبن " };
  it.each([
    ["2.5 kilos of opening stock", { openingStock: "2.5" }, { initialStockMilli: 2_500_000 }],
    ["120 pounds a kilo", { price: "120" }, { costPerBaseUnitMilliCents: 12_000 }],
    ["0.25 litres of threshold", { baseUnit: "ML", threshold: "0.25" }, { baseUnit: "ML", minimumThresholdMilli: 250_000 }],
    ["a piece at 0.125 pounds", { baseUnit: "PCS", price: "0.125" }, { baseUnit: "PCS", costPerBaseUnitMilliCents: 12_500 }],
    ["zeros and unreadable texts leave the figures out", { openingStock: "0", threshold: "abc", price: "" }, {}],
    ["a negative stock is left out", { openingStock: "-1" }, {}],
  ])("%s", (_what, patch, expected) => {
    const { command, input } = materialToSave({ ...base, ...patch });
    expect(command).toBe("create");
    expect(input).toEqual({ sku: "RM-9", name: "لبن", category: "DAIRY", baseUnit: "G", ...expected });
  });

  it("an edit never sends stock and always sends the threshold and the price", () => {
    const form = { ...formFromMaterial(material({ currentStockMilli: 9_000_000 })), openingStock: "5" };
    expect(materialToSave(form)).toEqual({
      command: "update",
      input: { id: 7, sku: "RM-1", name: "بن", category: "COFFEE_BEANS", baseUnit: "G", minimumThresholdMilli: 0, costPerBaseUnitMilliCents: 0 },
    });
  });
});

describe("an existing material in the form", () => {
  it.each([
    ["12,000 milli-cents a gram", material({ costPerBaseUnitMilliCents: 12_000 }), "120.00", "0"],
    ["a piece at 0.125 pounds shows 0.13", material({ baseUnit: "PCS", costPerBaseUnitMilliCents: 12_500 }), "0.13", "0"],
    ["a threshold of 1.5 kilos", material({ minimumThresholdMilli: 1_500_000 }), "0.00", "1.5"],
    ["a threshold of 3 pieces", material({ baseUnit: "PCS", minimumThresholdMilli: 3_000 }), "0.00", "3"],
  ])("%s", (_what, m, price, threshold) => {
    const form = formFromMaterial(m);
    expect([form.price, form.threshold]).toEqual([price, threshold]);
  });

  it("re-sends the price rounded to two decimals", () => {
    const form = formFromMaterial(material({ baseUnit: "PCS", costPerBaseUnitMilliCents: 12_500 }));
    expect(materialToSave(form).input.costPerBaseUnitMilliCents).toBe(13_000);
  });
});

describe("the line under the price", () => {
  it.each([
    ["120", "G", "اكتب سعر الكيلو، والبرنامج يحسب الجرام لوحده (0.1200 ج.م للجرام)."],
    ["", "G", "اكتب سعر الكيلو، والبرنامج يحسب الجرام لوحده (الريسبي بعدين بالجرام)."],
    ["45", "ML", "اكتب سعر اللتر، والبرنامج يحسب المللي لوحده (0.0450 ج.م للمللي)."],
    ["3", "PCS", "سعر القطعة الواحدة."],
  ])("%j per %s", (price, unit, text) => {
    expect(priceHint(price, unit)).toBe(text);
  });
});

describe("a stock adjustment", () => {
  it.each([
    ["-0.25 kilo", "G", "-0.25", "تسوية جردية", "", { ok: true, input: { rawMaterialId: 7, quantityDeltaMilli: -250_000, reason: "تسوية جردية" } }],
    ["2 pieces with notes", "PCS", "2", "استلام توريد يدوي", " من المحل ", { ok: true, input: { rawMaterialId: 7, quantityDeltaMilli: 2_000, reason: "استلام توريد يدوي", notes: "من المحل" } }],
    ["zero", "G", "0", "تسوية جردية", "", { ok: false, message: "الكمية يجب ألا تساوي صفراً" }],
    ["an unreadable quantity", "G", "abc", "تسوية جردية", "", { ok: false, message: "الكمية يجب ألا تساوي صفراً" }],
    ["no reason", "G", "1", "", "", { ok: false, message: "اختار سبب التعديل: تصحيح خطأ إدخال، أو جرد، أو هالك." }],
  ])("%s", (_what, unit, quantity, reason, notes, expected) => {
    expect(adjustmentToSave(7, unit, quantity, reason, notes)).toEqual(expected);
  });

  it.each([
    [2_500_000, "G", "2500.00 g"],
    [1_234, "ML", "1.23 ml"],
    [3_000, "PCS", "3.00 pcs"],
  ])("%i milli-units of %s show as %j", (milli, unit, text) => {
    expect(baseStockText(milli, unit)).toBe(text);
  });
});
