// What the recipes and purchases previews say about a dry run, and the notices of the real run.
// Kept apart from the dialogs so that each wording and each rule has one place.

export interface RecipeCost {
  product: string;
  priceCents: number;
  costCents: number;
  marginPercent: number;
  unpriced: string[];
}

export interface RecipesImportResult {
  dryRun: boolean;
  recipesSet: number;
  optionRecipesSet: number;
  rawMaterialsCreated: number;
  pricesSet: number;
  missingProducts: string[];
  missingOptions: string[];
  warnings: string[];
  costs: RecipeCost[];
}

export interface ImportedInvoice {
  supplier: string;
  reference: string | null;
  date: string | null;
  items: number;
  subtotalCents: number;
  discountCents: number;
  totalCents: number;
  skipped: boolean;
}

export interface PurchasesImportResult {
  dryRun: boolean;
  suppliersCreated: number;
  suppliersUpdated: number;
  rawMaterialsCreated: number;
  rawMaterialsUpdated: number;
  invoicesCreated: number;
  invoicesSkipped: number;
  warnings: string[];
  invoices: ImportedInvoice[];
}

const LOW_MARGIN = 50;
const joined = (names: readonly string[]) => names.join("، ");

export const previewIntro = (fileName: string) => `${fileName}: لسه متحفظش حاجة. ده اللي هيحصل لو ضغطت «استيراد»:`;

// --- recipes ------------------------------------------------------------------------------------

// A product without a price has no margin to speak of: it shows "—" and is never called low.
export const marginShown = (c: RecipeCost) => (c.priceCents > 0 ? `${c.marginPercent}%` : "—");
export const isLowMargin = (c: RecipeCost) => c.priceCents > 0 && c.marginPercent < LOW_MARGIN;

export function lowMarginLine(costs: readonly RecipeCost[]): string | null {
  const low = costs.filter(isLowMargin).map((c) => c.product);
  return low.length === 0 ? null : `هامش أقل من 50%: ${joined(low)}. راجع الكميات أو الأسعار.`;
}

export function recipesSummary(r: RecipesImportResult): string[] {
  return [
    `وصفات أصناف: ${r.recipesSet} · وصفات أحجام/إضافات: ${r.optionRecipesSet}`,
    `خامات جديدة: ${r.rawMaterialsCreated} · أسعار خامات هتتسجل: ${r.pricesSet}`,
  ];
}

export function missingLines(r: RecipesImportResult): string[] {
  const lines: string[] = [];
  if (r.missingProducts.length > 0) lines.push(`أصناف مش موجودة في البرنامج (مش هتتعمل): ${joined(r.missingProducts)}`);
  if (r.missingOptions.length > 0) lines.push(`أحجام/إضافات مش موجودة: ${joined(r.missingOptions)}`);
  return lines;
}

export const unpricedLine = (c: RecipeCost) => (c.unpriced.length > 0 ? `من غير سعر: ${joined(c.unpriced)}` : null);

export const recipesNotice = (r: RecipesImportResult) =>
  `تم: ${r.recipesSet} وصفة، ${r.optionRecipesSet} وصفة إضافة/حجم، ${r.rawMaterialsCreated} خامة جديدة، ${r.pricesSet} سعر خامة.`;

// --- purchases ----------------------------------------------------------------------------------

export function purchasesSummary(r: PurchasesImportResult): string[] {
  const more = (count: number, text: string) => (count > 0 ? ` · ${count} ${text}` : "");
  return [
    `موردين: ${r.suppliersCreated} جديد${more(r.suppliersUpdated, "بياناته هتتحدث")}`,
    `خامات: ${r.rawMaterialsCreated} جديدة${more(r.rawMaterialsUpdated, "هتتحدث")}`,
    `فواتير: ${r.invoicesCreated} جديدة (مسودة)${more(r.invoicesSkipped, "متسجلة قبل كده (مش هتتكرر)")}`,
  ];
}

export function purchasesNotice(r: PurchasesImportResult): string {
  const skipped = r.invoicesSkipped > 0 ? `، ${r.invoicesSkipped} فاتورة كانت متسجلة قبل كده واتسابت زي ما هي` : "";
  return (
    `تم الاستيراد: ${r.suppliersCreated} مورد جديد، ${r.rawMaterialsCreated} خامة جديدة، ${r.invoicesCreated} فاتورة (مسودة)` +
    `${skipped}. راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد.`
  );
}

// The blank purchases file offered for download: one supplier, two materials, one invoice.
export const PURCHASES_TEMPLATE_NAME = "talvik-purchases-template.json";

export const PURCHASES_TEMPLATE = {
  format: "talvik-purchases/v1",
  suppliers: [{ name: "اسم المورد", phone: "01000000000", notes: "اختياري" }],
  rawMaterials: [
    { name: "كرواسون سادة", category: "FINISHED_GOODS", unit: "PCS", minimumStock: 20 },
    { name: "فليفر كراميل مونين", category: "SYRUPS", unit: "ML", packSize: 700 },
  ],
  invoices: [
    {
      supplier: "اسم المورد",
      ref: "رقم الفاتورة عند المورد",
      date: "2026-11-04",
      discountPercent: 5,
      statedTotalEgp: 2078.6,
      notes: "اختياري",
      items: [
        { rawMaterial: "كرواسون سادة", quantity: 20, unitPriceEgp: 50 },
        { rawMaterial: "فليفر كراميل مونين", quantity: 3, unitPriceEgp: 440, discountPercent: 10 },
      ],
    },
  ],
};

export const purchasesTemplateText = () => JSON.stringify(PURCHASES_TEMPLATE, null, 2);
