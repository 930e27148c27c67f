// Display and payment rules of the recent-sales list and the payment change dialog.
import { amountInput, amountText, formatStamp, parseMoneyCents } from "../../shell/format";
import { paymentMethodLabel } from "../../shell/codeLabels";

export interface Payment {
  paymentMethod: string;
  amountCents: number;
}

export interface SaleSummaryDto {
  id: number;
  orderNumber: string;
  shiftSeq?: number | null;
  cashierName: string | null;
  paymentMethods: string;
  totalCents: number;
  createdAt: string;
}

export interface OrderItemDto {
  productName: string;
  modifiersSummary?: string | null;
  quantity: number;
  unitPriceCents: number;
  lineTotalCents: number;
}

// What an order's details and its inbox card both carry.
export interface OrderHeadDto {
  id: number;
  orderNumber: string;
  orderType: string;
  orderChannel: string;
  orderStatus: string;
  tableId: number | null;
  tableNumber: string | null;
  paymentMethod: string;
  paymentStatus: string;
  customerName: string | null;
  customerPhone: string | null;
  deliveryAddress: string | null;
  customerNotes: string | null;
  totalCents: number;
  createdAt: string;
}

export interface OrderDto extends OrderHeadDto {
  cashierName: string | null;
  rejectionReason: string | null;
  subtotalCents: number;
  discountCents: number;
  items: OrderItemDto[];
  payments: Payment[];
}

// The tenders a change may choose, in the order they are offered.
export const TENDERS = ["CASH", "CREDIT_CARD", "WALLET", "INSTAPAY"] as const;
export type Tender = (typeof TENDERS)[number];

export const tenderLabel = paymentMethodLabel;

// Hour and two-digit minute of a backend stamp in local time; unreadable text as it is.
export function timeOfDay(stamp: string | null | undefined): string {
  if (!stamp) return "—";
  return formatStamp(stamp, { hour: "numeric", minute: "2-digit", hour12: true });
}

export function currentPaymentsText(order: Pick<OrderDto, "payments" | "paymentMethod">): string {
  if (order.payments.length === 0) return tenderLabel(order.paymentMethod);
  return order.payments.map((p) => `${tenderLabel(p.paymentMethod)} ${amountText(p.amountCents)}`).join(" + ");
}

const asTender = (code: string | undefined, fallback: Tender): Tender =>
  (TENDERS as readonly string[]).includes(code ?? "") ? (code as Tender) : fallback;

export interface PaymentChoice {
  split: boolean;
  single: Tender;
  first: Tender;
  firstAmount: string;
  second: Tender;
}

// Where the dialog starts: the recorded split, else the recorded (or the order's) tender.
export function initialChoice(order: Pick<OrderDto, "payments" | "paymentMethod">): PaymentChoice {
  const [p1, p2] = order.payments;
  if (order.payments.length > 1 && p1 && p2) {
    return {
      split: true,
      single: "CASH",
      first: asTender(p1.paymentMethod, "CASH"),
      firstAmount: amountInput(p1.amountCents),
      second: asTender(p2.paymentMethod, "WALLET"),
    };
  }
  return {
    split: false,
    single: asTender(p1?.paymentMethod ?? order.paymentMethod, "CASH"),
    first: "CASH",
    firstAmount: "",
    second: "WALLET",
  };
}

export interface PaymentPlan {
  payments: Payment[];
  firstCents: number;
  remainderCents: number;
  sameTender: boolean;
  canSave: boolean;
}

// The payments sent for a choice, and whether the choice may be saved.
export function paymentPlan(choice: PaymentChoice, totalCents: number): PaymentPlan {
  if (!choice.split) {
    return {
      payments: [{ paymentMethod: choice.single, amountCents: totalCents }],
      firstCents: totalCents,
      remainderCents: 0,
      sameTender: false,
      canSave: true,
    };
  }
  // A first part that is no amount is no split: nothing can be saved until it reads as one.
  const read = parseMoneyCents(choice.firstAmount);
  const firstCents = read ?? 0;
  const remainderCents = totalCents - firstCents;
  const sameTender = choice.first === choice.second;
  return {
    payments: [
      { paymentMethod: choice.first, amountCents: firstCents },
      { paymentMethod: choice.second, amountCents: remainderCents },
    ],
    firstCents,
    remainderCents,
    sameTender,
    canSave: read !== null && firstCents > 0 && remainderCents > 0 && !sameTender,
  };
}

export const usesWallet = (choice: PaymentChoice) =>
  (choice.split ? [choice.first, choice.second] : [choice.single]).some((t) => t === "WALLET" || t === "INSTAPAY");

export const changedNotice = (orderNumber: string, reprinted: boolean) =>
  `اتغيرت طريقة دفع الفاتورة ${orderNumber}${reprinted ? " واتبعتت للطباعة" : ""}.`;
