// The close form's checks and request, and the figures of the reconciliation that comes back.
import { amountPlain, parseMilli, parseMoneyCents } from "../../shell/format";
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

const cents = (text: string) => parseMoneyCents(text) ?? 0;

export function closeRequest(
  shiftId: number,
  form: CloseForm,
  toCount: readonly MaterialToCount[],
): { request: CloseRequest } | { error: string } {
  const counted = cents(form.actualCashEgp);
  if (form.handoverMode === "") return { error: "اختار: الفلوس هتفضل في الدرج للوردية الجاية، ولا اتسلّمت للمالك دلوقتي؟" };
  const kept = form.handoverMode === "keep" ? counted : cents(form.floatKeptEgp);
  if (kept > counted) return { error: "العهدة اللي هتسيبها أكبر من الفلوس اللي في الدرج." };
  const missing = toCount.find((m) => (form.counts[m.rawMaterialId] ?? "").trim() === "");
  if (missing) return { error: `اعدّ «${missing.name}» واكتب العدد قبل القفل.` };
  return {
    request: {
      shiftId,
      actualCashCents: counted,
      floatKeptCents: kept,
      materialCounts: toCount.map((m) => ({
        rawMaterialId: m.rawMaterialId,
        countedMilli: parseMilli(form.counts[m.rawMaterialId]!) ?? 0,
      })),
    },
  };
}

export const countUnit = (baseUnit: string) => (baseUnit === "PCS" ? "قطعة" : baseUnit === "G" ? "جرام" : "مل");

// Milli-units as the count was typed, at most one decimal, grouped.
export const countText = (milli: number) => formatDecimal(milli, 3, { maxDecimals: 1, grouped: true });

export const handedToOwner = (form: CloseForm) =>
  amountPlain(Math.max(0, cents(form.actualCashEgp) - cents(form.floatKeptEgp)));

export const countedCents = (form: CloseForm) => cents(form.actualCashEgp);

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
