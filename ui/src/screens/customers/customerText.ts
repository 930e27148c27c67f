// The customers screen's records and how it writes them: the stamp column, dates, visit stamps,
// and the prepaid balance box's amounts, labels and notices.
import { amountInput, amountText, formatStamp, leadingWhole, parseMoneyCents, readWhole } from "../../shell/format";

export interface Customer {
  id: number;
  phone: string;
  name: string;
  notes: string | null;
  visits: number;
  totalSpentCents: number;
  lastVisitAt: string | null;
  stamps: number;
  rewardAfter: number;
  rewardReady: boolean;
  createdAt: string;
  balanceCents?: number;
}

export interface CustomerVisit {
  orderId: number;
  orderNumber: string;
  createdAt: string;
  totalCents: number;
  items: string;
  stampsDelta: number;
}

export interface Favorite {
  productId: number;
  productName: string;
  optionsSummary: string | null;
  times: number;
  quantity: number;
  lastOrderedAt: string;
  unitPriceCents: number;
}

export interface LoyaltySettings {
  enabled: boolean;
  rewardAfter: number;
  categoryIds: number[];
}

export interface BalanceEntry {
  id: number;
  deltaCents: number;
  reason: string;
  orderId: number | null;
  orderNumber: string | null;
  paidMethod: string | null;
  paidCents: number;
  note: string | null;
  by: string | null;
  createdAt: string;
}

export interface BalanceSettings {
  bonusPercent: number;
  bonusMinCents: number;
}

export interface TopUpResult {
  paidCents: number;
  bonusCents: number;
  balanceCents: number;
}

export const AWAY_FILTERS: { days: number; label: string }[] = [
  { days: 0, label: "الكل" },
  { days: 14, label: "مجاش من أسبوعين" },
  { days: 30, label: "مجاش من شهر" },
  { days: 60, label: "مجاش من شهرين" },
];

export const customerTitle = (c: Customer) => (c.name.trim() === "" ? c.phone : c.name);

// The stamps, and "/" with the stamps a reward needs while the card is on.
export function stampsText(c: Customer): string {
  const base = c.rewardAfter > 0 ? `${c.stamps}/${c.rewardAfter}` : String(c.stamps);
  return c.rewardReady ? `${base} 🎁` : base;
}

// Day, short month and year, in the Latin digits of every other date; no stamp is "—".
export function dayText(stamp: string | null | undefined): string {
  if (!stamp) return "—";
  return formatStamp(stamp, { day: "numeric", month: "short", year: "numeric" });
}

// A visit's stamps: earned in green, a reward spent in amber, nothing for none.
export function visitStamps(delta: number): { text: string; tone: "ok" | "warn" } | null {
  if (delta > 0) return { text: `+${delta} طابع`, tone: "ok" };
  if (delta < 0) return { text: `استخدم المكافأة (${delta})`, tone: "warn" };
  return null;
}

// The manager's stamp correction: a whole number other than zero, or nothing.
export function stampDelta(text: string): number | null {
  const value = readWhole(text);
  return value !== null && value !== 0 ? value : null;
}

// A number field of the settings: the integer typed, 0 for what is no number.
export function integerField(text: string): number {
  return leadingWhole(text) ?? 0;
}

// --- the prepaid balance -------------------------------------------------------------------

export const TOP_UP_METHODS: { key: string; label: string }[] = [
  { key: "CASH", label: "كاش" },
  { key: "INSTAPAY", label: "إنستاباي" },
  { key: "WALLET", label: "فودافون كاش" },
  { key: "CREDIT_CARD", label: "فيزا" },
  { key: "BANK_TRANSFER", label: "تحويل بنكي" },
];

export const REASONS: Record<string, string> = {
  TOPUP: "شحن",
  BONUS: "بونص الشحن",
  PAYMENT: "دفع طلب",
  REFUND: "مرتجع",
  CASH_OUT: "رد كاش",
  ADJUST: "تعديل",
};

const methodLabel = (method: string) => TOP_UP_METHODS.find((m) => m.key === method)?.label ?? method;

// Pounds typed into a balance field: an empty field is 0, a text that is not one number null
// (each action refuses it in its own words), never a part of it.
export function balanceCents(text: string): number | null {
  return text.trim() === "" ? 0 : parseMoneyCents(text);
}

// The minimum of the bonus in pounds, empty while there is none.
export const minimumText = (cents: number) => (cents > 0 ? amountInput(cents) : "");

export function historyLine(e: BalanceEntry): string {
  let line = REASONS[e.reason] ?? e.reason;
  if (e.orderNumber) line += ` · ${e.orderNumber}`;
  if (e.reason === "TOPUP" && e.paidMethod) line += ` · ${methodLabel(e.paidMethod)}`;
  if (e.note) line += ` · ${e.note}`;
  return line;
}

export function historyTime(e: BalanceEntry): string {
  const when = formatStamp(e.createdAt, { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });
  return e.by ? `${when} · ${e.by}` : when;
}

export function topUpNotice(r: TopUpResult): string {
  const bonus = r.bonusCents > 0 ? ` + بونص ${amountText(r.bonusCents)}` : "";
  return `اتشحن ${amountText(r.paidCents)}${bonus}. الرصيد دلوقتي ${amountText(r.balanceCents)} ج.م.`;
}
