import { describe, expect, it } from "vitest";
import {
  lowMarginLine,
  marginShown,
  missingLines,
  purchasesNotice,
  purchasesSummary,
  purchasesTemplateText,
  recipesNotice,
  type PurchasesImportResult,
  type RecipeCost,
  type RecipesImportResult,
} from "./importText";

const cost = (product: string, priceCents: number, marginPercent: number): RecipeCost => ({
  product,
  priceCents,
  costCents: 0,
  marginPercent,
  unpriced: [],
});

describe("recipe margins", () => {
  it("shows no margin for a product without a price, and never calls it low", () => {
    const costs = [cost("لاتيه", 4500, 38.5), cost("مجاني", 0, 0), cost("شاي", 1500, 80)];
    expect(costs.map(marginShown)).toEqual(["38.5%", "—", "80%"]);
    expect(lowMarginLine(costs)).toBe("هامش أقل من 50%: لاتيه. راجع الكميات أو الأسعار.");
    expect(lowMarginLine([cost("مجاني", 0, 0), cost("شاي", 1500, 50)])).toBeNull();
  });
});

const recipes: RecipesImportResult = {
  dryRun: true,
  recipesSet: 2,
  optionRecipesSet: 1,
  rawMaterialsCreated: 3,
  pricesSet: 4,
  missingProducts: ["كابتشينو", "موكا"],
  missingOptions: [],
  warnings: [],
  costs: [],
};

describe("recipes texts", () => {
  it("lists only the kinds of names that are missing", () => {
    expect(missingLines(recipes)).toEqual(["أصناف مش موجودة في البرنامج (مش هتتعمل): كابتشينو، موكا"]);
    expect(missingLines({ ...recipes, missingProducts: [], missingOptions: ["كبير"] })).toEqual([
      "أحجام/إضافات مش موجودة: كبير",
    ]);
  });

  it("counts the real run in its notice", () => {
    expect(recipesNotice(recipes)).toBe("تم: 2 وصفة، 1 وصفة إضافة/حجم، 3 خامة جديدة، 4 سعر خامة.");
  });
});

const purchases: PurchasesImportResult = {
  dryRun: true,
  suppliersCreated: 1,
  suppliersUpdated: 0,
  rawMaterialsCreated: 2,
  rawMaterialsUpdated: 0,
  invoicesCreated: 1,
  invoicesSkipped: 0,
  warnings: [],
  invoices: [],
};

describe("purchases texts", () => {
  it("adds the updated and skipped counts only when there are some", () => {
    expect(purchasesSummary(purchases)).toEqual(["موردين: 1 جديد", "خامات: 2 جديدة", "فواتير: 1 جديدة (مسودة)"]);
    expect(purchasesSummary({ ...purchases, suppliersUpdated: 1, rawMaterialsUpdated: 3, invoicesSkipped: 2 })).toEqual([
      "موردين: 1 جديد · 1 بياناته هتتحدث",
      "خامات: 2 جديدة · 3 هتتحدث",
      "فواتير: 1 جديدة (مسودة) · 2 متسجلة قبل كده (مش هتتكرر)",
    ]);
  });

  it.each([
    [0, "تم الاستيراد: 1 مورد جديد، 2 خامة جديدة، 1 فاتورة (مسودة). راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد."],
    [
      2,
      "تم الاستيراد: 1 مورد جديد، 2 خامة جديدة، 1 فاتورة (مسودة)، 2 فاتورة كانت متسجلة قبل كده واتسابت زي ما هي. راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد.",
    ],
  ])("the notice with %d skipped", (invoicesSkipped, text) => {
    expect(purchasesNotice({ ...purchases, invoicesSkipped })).toBe(text);
  });

  it("writes the template with two-space indentation and the format tag first", () => {
    const text = purchasesTemplateText();
    expect(text.split("\n").slice(0, 3)).toEqual(["{", '  "format": "talvik-purchases/v1",', '  "suppliers": [']);
    expect(JSON.parse(text).invoices[0].statedTotalEgp).toBe(2078.6);
  });
});
