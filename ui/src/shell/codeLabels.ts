// The page's Arabic words for the backend's codes that screens show: the ways of paying, the
// payment and order states, the order types and channels, the kinds of record a ledger line points at, and the fixed notes the
// backend writes on supplier ledger lines. A code the page has no word for is shown as it is.

const PAYMENT_METHODS: Record<string, string> = {
  CASH: "كاش",
  CREDIT_CARD: "فيزا",
  WALLET: "فودافون كاش",
  INSTAPAY: "إنستاباي",
  ONLINE_PAID: "مدفوع أونلاين",
  BALANCE: "رصيد العميل",
  BANK_TRANSFER: "تحويل بنكي",
  // A sale without any payment line.
  "N/A": "—",
};

const PAYMENT_STATES: Record<string, string> = {
  PENDING: "لسه ما اتدفعش",
  // An online order's transfer on its way to being checked.
  SUBMITTED: "اتبعت",
  VERIFICATION_REQUIRED: "محتاج تأكيد",
  VERIFIED: "اتأكد",
  FAILED: "فشل",
  PAID: "مدفوع",
  PARTIALLY_REFUNDED: "مرتجع جزئي",
  REFUNDED: "مرتجع بالكامل",
};

const ORDER_STATES: Record<string, string> = {
  PENDING: "وارد جديد",
  ACCEPTED: "مقبول",
  PREPARING: "قيد التحضير",
  READY: "جاهز",
  COMPLETED: "مكتمل",
  REJECTED: "مرفوض",
  CANCELLED: "ملغي",
};

const ORDER_TYPES: Record<string, string> = {
  COUNTER: "كاونتر",
  DINE_IN: "طاولة",
  PICKUP: "استلام",
  DELIVERY: "توصيل",
};

const ORDER_CHANNELS: Record<string, string> = {
  COUNTER: "من الكاشير",
  TABLE_QR: "QR الطاولة",
  ONLINE: "أونلاين",
};

const REFERENCE_KINDS: Record<string, string> = {
  ORDER: "طلب",
  ONLINE_ORDER: "طلب أونلاين",
  RETURN: "مرتجع",
  MANUAL_ADJUSTMENT: "تعديل يدوي",
  STOCKTAKE: "جرد",
  STOCKTAKE_SESSION: "جرد",
  SHIFT_COUNT: "جرد الوردية",
  PRODUCT_EDIT: "تعديل الصنف",
  INITIAL_SETUP: "رصيد البداية",
  OPENING_BALANCE: "رصيد أول المدة",
  ENTRY_CORRECTION: "تصحيح إدخال",
  PURCHASE_INVOICE: "فاتورة مشتريات",
  INVOICE_RETURN: "مرتجع فاتورة",
  SUPPLIER_PAYMENT: "دفعة مورد",
};

const word = (table: Record<string, string>) => (code: string) => table[code] ?? code;

export const paymentMethodLabel = word(PAYMENT_METHODS);
export const paymentStateLabel = word(PAYMENT_STATES);
export const orderStateLabel = word(ORDER_STATES);
export const orderTypeLabel = word(ORDER_TYPES);
export const orderChannelLabel = word(ORDER_CHANNELS);
export const referenceKindLabel = word(REFERENCE_KINDS);

// A state that may be either an order's or its payment's, as the returns screen shows it.
export const saleStateLabel = (code: string) => PAYMENT_STATES[code] ?? ORDER_STATES[code] ?? code;

// Where an order is asked to go: one of its own states, or paid ("PAID") when its payment is
// what moves.
export const orderStepLabel = (code: string) => ORDER_STATES[code] ?? PAYMENT_STATES[code] ?? code;

// "CASH, CREDIT_CARD" as the recent sales list carries the ways an order was paid.
export const paymentMethodsLabel = (codes: string) =>
  codes
    .split(",")
    .map((c) => c.trim())
    .filter((c) => c !== "")
    .map(paymentMethodLabel)
    .join(" + ");

// A line's option names as the backend joins them ("كبير, شوت إسبريسو"), joined with the Arabic
// comma the cart uses.
export const optionNames = (summary: string) => summary.split(", ").join("، ");

// The record a ledger line points at: its kind in words and its number.
export const referenceText = (kind: string | null | undefined, id: string | number | null | undefined) =>
  kind ? `${referenceKindLabel(kind)} #${id ?? "—"}` : "—";

// The notes the backend itself writes on a supplier's ledger lines; a note typed by a person is
// left as it is.
const LEDGER_NOTES: [RegExp, (...parts: string[]) => string][] = [
  [/^Purchase Invoice #(.+)$/, (n) => `فاتورة مشتريات #${n}`],
  [/^Payment #(.+) \(cashier drawer\)$/, (n) => `دفعة #${n} من درج الكاشير`],
  [/^Payment #(.+)$/, (n) => `دفعة #${n}`],
  [/^Supplier Payment #([^:]+): (.*)$/, (n, rest) => `دفعة مورد #${n}: ${rest}`],
];

export function ledgerNote(note: string): string {
  for (const [pattern, words] of LEDGER_NOTES) {
    const match = pattern.exec(note);
    if (match) return words(...match.slice(1));
  }
  return note;
}
