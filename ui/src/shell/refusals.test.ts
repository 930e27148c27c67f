import { afterEach, describe, expect, inject, it } from "vitest";
import {
  ALL_TECHNICAL,
  BACKEND_GONE,
  findRefusal,
  KINDS,
  knowNames,
  latin,
  OWN,
  refusalInWords,
  SESSION_ENDED,
  SESSION_ENDED_TEXTS,
  TECHNICAL,
  templatePattern,
  TEXTS,
  transportFailureInWords,
  type KindEntry,
} from "./refusals";

interface BackendRefusals {
  kinds: { kind: string; template: string }[];
  texts: { kind: string; text: string; where: string[] }[];
}

declare module "vitest" {
  export interface ProvidedContext {
    backendRefusals: BackendRefusals;
  }
}

const ARABIC = /[\u0600-\u06FF]/;

// What the catalogue leaves without words or a mark: a kind without its entry (or with another
// template than the backend's), and a text a service raises that neither has an entry of its
// own nor belongs to a kind marked technical with all its texts.
function uncovered(list: BackendRefusals, kinds: Record<string, { template: string; words: KindEntry }>): string[] {
  const faults: string[] = [];
  for (const { kind, template } of list.kinds) {
    if (kinds[kind]?.template !== template) faults.push(`kind ${kind}: "${template}"`);
  }
  for (const { kind, text, where } of list.texts) {
    if (ARABIC.test(text) || kinds[kind]?.words === ALL_TECHNICAL) continue;
    if (findRefusal(text)?.from !== "text") faults.push(`${kind} "${text}" (${where.join(", ")})`);
  }
  return faults;
}

describe("the refusal catalogue against the backend's own list", () => {
  const list = inject("backendRefusals");

  it("is read from the backend's code", () => {
    expect(list.kinds.map((k) => k.kind)).toContain("InsufficientRawMaterialStock");
    expect(list.texts.map((t) => t.text)).toEqual(
      expect.arrayContaining([
        "Database error: Category name cannot be empty",
        "Database error: UNIQUE constraint failed: categories.name",
        "Database error: FOREIGN KEY constraint failed",
      ]),
    );
  });

  it("gives every kind and every text a service raises words or a mark", () => {
    expect(uncovered(list, KINDS)).toEqual([]);
  });

  it.each(list.kinds.map((k) => [k.kind]))("misses %s once its entry is removed", (kind) => {
    const { [kind]: _removed, ...rest } = KINDS;
    expect(uncovered(list, rest)).toContainEqual(expect.stringContaining(`kind ${kind}:`));
  });

  it("finds a new English text no entry knows", () => {
    const added = { kind: "Database", text: "Database error: Tip jar is empty", where: ["new.cpp:1"] };
    expect(uncovered({ ...list, texts: [...list.texts, added] }, KINDS)).toEqual([
      'Database "Database error: Tip jar is empty" (new.cpp:1)',
    ]);
  });

  it("keeps no entry for a text the backend no longer raises", () => {
    const raised = new Set(list.texts.map((t) => t.text));
    const kindPatterns = Object.values(KINDS)
      .filter((k) => k.template !== "{}")
      .map((k) => templatePattern(k.template));
    const stale = Object.keys(TEXTS).filter(
      (text) => !raised.has(text) && !ARABIC.test(text) && !kindPatterns.some((p) => p.test(text)),
    );
    expect(stale).toEqual([]);
  });

  it("marks a kind as its own sentence only where the kind carries that sentence alone", () => {
    const own = Object.entries(KINDS).filter(([, k]) => k.words === OWN);
    expect(own.map(([kind, k]) => [kind, k.template])).toEqual([
      ["Validation", "{}"],
      ["ImportRejected", "{}"],
    ]);
  });

  it("writes every entry's words in Arabic", () => {
    const entries = [
      ...Object.values(KINDS).map((k) => [k.template, k.words] as const),
      ...Object.entries(TEXTS),
    ];
    const notArabic = entries.filter(([template, words]) => {
      if (typeof words !== "function") return false;
      const parts = template.split("{}").slice(1).map(() => "7");
      return !ARABIC.test(words(...parts));
    });
    expect(notArabic.map(([template]) => template)).toEqual([]);
    expect(entries.every(([, w]) => typeof w === "function" || [TECHNICAL, OWN, ALL_TECHNICAL].includes(w))).toBe(true);
  });
});

describe("a refusal in the page's words", () => {
  afterEach(() => knowNames(() => undefined));

  it.each([
    ["the wrong PIN", "Invalid username, PIN, or password", "اسم المستخدم أو رمز الدخول غير صحيح."],
    ["the lockout, already Arabic", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة."],
    ["a wrong current PIN", "Invalid PIN format: Incorrect old PIN", "الرمز الحالي غلط."],
    ["a kind carrying Arabic, without its English head", "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.", "الـ PIN لازم يكون من 4 لـ 8 أرقام."],
    ["a sale short of stock", "Insufficient stock: available 1, requested 3", "المخزون مش كفاية: متاح 1 والمطلوب 3"],
    ["a stock adjustment below zero", "Insufficient stock: available -2, requested 5", "المخزون مش كفاية: متاح -2 والمطلوب 5"],
    ["an order short of one of its products", "Insufficient stock for 'كرواسون' (ID 7): available 0, requested 1", "مخزون «كرواسون» مش كفاية: متاح 0 والمطلوب 1"],
    ["a receipt number that names no order", "Order number '1' was not found", "مفيش طلب بالرقم «\u20661\u2069». اكتب رقم الطلب المطبوع على الإيصال، زي \u2066ORD-1034\u2069."],
    [
      "short of a raw material, at a sale or an adjustment alike",
      "Insufficient raw material stock for 'لبن' (ID 1): available 1500 milli-units, requested 250000 milli-units",
      "مخزون «لبن» مش كفاية: متاح 1.5 والمطلوب 250",
    ],
    ["a sale without a shift", "No active shift found for cashier. Active shift required to process checkout.", "افتح وردية الأول عشان تسجل البيع."],
    ["a top-up or cash-out without a shift", "Active shift required for operation", "العملية دي محتاجة وردية مفتوحة. افتح وردية الأول."],
    [
      "a discount above the cashier's cap",
      "Discount exceeds allowed limit: allowed 600 cents, requested 2000 cents",
      "الخصم أكبر من المسموح لك: المسموح 6.00 ج.م والمطلوب 20.00 ج.م",
    ],
    ["a cash-out beyond the drawer", "Insufficient cash in drawer: available 5000 cents, requested 5001 cents", "الدرج فيه 50.00 ج.م بس، والمطلوب 50.01 ج.م."],
    [
      "an invoice paid beyond its balance",
      "Invoice payment exceeds remaining balance: remaining 150000 cents, attempted 150001 cents",
      "المبلغ أكبر من الباقي على الفاتورة: الباقي 1,500.00 ج.م والمطلوب 1,500.01 ج.م.",
    ],
    ["a second open shift", "Cashier already has an active open shift (ID 1)", "عندك وردية مفتوحة بالفعل (رقم 1). كمّل عليها أو اقفلها الأول."],
    ["a shift closed twice", "Database error: Shift is already closed", "الوردية دي اتقفلت خلاص."],
    ["a duplicate category", "Database error: UNIQUE constraint failed: categories.name", "فيه قسم بالاسم ده بالفعل."],
    ["an empty category name", "Database error: Category name cannot be empty", "اكتب اسم القسم."],
    ["an empty full name", "Database error: Full name cannot be empty", "اكتب الاسم بالكامل."],
    [
      "a table with open orders switched off",
      "Cannot deactivate table '5': active orders exist for this table",
      "مينفعش توقف الطاولة «5»: عليها طلبات لسه مفتوحة. خلّصها الأول.",
    ],
    ["a table number taken", "Table number 'VIP 2' already exists", "فيه طاولة رقم «VIP 2» بالفعل."],
    ["a table without a number", "Table number cannot be empty", "اكتب رقم الطاولة."],
    ["an unknown table code", "Table with QR token 'nope' was not found", "كود الطاولة ده مش معروف عندنا. اطلب من حد من فريق المحل يساعدك."],
    ["a table switched off", "Table '4' is inactive", "الطاولة «4» مش متاحة للطلب دلوقتي. اطلب من حد من فريق المحل يساعدك."],
    [
      "no receipt printer",
      "No enabled printer configured for role 'RECEIPT'",
      "مفيش طابعة شغالة لـ«إيصال العميل». ضيف طابعة أو فعّلها من شاشة الطابعات.",
    ],
    [
      "a supplier's invoice entered twice",
      "Supplier invoice reference 'INV-1' already exists for this supplier",
      "رقم فاتورة المورد «INV-1» متسجل قبل كده لنفس المورد.",
    ],
    [
      "a short user name",
      "Invalid username: Username must be at least 3 characters and contain only alphanumeric characters or underscores",
      `اسم المستخدم لازم يكون 3 حروف على الأقل، من الحروف الإنجليزي والأرقام و${latin("_")} بس.`,
    ],
    [
      "a payment moved to where it is",
      "Invalid payment status transition from 'PAID' to 'PAID'",
      "حالة دفع الطلب «مدفوع» ومينفعش تتحول لـ «مدفوع».",
    ],
    ["an empty raw material", "Invalid inventory adjustment: SKU and Name are required", "اكتب كود الخامة واسمها."],
    ["an invoice received twice", "Purchase invoice 2 has already been received", "فاتورة المشتريات رقم 2 اتاستلمت في المخزون قبل كده."],
    ["a session signed out elsewhere", "Session is invalid or has been revoked", SESSION_ENDED],
    ["a session past its time", "Session is invalid or has expired", SESSION_ENDED],
    ["an account switched off", "User account is deactivated", "الحساب ده موقوف. كلّم المالك."],
    [
      "the platform out of reach",
      "Connector network error: Couldn't connect to server",
      `مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني. التفاصيل: ${latin("Couldn't connect to server")}`,
    ],
    [
      "the platform answering with an error",
      'Connector network error: HTTP 500: {"error":"down"}',
      `المنصة مش بترد زي ما المفروض دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin('HTTP 500: {"error":"down"}')}`,
    ],
    ["a device the platform refuses", "Connector forbidden: DEVICE_FORBIDDEN", "المنصة رفضت الجهاز ده. اطلب كود ربط جديد من لوحة TALVIK Admin واربط تاني."],
    ["another refusal of the platform", "Connector forbidden: STORE_SUSPENDED", `المنصة رفضت الطلب: ${latin("STORE_SUSPENDED")}`],
    [
      "the platform busy at pairing",
      "Connector pairing failed: HTTP 500: busy",
      `المنصة ما قبلتش الربط دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin("HTTP 500: busy")}`,
    ],
    ["an empty pairing code", "Connector pairing failed: Pairing code cannot be empty", "اكتب كود الربط."],
    [
      "a plain-HTTP platform address",
      "رابط المنصة لازم يبدأ بـ https:// (Platform URL must start with https://)",
      `رابط المنصة لازم يبدأ بـ ${latin("https://")}`,
    ],
  ])("%s", (_what, text, words) => {
    expect(refusalInWords("ANY_ERROR", text)).toBe(words);
  });

  it.each([
    [
      "a raw material in use",
      "Raw material {} cannot be deleted or deactivated: referenced by active recipes",
      "مينفعش تمسح أو توقف الخامة {}: داخلة في وصفات شغالة. شيلها من الوصفات الأول.",
    ],
    ["a stopped product", "Product {} is inactive and cannot be sold", "الصنف {} موقوف ومينفعش يتباع."],
  ])("names %s where the page knows it, else its number", (_what, text, words) => {
    knowNames((thing, id) => (id !== 1 ? undefined : thing === "rawMaterial" ? "لبن" : "قهوة تركي"));
    const known = text.includes("Raw") ? "«لبن»" : "«قهوة تركي»";
    expect(refusalInWords(null, text.replace("{}", "1"))).toBe(words.replace("{}", known));
    expect(refusalInWords(null, text.replace("{}", "9"))).toBe(words.replace("{}", "رقم 9"));
  });

  it.each([
    ["a technical fault", "Database error: disk I/O error"],
    ["a unique rule no person can break", "Database error: UNIQUE constraint failed: orders.client_request_id"],
    ["an overflow", "Arithmetic calculation overflow: Stock addition overflow"],
    ["a text the catalogue does not know", "Something new went wrong"],
    ["a text that only begins like a known one", "Table number cannot be empty or blank"],
  ])("passes %s through as the backend wrote it", (_what, text) => {
    expect(refusalInWords("ANY_ERROR", text)).toBe(text);
  });

  it("knows the three texts of a session the backend no longer accepts", () => {
    expect([...SESSION_ENDED_TEXTS].sort()).toEqual([
      "Session is invalid or has been revoked",
      "Session is invalid or has expired",
      "User account is deactivated",
    ]);
  });

  it.each([
    ["Failed to fetch", BACKEND_GONE],
    ["HTTP 502", BACKEND_GONE],
    ["HTTP 503", BACKEND_GONE],
    ["No connection to the TALVIK backend", BACKEND_GONE],
    ["HTTP 401", "HTTP 401"],
    ["Invalid args for command 'login': missing field `input`", "Invalid args for command 'login': missing field `input`"],
  ])("says the program is not answering for %s, and nothing else", (text, words) => {
    expect(transportFailureInWords(text)).toBe(words);
  });
});
