// The backend's refusals that a person must act on, in the page's Arabic. The commands keep their
// own texts (other programs and the tests read them); the page looks a refusal up by its error
// code and, where one code has several causes, by the fixed head of the text, and carries the
// numbers and names the text holds into its own sentence. A refusal the table does not know is
// shown as the backend wrote it.
import { moneyText } from "./format";
import { formatBaseQuantity } from "./units";

type Words = (...parts: string[]) => string;

interface Refusal {
  codes: readonly string[];
  text: RegExp;
  words: Words;
}

// A Latin run inside an Arabic sentence, isolated so its slashes, colons and brackets stay where
// they were written.
export const latin = (text: string) => `\u2066${text}\u2069`;

const SALES = ["CHECKOUT_ERROR", "CREATE_ORDER_ERROR"];
const TABLES = ["CREATE_TABLE_ERROR", "UPDATE_TABLE_ERROR"];
const MATERIALS = ["CREATE_RAW_MATERIAL_ERROR", "UPDATE_RAW_MATERIAL_ERROR"];
const PRINTERS = ["CREATE_PRINTER_ERROR", "UPDATE_PRINTER_ERROR"];
const SUPPLIERS = ["CREATE_SUPPLIER_ERROR", "UPDATE_SUPPLIER_ERROR"];
const USERS = ["CREATE_USER_ERROR", "UPDATE_USER_ERROR"];
const CONNECTOR = [
  "CONNECTOR_PAIR_FAILED",
  "CONNECTOR_RECONNECT_FAILED",
  "CONNECTOR_FLUSH_ERROR",
  "CONNECTOR_CATALOG_SYNC_ERROR",
  "CONNECTOR_TABLES_SYNC_ERROR",
  "CONNECTOR_UNPAIR_ERROR",
];
const PAIRING = ["CONNECTOR_PAIR_FAILED"];

const NO_CONNECTION = "مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني.";
const milli = (text: string) => formatBaseQuantity(Number(text));

// Any command that takes cash out of the drawer (a cash-out, a return, a cancel, a drop, an
// expense) refuses a shortfall with this one text.
const ANY_CODE = "*";

const REFUSALS: readonly Refusal[] = [
  {
    codes: [ANY_CODE],
    text: /^Insufficient cash in drawer: available (-?\d+) cents, requested (\d+) cents$/,
    words: (available, requested) =>
      `الدرج فيه ${moneyText(Number(available))} بس، والمطلوب ${moneyText(Number(requested))}.`,
  },
  {
    // A total over stored rows that one row keeps from being formed; the row is named for the
    // owner to correct.
    codes: [ANY_CODE],
    text: /^Arithmetic calculation overflow: [^;]*; correct (\w+) row (\d+) \([^]*\)$/,
    words: (table, id) =>
      `الحساب وقف عند رقم متسجل أكبر من المعقول في ${latin(`${table} #${id}`)}. صحّح السطر ده وجرّب تاني.`,
  },
  { codes: ["LOGIN_FAILED"], text: /^Invalid username, PIN, or password$/, words: () => "اسم المستخدم أو رمز الدخول غير صحيح." },
  { codes: ["CHANGE_PIN_ERROR"], text: /^Invalid PIN format: Incorrect old PIN$/, words: () => "الرمز الحالي غلط." },
  {
    codes: [...SALES, "STOCK_ADJUST_ERROR"],
    text: /^Insufficient stock: available (-?\d+), requested (\d+)$/,
    words: (available, requested) => `المخزون مش كفاية: متاح ${available} والمطلوب ${requested}`,
  },
  {
    codes: SALES,
    text: /^Insufficient raw material stock for '(.*)' \(ID \d+\): available (-?\d+) milli-units, requested (\d+) milli-units$/,
    words: (name, available, requested) => `مخزون «${name}» مش كفاية: متاح ${milli(available)} والمطلوب ${milli(requested)}`,
  },
  {
    codes: SALES,
    text: /^No active shift found for cashier\. Active shift required to process checkout\.$/,
    words: () => "افتح وردية الأول عشان تسجل البيع.",
  },
  {
    codes: ["CHECKOUT_ERROR"],
    text: /^Discount exceeds allowed limit: allowed (\d+) cents, requested (\d+) cents$/,
    words: (allowed, requested) =>
      `الخصم أكبر من المسموح لك: المسموح ${moneyText(Number(allowed))} والمطلوب ${moneyText(Number(requested))}`,
  },
  { codes: SALES, text: /^Product (.+) is inactive and cannot be sold$/, words: (p) => `الصنف ${p} موقوف ومينفعش يتباع.` },
  { codes: TABLES, text: /^Table number cannot be empty$/, words: () => "اكتب رقم الطاولة." },
  { codes: TABLES, text: /^Table number '(.*)' already exists$/, words: (n) => `فيه طاولة رقم «${n}» بالفعل.` },
  {
    codes: MATERIALS,
    text: /^Invalid inventory adjustment: SKU and Name are required$/,
    words: () => "اكتب كود الخامة واسمها.",
  },
  { codes: MATERIALS, text: /^Raw material with SKU '(.*)' already exists$/, words: (sku) => `فيه خامة بالكود «${sku}» بالفعل.` },
  { codes: PRINTERS, text: /^Printer name cannot be empty$/, words: () => "اكتب اسم الطابعة." },
  { codes: PRINTERS, text: /^Printer endpoint cannot be empty$/, words: () => "اكتب عنوان الطابعة أو اختار طابعة النظام." },
  { codes: PRINTERS, text: /^Printer with name '(.*)' already exists$/, words: (n) => `فيه طابعة باسم «${n}» بالفعل.` },
  {
    codes: ["CREATE_EXPENSE_CATEGORY_ERROR"],
    text: /^Expense category '(.*)' already exists$/,
    words: (n) => `بند المصروفات «${n}» موجود بالفعل.`,
  },
  {
    codes: ["RECEIVE_PURCHASE_INVOICE_ERROR"],
    text: /^Purchase invoice (\d+) has already been received$/,
    words: (id) => `فاتورة المشتريات رقم ${id} اتاستلمت في المخزون قبل كده.`,
  },
  { codes: SUPPLIERS, text: /^Supplier with name '(.*)' already exists$/, words: (n) => `فيه مورد باسم «${n}» بالفعل.` },
  { codes: USERS, text: /^Username '(.*)' already exists$/, words: (n) => `اسم المستخدم «${n}» مستخدم بالفعل.` },
  {
    codes: CONNECTOR,
    text: /^Connector network error: (HTTP \d+: [^]*)$/,
    words: (answer) => `المنصة مش بترد زي ما المفروض دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin(answer)}`,
  },
  {
    codes: CONNECTOR,
    text: /^Connector network error: ([^]*)$/,
    words: (detail) => `${NO_CONNECTION} التفاصيل: ${latin(detail)}`,
  },
  {
    codes: CONNECTOR,
    text: /^Connector forbidden: DEVICE_FORBIDDEN$/,
    words: () => "المنصة رفضت الجهاز ده. اطلب كود ربط جديد من لوحة TALVIK Admin واربط تاني.",
  },
  { codes: CONNECTOR, text: /^Connector forbidden: ([^]*)$/, words: (why) => `المنصة رفضت الطلب: ${latin(why)}` },
  { codes: PAIRING, text: /^Connector pairing failed: Pairing code cannot be empty$/, words: () => "اكتب كود الربط." },
  {
    codes: PAIRING,
    text: /^Connector pairing failed: (HTTP \d+: [^]*)$/,
    words: (answer) => `المنصة ما قبلتش الربط دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin(answer)}`,
  },
  {
    codes: PAIRING,
    text: /^رابط المنصة لازم يبدأ بـ https:\/\/ \(Platform URL must start with https:\/\/\)$/,
    words: () => `رابط المنصة لازم يبدأ بـ ${latin("https://")}`,
  },
];

const BY_CODE = new Map<string, Refusal[]>();
for (const refusal of REFUSALS)
  for (const code of refusal.codes) BY_CODE.set(code, [...(BY_CODE.get(code) ?? []), refusal]);

export function refusalInWords(code: string | null | undefined, text: string): string {
  for (const refusal of [...((code && BY_CODE.get(code)) || []), ...(BY_CODE.get(ANY_CODE) ?? [])]) {
    const match = refusal.text.exec(text);
    if (match) return refusal.words(...match.slice(1));
  }
  return text;
}
