// What the checkout works out before anything is sent: the change for cash, the split's sum
// and its checks, the balance offer, the tenders sent, and the texts of the recorded sale.
import { amountField, amountInput, amountPlain, parseMoneyCents } from "../../shell/format";
import { formatDecimal } from "../../shell/units";
import type { CheckoutResultDto, Payment, PaymentMode, SplitSecond } from "./types";
import { paymentMethodLabel } from "../../shell/codeLabels";

// Null while what was handed over does not cover the total (or is no number).
export function changeDueCents(tenderedEgp: string, totalCents: number): number | null {
  const tendered = parseMoneyCents(tenderedEgp.trim());
  if (tendered === null || tendered < totalCents) return null;
  return tendered - totalCents;
}

// A part left empty is 0; null while either part is text that is no amount.
const partCents = (text: string) => (text.trim() === "" ? 0 : parseMoneyCents(text));
export function splitSumCents(cashEgp: string, secondEgp: string): number | null {
  const cash = partCents(cashEgp);
  const other = partCents(secondEgp);
  return cash === null || other === null ? null : cash + other;
}

export const SPLIT_CASH_LABEL = "جزء النقد";

// Half the total in pounds, for the split's two fields.
export const halfOfTotal = (totalCents: number) =>
  formatDecimal(totalCents * 5, 3, { maxDecimals: 2, minDecimals: 2 });

export type PaymentsResult = { payments: Payment[] } | { error: string };

export function buildPayments(
  mode: PaymentMode,
  second: SplitSecond,
  splitCashEgp: string,
  splitSecondEgp: string,
  totalCents: number,
  secondLabel = "الجزء التاني",
): PaymentsResult {
  if (mode !== "SPLIT") return { payments: [{ paymentMethod: mode, amountCents: totalCents }] };
  const cashRead = amountField(splitCashEgp, SPLIT_CASH_LABEL, { empty: 0 });
  if ("error" in cashRead) return cashRead;
  const otherRead = amountField(splitSecondEgp, secondLabel, { empty: 0 });
  if ("error" in otherRead) return otherRead;
  const cash = cashRead.cents;
  const other = otherRead.cents;
  if (cash + other !== totalCents) {
    return {
      error: `مجموع المبالغ المجزأة (${amountPlain(cash + other)}) لا يساوي إجمالي الطلب (${amountPlain(totalCents)})`,
    };
  }
  if (cash <= 0 || other <= 0) return { error: "في الدفع المجزأ لازم الجزئين يبقوا أكبر من صفر." };
  return {
    payments: [
      { paymentMethod: "CASH", amountCents: cash },
      { paymentMethod: second, amountCents: other },
    ],
  };
}

// The customer's balance against the total: all of it, or all the balance and cash for the rest.
export type BalanceOffer =
  | { kind: "FULL"; label: string }
  | { kind: "PART"; label: string; cashEgp: string; balanceEgp: string };

export function balanceOffer(balanceCents: number, totalCents: number): BalanceOffer | null {
  if (balanceCents <= 0) return null;
  if (balanceCents >= totalCents) return { kind: "FULL", label: "ادفع من الرصيد" };
  return {
    kind: "PART",
    label: "الرصيد كله + الباقي كاش",
    cashEgp: amountInput(totalCents - balanceCents),
    balanceEgp: amountInput(balanceCents),
  };
}

export const offersBalanceTender = (balanceCents: number, totalCents: number) =>
  balanceCents >= totalCents && totalCents > 0;

interface UuidSource {
  randomUUID?: () => string;
}

export function newClientRequestId(
  source: UuidSource | undefined = globalThis.crypto,
  now: () => number = Date.now,
  random: () => number = Math.random,
): string {
  if (source && typeof source.randomUUID === "function") return source.randomUUID();
  let tail = "";
  while (tail.length < 7) tail += Math.floor(random() * 36).toString(36);
  return `req_${now()}_${tail}`;
}

export function paymentsText(payments: readonly Payment[]): string {
  const several = payments.length > 1;
  return payments
    .map((p) => {
      const label = paymentMethodLabel(p.paymentMethod);
      return several ? `${label} ${amountPlain(p.amountCents)}` : label;
    })
    .join(" + ");
}

export function saleNotice(result: CheckoutResultDto, totalText: string): string {
  const number =
    result.shiftSeq !== null && result.shiftSeq !== undefined
      ? `طلب رقم ${result.shiftSeq} (${result.orderNumber})`
      : `فاتورة #${result.orderNumber}`;
  return `تم إتمام البيع بنجاح — ${number} بمبلغ ${totalText} ج.م`;
}

export const saleFailure = (reason: string) =>
  `البيع ما اتسجلش ومفيش وصل اتطبع. متعملش الطلب وماتاخدش فلوسه غير لما يتسجل. السبب: ${reason}`;
