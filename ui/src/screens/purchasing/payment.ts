// The supplier payment dialog's form: how it opens, which invoices it offers, and the input it
// sends, with a fresh idempotency key for every submission.
import { amountInput, parseMoneyCents } from "../../shell/format";
import type { InvoiceSummary, Supplier } from "./records";

export type PaymentMethod = "CASH" | "BANK_TRANSFER" | "CHECK";
export type DrawerSource = "CASHIER_DRAWER" | "EXTERNAL_SAFE";

export interface PaymentForm {
  supplierId: number;
  purchaseInvoiceId: number | null;
  paymentMethod: PaymentMethod;
  cashDrawerSource: DrawerSource;
  amountEgp: string;
  notes: string;
}

export interface PaymentOpening {
  supplierId?: number;
  invoiceId?: number | null;
  amount?: string;
}

export function openPayment(suppliers: readonly Supplier[], opening: PaymentOpening = {}): PaymentForm {
  const given = opening.supplierId ?? 0;
  const fallback = (suppliers.find((s) => s.isActive) ?? suppliers[0])?.id ?? 0;
  return {
    supplierId: given !== 0 ? given : fallback,
    purchaseInvoiceId: opening.invoiceId ?? null,
    paymentMethod: "CASH",
    cashDrawerSource: "CASHIER_DRAWER",
    amountEgp: opening.amount ?? "",
    notes: "",
  };
}

// The amount a supplier's "سداد" opens with: what is owed, else nothing.
export const balanceAmount = (s: Supplier) => (s.currentBalanceCents > 0 ? amountInput(s.currentBalanceCents) : "");

export const payableInvoices = (invoices: readonly InvoiceSummary[], supplierId: number) =>
  invoices.filter((i) => i.supplierId === supplierId && i.status === "RECEIVED" && i.remainingAmountCents > 0);

export function newIdempotencyKey(nowMs = Date.now(), random = Math.random): string {
  let tail = "";
  while (tail.length < 7) tail += Math.floor(random() * 36).toString(36);
  return `pay-${nowMs}-${tail}`;
}

export type { Checked } from "../../shell/forms/checked";
import type { Checked } from "../../shell/forms/checked";

export function paymentInput(
  form: PaymentForm,
  activeShiftId: number | null,
  key: string,
): Checked<Record<string, unknown>> {
  if (!form.supplierId) return { error: "يرجى تحديد المورد" };
  const amountCents = parseMoneyCents(form.amountEgp) ?? 0;
  if (amountCents <= 0) return { error: "مبلغ السداد يجب أن يكون أكبر من صفر" };
  const cash = form.paymentMethod === "CASH";
  const fromDrawer = cash && form.cashDrawerSource === "CASHIER_DRAWER";
  if (fromDrawer && activeShiftId === null) return { error: "يجب فتح وردية كاشير أولاً للصرف من درج الكاشير" };
  const notes = form.notes.trim();
  return {
    value: {
      supplierId: form.supplierId,
      purchaseInvoiceId: form.purchaseInvoiceId,
      paymentMethod: form.paymentMethod,
      cashDrawerSource: cash ? form.cashDrawerSource : null,
      shiftId: fromDrawer ? activeShiftId : null,
      amountCents,
      idempotencyKey: key,
      notes: notes === "" ? null : notes,
    },
  };
}
