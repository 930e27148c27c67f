// What the reports screen computes itself: the periods of its presets, percentages, bar widths,
// the product orderings and the busiest and quietest hours. Every amount comes from the report.
import { DATE_LOCALE } from "../../shell/format";

export interface BreakdownRow {
  key: string;
  label: string;
  orders: number;
  amountCents: number;
}

export interface DayRow {
  date: string;
  orders: number;
  netSalesCents: number;
  cogsCents: number;
}

export interface ProductRow {
  productId: number;
  name: string;
  category: string;
  quantity: number;
  salesCents: number;
  costCents: number;
  profitCents: number;
  hasCost: boolean;
  menuClass: string | null;
}

export interface ShiftRow {
  shiftId: number;
  cashier: string;
  openedAt: string;
  closedAt: string;
  expectedCashCents: number;
  actualCashCents: number;
  varianceCents: number;
}

export interface ProfitReport {
  from: string;
  to: string;
  ordersCount: number;
  grossSalesCents: number;
  discountsCents: number;
  refundsCents: number;
  netSalesCents: number;
  averageTicketCents: number;
  cogsCents: number;
  grossProfitCents: number;
  wasteCents: number;
  stocktakeShortageCents?: number;
  expensesCents: number;
  payrollCents: number;
  netProfitCents: number;
  expensesByCategory: BreakdownRow[];
  byDay: DayRow[];
  byHour: BreakdownRow[];
  byChannel: BreakdownRow[];
  byPayment: BreakdownRow[];
  byCashier: BreakdownRow[];
  products: ProductRow[];
  productsWithoutCost: number;
  shifts: ShiftRow[];
  purchasesReceivedCents: number;
  supplierPaymentsCents: number;
}

export type Preset = "TODAY" | "YESTERDAY" | "WEEK" | "MONTH" | "LAST_MONTH" | "CUSTOM";

export const PRESETS: { key: Exclude<Preset, "CUSTOM">; label: string }[] = [
  { key: "TODAY", label: "اليوم" },
  { key: "YESTERDAY", label: "أمس" },
  { key: "WEEK", label: "آخر 7 أيام" },
  { key: "MONTH", label: "هذا الشهر" },
  { key: "LAST_MONTH", label: "الشهر الماضي" },
];

export interface Period {
  from: string;
  to: string;
}

const pad = (n: number) => String(n).padStart(2, "0");

// A local calendar day as "YYYY-MM-DD".
export function dayText(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// "YYYY-MM-DD" as local midnight of that day.
export function parseDay(text: string): Date {
  const [y, m, d] = text.split("-").map(Number);
  return new Date(y, m - 1, d);
}

const shifted = (today: Date, days: number) =>
  new Date(today.getFullYear(), today.getMonth(), today.getDate() + days);

export function presetPeriod(preset: Exclude<Preset, "CUSTOM">, today: Date): Period {
  const day = (d: Date) => dayText(d);
  switch (preset) {
    case "TODAY":
      return { from: day(today), to: day(today) };
    case "YESTERDAY":
      return { from: day(shifted(today, -1)), to: day(shifted(today, -1)) };
    case "WEEK":
      return { from: day(shifted(today, -6)), to: day(today) };
    case "MONTH":
      return { from: day(new Date(today.getFullYear(), today.getMonth(), 1)), to: day(today) };
    case "LAST_MONTH":
      return {
        from: day(new Date(today.getFullYear(), today.getMonth() - 1, 1)),
        to: day(new Date(today.getFullYear(), today.getMonth(), 0)),
      };
  }
}

// A part of a whole with one decimal, or "—" when there is no whole to take it from.
export function percentText(part: number, whole: number): string {
  if (!(whole > 0)) return "—";
  return `${((part / whole) * 100).toFixed(1)}%`;
}

// A bar's width in percent: the value as a share of the largest (taken as at least 1), never
// below 0 or above 100.
export function barPercent(value: number, largest: number): number {
  const share = (value / Math.max(1, largest)) * 100;
  return Math.min(100, Math.max(0, share));
}

export const largestOf = (values: number[]) => values.reduce((m, v) => Math.max(m, v), 0);

export interface BusyHours {
  rows: BreakdownRow[];
  busiest: BreakdownRow;
  quietest: BreakdownRow;
}

// The hours that sold; the first row wins a tie either way.
export function busyHours(byHour: BreakdownRow[]): BusyHours | null {
  const rows = byHour.filter((h) => h.orders >= 1);
  if (rows.length === 0) return null;
  let busiest = rows[0];
  let quietest = rows[0];
  for (const r of rows) {
    if (r.amountCents > busiest.amountCents) busiest = r;
    if (r.amountCents < quietest.amountCents) quietest = r;
  }
  return { rows, busiest, quietest };
}

export type ProductOrder = "SALES" | "PROFIT" | "QUANTITY" | "MARGIN";

export const PRODUCT_ORDERS: { key: ProductOrder; label: string }[] = [
  { key: "SALES", label: "المبيعات" },
  { key: "PROFIT", label: "الربح" },
  { key: "QUANTITY", label: "الكمية" },
  { key: "MARGIN", label: "نسبة الربح" },
];

export const marginOf = (p: ProductRow) => (p.salesCents > 0 ? p.profitCents / p.salesCents : 0);

export function sortProducts(products: ProductRow[], order: ProductOrder, withoutCostOnly: boolean) {
  const value = (p: ProductRow) =>
    order === "SALES" ? p.salesCents : order === "PROFIT" ? p.profitCents : order === "QUANTITY" ? p.quantity : marginOf(p);
  return products.filter((p) => !withoutCostOnly || !p.hasCost).sort((a, b) => value(b) - value(a));
}

export const MENU_CLASSES = [
  {
    key: "STAR",
    title: "نجوم",
    hint: "بتتباع كتير وربحها عالي. خليها ظاهرة في المنيو وحافظ على جودتها وسعرها.",
  },
  {
    key: "PLOWHORSE",
    title: "شغّالة بس ربحها قليل",
    hint: "الناس بتحبها بس بتكسب منها قليل. جرّب تزوّد السعر شوية، أو قلّل تكلفتها، أو اعمل منها كومبو مع حاجة ربحها عالي.",
  },
  {
    key: "PUZZLE",
    title: "ربحها عالي بس مش بتتباع",
    hint: "مكسبها حلو بس قليل اللي بيطلبها. اعرضها أكتر: صورة حلوة، مكان أوضح في المنيو، أو خلّي الكاشير يرشّحها.",
  },
  {
    key: "DOG",
    title: "ضعيفة",
    hint: "مش بتتباع وربحها قليل. فكّر تشيلها أو تغيّرها، إلا لو الناس بتيجي عشانها.",
  },
] as const;

export const hasMenuClass = (p: ProductRow) => typeof p.menuClass === "string" && p.menuClass !== "";

// The profit of one piece, rounded.
export const unitProfit = (p: ProductRow) => Math.round(p.profitCents / Math.max(1, p.quantity));

export const shortage = (r: ProfitReport) => r.stocktakeShortageCents ?? 0;

// Expenses, payroll, waste and stocktake shortage together.
export const costsCents = (r: ProfitReport) => r.expensesCents + r.payrollCents + r.wasteCents + shortage(r);

export interface StatementRow {
  label: string;
  cents: number;
  bold?: boolean;
  tone?: "good" | "bad";
}

export function incomeStatement(r: ProfitReport): StatementRow[] {
  const loss = r.netProfitCents < 0;
  return [
    { label: "إجمالي المبيعات (قبل الخصم)", cents: r.grossSalesCents },
    { label: "الخصومات", cents: -r.discountsCents },
    { label: "المرتجعات", cents: -r.refundsCents },
    { label: "صافي المبيعات", cents: r.netSalesCents, bold: true },
    { label: "تكلفة البضاعة المباعة (الخامات والأصناف)", cents: -r.cogsCents },
    { label: `مجمل الربح (${percentText(r.grossProfitCents, r.netSalesCents)})`, cents: r.grossProfitCents, bold: true },
    { label: "الهالك والتالف", cents: -r.wasteCents },
    { label: shortage(r) < 0 ? "زيادة الجرد" : "عجز الجرد", cents: -shortage(r) },
    { label: "المصاريف التشغيلية", cents: -r.expensesCents },
    { label: "المرتبات المصروفة", cents: -r.payrollCents },
    { label: loss ? "صافي الخسارة" : "صافي الربح", cents: r.netProfitCents, bold: true, tone: loss ? "bad" : "good" },
  ];
}

const formatter = (options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(DATE_LOCALE, options);

export const fullDay = (text: string) =>
  formatter({ weekday: "long", day: "numeric", month: "long", year: "numeric" }).format(parseDay(text));

export const shortDay = (text: string) =>
  formatter({ weekday: "short", day: "numeric", month: "short" }).format(parseDay(text));

export function subtitle(period: Period): string {
  if (period.from === period.to) return fullDay(period.from);
  return `من ${fullDay(period.from)} إلى ${fullDay(period.to)}`;
}
