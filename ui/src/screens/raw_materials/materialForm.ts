// The raw-material form and the stock adjustment, between the texts typed (kilos, litres,
// pieces and pounds per display unit) and the records the backend stores.
import type { RawMaterialDto } from "../../shell/commands";
import type { Args } from "../../shell/ipc";
import {
  costPerDisplayUnit,
  displayToMilli,
  displayUnitName,
  formatDecimal,
  priceToMilliCents,
  unitFactor,
} from "../../shell/units";

export interface MaterialForm {
  id: number | null;
  sku: string;
  name: string;
  category: string;
  baseUnit: string;
  openingStock: string;
  threshold: string;
  price: string;
}

// A typed number that is empty or unreadable counts as nothing.
const milliOf = (text: string, unit: string) => displayToMilli(text, unit) ?? 0;
const milliCentsOf = (text: string, unit: string) => priceToMilliCents(text, unit) ?? 0;

// Milli-units in display units as an input holds them: no separators, at most three decimals.
const plainDisplay = (milli: number, unit: string) =>
  formatDecimal(milli, 3 + Math.round(Math.log10(unitFactor(unit))), { maxDecimals: 3 });

export function newMaterialForm(firstCategory: string, nowMs: number): MaterialForm {
  return {
    id: null,
    sku: "RM-" + String(Math.trunc(nowMs)).slice(-4),
    name: "",
    category: firstCategory,
    baseUnit: "G",
    openingStock: "0",
    threshold: "0",
    price: "",
  };
}

export function formFromMaterial(m: RawMaterialDto): MaterialForm {
  return {
    id: m.id,
    sku: m.sku,
    name: m.name,
    category: m.category,
    baseUnit: m.baseUnit,
    openingStock: "0",
    threshold: plainDisplay(m.minimumThresholdMilli, m.baseUnit),
    price: costPerDisplayUnit(m.costPerBaseUnitMilliCents, m.baseUnit, { maxDecimals: 2, minDecimals: 2 }),
  };
}


// The command and its input; an edit never carries stock, a new material leaves out the figures
// that are not above zero.
export function materialToSave(form: MaterialForm): { command: "create" | "update"; input: Args } {
  const threshold = milliOf(form.threshold, form.baseUnit);
  const cost = milliCentsOf(form.price, form.baseUnit);
  const base = { sku: form.sku.trim(), name: form.name.trim(), category: form.category, baseUnit: form.baseUnit };
  if (form.id !== null) {
    return {
      command: "update",
      input: { id: form.id, ...base, minimumThresholdMilli: threshold, costPerBaseUnitMilliCents: cost },
    };
  }
  const input: Args = { ...base };
  const stock = milliOf(form.openingStock, form.baseUnit);
  if (stock > 0) input.initialStockMilli = stock;
  if (threshold > 0) input.minimumThresholdMilli = threshold;
  if (cost > 0) input.costPerBaseUnitMilliCents = cost;
  return { command: "create", input };
}

// The line under the price field: what a gram or a millilitre comes to.
export function priceHint(price: string, unit: string): string {
  if (unit !== "G" && unit !== "ML") return "سعر القطعة الواحدة.";
  const name = displayUnitName(unit);
  const small = unit === "G" ? "جرام" : "مللي";
  const milliCents = milliCentsOf(price, unit);
  if (milliCents > 0) {
    const perSmall = formatDecimal(milliCents, 5, { maxDecimals: 4, minDecimals: 4 });
    return `اكتب سعر ال${name}، والبرنامج يحسب ال${small} لوحده (${perSmall} ج.م لل${small}).`;
  }
  return `اكتب سعر ال${name}، والبرنامج يحسب ال${small} لوحده (الريسبي بعدين بالجرام).`;
}

// --- stock adjustment ----------------------------------------------------------------------

export const ADJUST_REASONS = [
  {
    value: "تصحيح خطأ إدخال",
    label: "تصحيح خطأ إدخال: الرقم اللي اتكتب كان غلط (مش خسارة)",
    hint: "بيصلّح الكمية بس، ومش بيتحسب عجز ولا هالك في الأرباح.",
  },
  {
    value: "تسوية جردية",
    label: "جرد: عدّيت ولقيت الموجود مختلف (عجز أو زيادة)",
    hint: "الفرق بيتحسب «عجز جرد» وبيتخصم من صافي الربح (أو زيادة لو موجب).",
  },
  {
    value: "هدر وتلف أثناء التحضير",
    label: "هالك / تالف (بيتخصم من الربح)",
    hint: "بيتحسب «هالك» وبيتخصم من صافي الربح.",
  },
  {
    value: "استلام توريد يدوي",
    label: "استلام بضاعة من غير فاتورة",
    hint: "بيزوّد الكمية من غير ما يأثر على الربح. الأحسن تدخل فاتورة شراء عشان التكلفة.",
  },
] as const;

export const NO_REASON_HINT =
  "السبب بيحدد هل الفرق خسارة ولا لأ: لو كنت كاتب رقم غلط اختار «تصحيح خطأ إدخال».";

export type AdjustCheck = { ok: true; input: Args } | { ok: false; message: string };

export function adjustmentToSave(
  materialId: number,
  unit: string,
  quantity: string,
  reason: string,
  notes: string,
): AdjustCheck {
  const delta = milliOf(quantity, unit);
  if (delta === 0) return { ok: false, message: "الكمية يجب ألا تساوي صفراً" };
  if (reason.trim() === "")
    return { ok: false, message: "اختار سبب التعديل: تصحيح خطأ إدخال، أو جرد، أو هالك." };
  const input: Args = { rawMaterialId: materialId, quantityDeltaMilli: delta, reason: reason.trim() };
  if (notes.trim() !== "") input.notes = notes.trim();
  return { ok: true, input };
}

// The stock in the base unit, as the adjustment dialog shows it: "2500.00 g".
export const baseStockText = (milli: number, unit: string) =>
  `${formatDecimal(milli, 3, { maxDecimals: 2, minDecimals: 2 })} ${unit.toLowerCase()}`;
