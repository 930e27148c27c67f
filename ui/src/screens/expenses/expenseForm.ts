// The expenses screen's rules: the period as the backend filters it, the tiles, the create
// form's checks and the pay-in and drop-to-safe forms of the drawer section.
import { amountText, formatStamp, parseMoneyCents } from "../../shell/format";

export type PaymentSource = "CASHIER_DRAWER" | "EXTERNAL_SAFE" | "BANK_TRANSFER";

export const SOURCES: { key: PaymentSource; label: string }[] = [
  { key: "CASHIER_DRAWER", label: "من درج الكاشير" },
  { key: "EXTERNAL_SAFE", label: "من الخزنة" },
  { key: "BANK_TRANSFER", label: "تحويل بنكي" },
];

export const sourceLabel = (source: string) => SOURCES.find((s) => s.key === source)?.label ?? source;

export interface ExpenseCategory {
  id: number;
  name: string;
  isActive: boolean;
}

export interface Expense {
  id: number;
  expenseNumber: string;
  categoryName: string;
  amountCents: number;
  paymentSource: string;
  cashierName: string;
  payee: string;
  description: string;
  receiptReference: string | null;
  status: "COMMITTED" | "CANCELLED";
  cancellationReason: string | null;
  createdAt: string;
}

// --- the period ----------------------------------------------------------------------------

const pad = (n: number) => String(n).padStart(2, "0");
export const localDay = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

export function initialPeriod(today: Date = new Date()): { from: string; to: string } {
  return { from: localDay(new Date(today.getFullYear(), today.getMonth(), 1)), to: localDay(today) };
}

const dayParts = (day: string) => day.split("-").map(Number) as [number, number, number];

// From the start of the from-day to the last millisecond of the to-day, both in local time,
// written as UTC.
export function periodFilter(from: string, to: string): { fromDate: string; toDate: string } {
  const [fy, fm, fd] = dayParts(from);
  const [ty, tm, td] = dayParts(to);
  return {
    fromDate: new Date(fy, fm - 1, fd, 0, 0, 0, 0).toISOString(),
    toDate: new Date(ty, tm - 1, td, 23, 59, 59, 999).toISOString(),
  };
}

// --- the tiles -----------------------------------------------------------------------------

export interface Totals {
  totalCents: number;
  count: number;
  bySource: Record<PaymentSource, number>;
}

// Cancelled expenses count in no tile.
export function expenseTotals(expenses: Expense[]): Totals {
  const totals: Totals = { totalCents: 0, count: 0, bySource: { CASHIER_DRAWER: 0, EXTERNAL_SAFE: 0, BANK_TRANSFER: 0 } };
  for (const e of expenses) {
    if (e.status !== "COMMITTED") continue;
    totals.totalCents += e.amountCents;
    totals.count += 1;
    if (e.paymentSource in totals.bySource) totals.bySource[e.paymentSource as PaymentSource] += e.amountCents;
  }
  return totals;
}

export const expenseTime = (stamp: string) =>
  formatStamp(stamp, { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hour12: true });

// --- the create form -----------------------------------------------------------------------

export interface ExpenseForm {
  categoryId: number | null;
  amount: string;
  source: PaymentSource;
  payee: string;
  description: string;
  receiptReference: string;
}

export function newExpenseForm(categories: ExpenseCategory[], hasShift: boolean): ExpenseForm {
  return {
    categoryId: categories.find((c) => c.isActive)?.id ?? null,
    amount: "",
    source: hasShift ? "CASHIER_DRAWER" : "EXTERNAL_SAFE",
    payee: "",
    description: "",
    receiptReference: "",
  };
}

export const AMOUNT_REFUSED = "المبلغ يجب أن يكون رقمًا أكبر من صفر.";

// The whole text has to be a number; its first comma is the decimal point.
export function positiveCents(text: string): number | null {
  const cents = parseMoneyCents(text, "decimal");
  return cents !== null && cents > 0 ? cents : null;
}

export interface CreateExpenseInput {
  categoryId: number;
  amountCents: number;
  paymentSource: PaymentSource;
  payee: string;
  description: string;
  receiptReference: string | null;
}

// The form's checks in the order the screen states them; the first that fails is the answer.
export function expenseToSave(form: ExpenseForm, hasShift: boolean): { input: CreateExpenseInput } | { error: string } {
  if (form.categoryId === null) return { error: "اختار بند المصروف (أو ضيف بند جديد)." };
  const amountCents = positiveCents(form.amount);
  if (amountCents === null) return { error: AMOUNT_REFUSED };
  const payee = form.payee.trim();
  if (payee === "") return { error: "اكتب اسم المستلم." };
  const description = form.description.trim();
  if (description === "") return { error: "اكتب وصف المصروف." };
  if (form.source === "CASHIER_DRAWER" && !hasShift)
    return { error: "افتح وردية الأول عشان تصرف من درج الكاشير، أو اختار الخزنة." };
  const receipt = form.receiptReference.trim();
  return {
    input: {
      categoryId: form.categoryId,
      amountCents,
      paymentSource: form.source,
      payee,
      description,
      receiptReference: receipt === "" ? null : receipt,
    },
  };
}

// --- the drawer section --------------------------------------------------------------------

export type DrawerKind = "IN" | "DROP";

export const DRAWER_TITLES: Record<DrawerKind, string> = {
  IN: "إيداع في الدرج",
  DROP: "سحب من الدرج للخزنة",
};

export function drawerMovement(amount: string, reason: string): { amountCents: number; reason: string } | { error: string } {
  const amountCents = positiveCents(amount);
  if (amountCents === null) return { error: AMOUNT_REFUSED };
  const trimmed = reason.trim();
  if (trimmed === "") return { error: "اكتب السبب." };
  return { amountCents, reason: trimmed };
}

export const drawerNotice = (kind: DrawerKind, cents: number) =>
  kind === "IN" ? `تم إيداع ${amountText(cents)} في الدرج.` : `تم سحب ${amountText(cents)} من الدرج للخزنة.`;
