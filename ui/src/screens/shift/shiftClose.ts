// The close form's checks and request, and the figures of the reconciliation that comes back.
import { amountField, amountPlain, notANumber, parseMilli, parseMoneyCents } from "../../shell/format";
import { formatDecimal } from "../../shell/units";

export interface MaterialToCount {
  rawMaterialId: number;
  name: string;
  baseUnit: string;
}

export type Handover = "" | "keep" | "handed";

export interface CloseForm {
  actualCashEgp: string;
  handoverMode: Handover;
  floatKeptEgp: string;
  counts: Record<number, string>;
}

export interface CloseRequest {
  shiftId: number;
  actualCashCents: number;
  floatKeptCents: number;
  materialCounts: { rawMaterialId: number; countedMilli: number }[];
}

// Null while the text is no amount: the figures shown beside the form wait for a number.
const cents = (text: string) => parseMoneyCents(text);

export const COUNTED_LABEL = "المبلغ الفعلي المعدود بالدرج";
export const KEPT_LABEL = "العهدة اللي سبتها في الدرج";

export function closeRequest(
  shiftId: number,
  form: CloseForm,
  toCount: readonly MaterialToCount[],
): { request: CloseRequest } | { error: string } {
  const counted = amountField(form.actualCashEgp, COUNTED_LABEL);
  if ("error" in counted) return counted;
  if (form.handoverMode === "") return { error: "اختار: الفلوس هتفضل في الدرج للوردية الجاية، ولا اتسلّمت للمالك دلوقتي؟" };
  const kept = form.handoverMode === "keep" ? counted : amountField(form.floatKeptEgp, KEPT_LABEL, { empty: 0 });
  if ("error" in kept) return kept;
  if (kept.cents > counted.cents) return { error: "العهدة اللي هتسيبها أكبر من الفلوس اللي في الدرج." };
  const missing = toCount.find((m) => (form.counts[m.rawMaterialId] ?? "").trim() === "");
  if (missing) return { error: `اعدّ «${missing.name}» واكتب العدد قبل القفل.` };
  const materialCounts: CloseRequest["materialCounts"] = [];
  for (const m of toCount) {
    const countedMilli = parseMilli(form.counts[m.rawMaterialId]!);
    if (countedMilli === null) return { error: notANumber(m.name) };
    materialCounts.push({ rawMaterialId: m.rawMaterialId, countedMilli });
  }
  return { request: { shiftId, actualCashCents: counted.cents, floatKeptCents: kept.cents, materialCounts } };
}

export const countUnit = (baseUnit: string) => (baseUnit === "PCS" ? "قطعة" : baseUnit === "G" ? "جرام" : "مل");

// Milli-units as the count was typed, at most one decimal, grouped.
export const countText = (milli: number) => formatDecimal(milli, 3, { maxDecimals: 1, grouped: true });

// Null while either figure is no amount.
export function handedToOwner(form: CloseForm): string | null {
  const counted = cents(form.actualCashEgp);
  const kept = form.floatKeptEgp.trim() === "" ? 0 : cents(form.floatKeptEgp);
  return counted === null || kept === null ? null : amountPlain(Math.max(0, counted - kept));
}

// 0 while the count is no amount, so the lines that show figures from it stay hidden.
export const countedCents = (form: CloseForm) => cents(form.actualCashEgp) ?? 0;

export interface MaterialCountResult {
  rawMaterialId: number;
  name: string;
  baseUnit: string;
  countedMilli: number;
  systemMilli: number;
  diffMilli: number;
  estUnrecordedSalesCents: number | null;
}

export interface ShiftCloseSummary {
  shiftId: number;
  openingCashCents: number;
  cashSalesCents: number;
  cashPayInsCents: number;
  cashPayOutsCents: number;
  cashDropsCents: number;
  cashRefundsCents: number;
  expectedCashCents: number;
  actualCashCents: number;
  varianceCents: number;
  cardSalesCents: number;
  transferSalesCents: number;
  walletSalesCents: number;
  instapaySalesCents: number;
  balanceSalesCents: number;
  topupCashCents: number;
  topupOtherCents: number;
  failedCheckouts: number;
  materialCounts: MaterialCountResult[];
}

export function materialLine(m: MaterialCountResult): string {
  let text = `${countText(m.countedMilli)} / ${countText(m.systemMilli)} ${countUnit(m.baseUnit)}`;
  if (m.diffMilli !== 0) text += m.diffMilli < 0 ? ` (ناقص ${countText(-m.diffMilli)})` : ` (زيادة ${countText(m.diffMilli)})`;
  if (m.estUnrecordedSalesCents) {
    text += ` ≈ ${formatDecimal(m.estUnrecordedSalesCents, 2, { maxDecimals: 0, grouped: true })} ج.م مبيعات مش متسجلة`;
  }
  return text;
}

export const totalSalesCents = (s: ShiftCloseSummary) =>
  s.cashSalesCents + s.cardSalesCents + s.transferSalesCents + s.walletSalesCents + s.instapaySalesCents + s.balanceSalesCents;
