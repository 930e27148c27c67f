// What the finished-goods stock screens decide before and after a call: the whole numbers read
// from the adjustment and count fields, the notices, and the tones of badges and figures.
export interface InventoryRow {
  productId: number;
  productName: string;
  barcode: string | null;
  categoryName: string;
  sellingPriceCents: number;
  stock: number;
  lowStockThreshold: number;
  isLowStock: boolean;
}

export interface AdjustmentResult {
  productName: string;
  quantityDelta: number;
  newStock: number;
}

export interface StocktakeItem {
  productId: number;
  productName: string;
  systemQuantity: number;
  physicalQuantity: number;
  variance: number;
  unitCostCents: number;
}

export interface StocktakeSession {
  id: number;
  status: string;
  startedAt: string;
  committedAt: string | null;
  notes: string | null;
  items: StocktakeItem[];
}

export interface MovementRow {
  id: number;
  createdAt: string;
  productName: string;
  movementType: string;
  quantityDelta: number;
  balanceAfter: number;
  notes: string | null;
  referenceType: string;
  referenceId: string;
}

export type Tone = "alert" | "warn" | "ok" | "muted" | "info" | "blue" | "purple";

// The integer part of what was typed ("3.7" is 3, "-2" is -2); null when it is no number.
export function wholeNumber(text: string): number | null {
  return leadingWhole(text);
}

export const ADJUST_CHIPS = ["هالك / تالف", "تسوية جردية", "تصحيح خطأ إدخال"] as const;

export type { Checked } from "../../shell/forms/checked";
import type { Checked } from "../../shell/forms/checked";
import { referenceText } from "../../shell/codeLabels";
import { leadingWhole } from "../../shell/format";

export function adjustmentInput(
  productId: number,
  amountText: string,
  reasonText: string,
): Checked<{ productId: number; quantityDelta: number; reason: string }> {
  const delta = wholeNumber(amountText);
  if (delta === null || delta === 0)
    return { error: "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)" };
  const reason = reasonText.trim();
  if (reason === "") return { error: "سبب التعديل إلزامي للرقابة والتدقيق" };
  return { value: { productId, quantityDelta: delta, reason } };
}

const plus = (n: number) => (n > 0 ? "+" : "");

export const adjustmentNotice = (r: AdjustmentResult) =>
  `تم تعديل رصيد الصنف "${r.productName}" بنجاح (${plus(r.quantityDelta)}${r.quantityDelta}). الرصيد الجديد: ${r.newStock}`;

export function countValue(text: string): Checked<number> {
  const count = wholeNumber(text);
  if (count === null || count < 0) return { error: "الكمية الفعلية المحصورة يجب أن تكون رقماً موجباً أو صفراً" };
  return { value: count };
}

export const countNotice = (item: StocktakeItem) =>
  `تم تسجيل عد الصنف "${item.productName}": فعلي ${item.physicalQuantity} (فرق ${item.variance >= 0 ? "+" : ""}${item.variance})`;

// The count fields of a session, one text per product, from what was counted last.
export const countFields = (session: StocktakeSession): Record<number, string> =>
  Object.fromEntries(session.items.map((i) => [i.productId, String(i.physicalQuantity)]));

export function stockState(row: InventoryRow): { tone: Tone; label: string } {
  if (row.stock === 0) return { tone: "alert", label: "نفذ المخزون" };
  if (row.isLowStock) return { tone: "warn", label: "رصيد منخفض" };
  return { tone: "ok", label: "متوفر" };
}

export const signedTone = (n: number): Tone => (n > 0 ? "ok" : n < 0 ? "alert" : "muted");
export const signed = (n: number) => `${plus(n)}${n}`;

export const MOVEMENT_TYPES: readonly { label: string; type: string | null }[] = [
  { label: "جميع أنواع الحركات", type: null },
  { label: "مبيعات (SALE)", type: "SALE" },
  { label: "مرتجعات (RETURN)", type: "RETURN" },
  { label: "تسوية يدوية (ADJUSTMENT)", type: "ADJUSTMENT" },
  { label: "جرد دوري (STOCKTAKE)", type: "STOCKTAKE_ADJUSTMENT" },
  { label: "هالك / تالف (WASTE)", type: "WASTE_SPOILED" },
];

const MOVEMENT_TONES: Record<string, Tone> = {
  SALE: "blue",
  RETURN: "purple",
  ADJUSTMENT: "warn",
  STOCKTAKE_ADJUSTMENT: "ok",
};
export const movementTone = (type: string): Tone => MOVEMENT_TONES[type] ?? "alert";

export const movementReference = (m: MovementRow) => referenceText(m.referenceType, m.referenceId);

// Day, short month and the time with its morning/evening mark, as the stock screens show times.
export const STAMP_FIELDS: Intl.DateTimeFormatOptions = {
  day: "numeric",
  month: "short",
  hour: "numeric",
  minute: "2-digit",
  hour12: true,
};
