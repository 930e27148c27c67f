// The rules of the returns form: the typed order number, the per-line quantities and what is
// sent to `process_return`.
import { latinDigits, leadingWhole } from "../../shell/format";

export interface ReturnableItemDto {
  orderItemId: number;
  productId: number;
  productName: string;
  unitPriceCents: number;
  originalQuantity: number;
  alreadyReturnedQuantity: number;
  remainingReturnableQuantity: number;
}

export interface ReturnDetailsDto {
  orderId: number;
  orderNumber: string;
  shiftId: number | null;
  status: string;
  items: ReturnableItemDto[];
}

export interface ReturnDto {
  returnId: number;
  totalRefundedCents: number;
  refundMethod: string;
}

export const REFUND_METHODS = [
  ["CASH", "نقداً (خصم من عهدة الكاشير)"],
  ["CREDIT_CARD", "بطاقة (رد على الكارت)"],
  ["INSTAPAY", "إنستاباي"],
  ["WALLET", "محفظة (فودافون كاش وغيرها)"],
  ["BANK_TRANSFER", "تحويل بنكي"],
  ["BALANCE", "رصيد العميل (لو الطلب عليه عميل)"],
] as const;
export type RefundMethod = (typeof REFUND_METHODS)[number][0];

// The order number as the receipt prints it ("ORD-1034") or its digits alone ("1034"),
// trimmed, else null. The per-shift number printed large beside it is no order number: the
// backend finds no order by it.
export function parseOrderNumber(text: string): string | null {
  const trimmed = latinDigits(text).trim();
  return /^(?:ORD-)?0*[1-9]\d{0,17}$/i.test(trimmed) ? trimmed : null;
}

// What the search field keeps of a keystroke: what an order number is written with, its digits
// typed on an Arabic keyboard among them.
export const orderNumberKeys = (text: string) => latinDigits(text).replace(/[^0-9A-Za-z-]/g, "");

// What a typed quantity becomes: a whole number from 0 to what remains.
export function clampQuantity(text: string, remaining: number): number {
  const value = leadingWhole(text);
  if (value === null || value < 0) return 0;
  return Math.min(value, remaining);
}

export const listTotalCents = (items: readonly ReturnableItemDto[], qtys: Record<number, number>) =>
  items.reduce((sum, item) => sum + (qtys[item.orderItemId] ?? 0) * item.unitPriceCents, 0);

export type ReturnLines =
  | { ok: true; lines: { orderItemId: number; productId: number; quantity: number }[]; reason: string }
  | { ok: false; error: string };

// The lines and the reason to send, or the first refusal.
export function returnLines(items: readonly ReturnableItemDto[], qtys: Record<number, number>, reason: string): ReturnLines {
  const lines = [];
  for (const item of items) {
    const quantity = qtys[item.orderItemId] ?? 0;
    if (quantity <= 0) continue;
    if (quantity > item.remainingReturnableQuantity)
      return {
        ok: false,
        error: `الكمية المطلوبة للصنف "${item.productName}" تتجاوز المسموح به (${item.remainingReturnableQuantity})`,
      };
    lines.push({ orderItemId: item.orderItemId, productId: item.productId, quantity });
  }
  if (lines.length === 0) return { ok: false, error: "يرجى تحديد كمية مرتجع لصنف واحد على الأقل" };
  const trimmed = reason.trim();
  if (trimmed === "") return { ok: false, error: "سبب الإرجاع إلزامي" };
  return { ok: true, lines, reason: trimmed };
}
