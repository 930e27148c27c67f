import { afterEach, describe, expect, inject, it } from "vitest";
import {
  ALL_TECHNICAL,
  BACKEND_GONE,
  CARRIED_CODES,
  carriesSentence,
  findRefusal,
  KINDS,
  knowNames,
  knowUnits,
  latin,
  OWN,
  refusalInWords,
  SESSION_ENDED,
  SCREENS_FROM_PROGRAM_WINDOW,
  SESSION_ENDED_TEXTS,
  redBannerText,
  TECHNICAL,
  templatePattern,
  TEXTS,
  transportFailureInWords,
  type KindEntry,
} from "./refusals";

import type { BackendRefusals } from "../../../tools/refusal_texts.mjs";

declare module "vitest" {
  export interface ProvidedContext {
    backendRefusals: BackendRefusals;
  }
}

const ARABIC = /[\u0600-\u06FF]/;

// The kinds no person can act on: a fault of the program, of stored data or of a peer. Only
// these may be marked technical; a kind a person meets needs words.
const NO_PERSON_ACTS_ON = [
  "InvalidPrinterRole",
  "InvalidConnectionType",
  "InvalidPrintJobTransition",
  "SpoolerError",
  "InvalidUnitConversion",
  "ArithmeticOverflow",
  "DuplicatePaymentKey",
  "Database",
  "LedgerInvariantViolation",
  "IdempotencyConflict",
  "InboundPayloadTooLarge",
  "InvalidInboundPayload",
  "TenantMismatch",
  "StoreMismatch",
  "OutboxEventNotFound",
  "InvalidConnectorStateTransition",
  "CredentialStore",
];

// A sentence in Arabic, shown as it is written: more of its letters Arabic than Latin, or two
// Arabic words at least, so that an English text with an Arabic letter in it is not taken for one.
const inArabic = (text: string) => {
  const words = text.replace(/\{\}/g, "");
  const arabic = (words.match(/[\u0600-\u06FF]/g) ?? []).length;
  const latin = (words.match(/[A-Za-z]/g) ?? []).length;
  return (arabic > 0 && arabic >= latin) || (words.match(/[\u0600-\u06FF]{2,}/g) ?? []).length >= 2;
};

// What the catalogue leaves without words or a mark: a kind without its entry (or with another
// template than the backend's), a kind a person meets marked technical, a text declared for a
// person under a kind marked technical with all its texts or marked technical itself, and a
// text declared for a person, not in Arabic, that has no entry of its own. A kind that carries
// a value places any value inside its words.
function uncovered(list: Omit<BackendRefusals, "columns" | "codes">, kinds: Record<string, { template: string; words: KindEntry }>): string[] {
  const faults: string[] = [];
  for (const { kind, template } of list.kinds) {
    if (kinds[kind]?.template !== template) faults.push(`kind ${kind}: "${template}"`);
    const words = kinds[kind]?.words;
    if ((words === TECHNICAL || words === ALL_TECHNICAL) && !NO_PERSON_ACTS_ON.includes(kind))
      faults.push(`kind ${kind} is met by a person and marked technical`);
  }
  for (const { kind, text, technical, where } of list.texts) {
    if (technical) continue;
    const entry = kinds[kind];
    const found = findRefusal(text);
    if (entry?.words === ALL_TECHNICAL || (found?.from === "text" && found.entry === TECHNICAL)) {
      faults.push(`${kind} "${text}" (${where.join(", ")}) is declared for a person and marked technical`);
      continue;
    }
    if (inArabic(entry?.template === "{}" ? text : text.slice(entry?.template.indexOf("{}") ?? 0))) continue;
    if (found?.from !== "text") faults.push(`${kind} "${text}" (${where.join(", ")})`);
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
        // A text joined with `+` to what is known only at run time.
        "Invalid discount: Discount percentage must be between 0 and 100, received: {}",
      ]),
    );
  });

  it("gives every kind and every text a service raises words or a mark", () => {
    expect(uncovered(list, KINDS)).toEqual([]);
  });

  it("lists a bound's texts", () => {
    expect(list.texts).toContainEqual(expect.objectContaining({ text: "Database error: Store name must be between 1 and 100 characters" }));
  });

  it("refuses a kind a person meets marked technical", () => {
    const marked = { ...KINDS, TableHasActiveOrders: { ...KINDS.TableHasActiveOrders!, words: TECHNICAL as KindEntry } };
    expect(uncovered(list, marked)).toEqual(["kind TableHasActiveOrders is met by a person and marked technical"]);
  });

  it("reads every code a refusal carries as its word", () => {
    const faults: string[] = [];
    const valuesOf = (kind: string | undefined, columns: string[], part: number) => {
      for (const c of columns) if (!list.columns[c]) faults.push(`no column ${c}`);
      const written = list.codes.filter((c) => c.kind === kind && c.part === part).map((c) => c.value);
      return [...new Set([...columns.flatMap((c) => list.columns[c] ?? []), ...written])];
    };
    for (const [template, parts] of Object.entries(CARRIED_CODES)) {
      const kind = list.kinds.find((k) => k.template === template)?.kind;
      const values = parts.map((columns, part) => valuesOf(kind, columns, part));
      values.forEach((each, part) => {
        for (const value of each) {
          const pieces = template.split("{}");
          const text = pieces.reduce((out, piece, i) => out + (i - 1 === part ? value : values[i - 1]![0]) + piece);
          const words = refusalInWords(null, text);
          if (new RegExp(`(?:^|[^A-Z_])${value}(?:[^A-Z_]|$)`).test(words)) faults.push(`${value} in "${words}"`);
        }
      });
    }
    // Every code a service writes into a refusal a person meets is one of those.
    const carried = new Set(Object.keys(CARRIED_CODES));
    for (const { kind, value, where } of list.codes) {
      if (!NO_PERSON_ACTS_ON.includes(kind) && !carried.has(KINDS[kind]?.template ?? "")) faults.push(`${kind} carries ${value} (${where})`);
    }
    expect(faults).toEqual([]);
  });

  it.each(list.kinds.map((k) => [k.kind]))("misses %s once its entry is removed", (kind) => {
    const { [kind]: _removed, ...rest } = KINDS;
    expect(uncovered(list, rest)).toContainEqual(expect.stringContaining(`kind ${kind}:`));
  });

  it.each([
    ["an English text", "Database", "Database error: Tip jar is empty", ['Database "Database error: Tip jar is empty" (tips::kEmpty)']],
    ["an English text with an Arabic letter", "Validation", "Tip jar ج is empty", ['Validation "Tip jar ج is empty" (tips::kEmpty)']],
    ["an Arabic text", "Validation", "علبة البقشيش فاضية.", []],
    [
      "a person's text under a kind marked technical",
      "ArithmeticOverflow",
      "Arithmetic calculation overflow: Tip jar is empty",
      ['ArithmeticOverflow "Arithmetic calculation overflow: Tip jar is empty" (tips::kEmpty) is declared for a person and marked technical'],
    ],
  ])("finds %s declared for a person that no entry knows", (_what, kind, text, faults) => {
    const added = { kind, text, technical: false, where: ["tips::kEmpty"] };
    expect(uncovered({ ...list, texts: [...list.texts, added] }, KINDS)).toEqual(faults);
  });

  it("lets a technical text be shown as written", () => {
    const added = { kind: "Database", text: "Database error: Tip jar is empty", technical: true, where: ["tips::kEmpty"] };
    expect(uncovered({ ...list, texts: [...list.texts, added] }, KINDS)).toEqual([]);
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
  afterEach(() => {
    knowNames(() => undefined);
    knowUnits(() => undefined);
  });

  it("tells a raw material's shortage in its own unit where the page knows it, else in base units", () => {
    knowUnits((id) => (id === 1 ? "ML" : undefined));
    const short = (id: number) =>
      `Insufficient raw material stock for 'لبن' (ID ${id}): available 600000 milli-units, requested 3000000 milli-units`;
    expect(refusalInWords(null, short(1))).toBe("مخزون «لبن» مش كفاية: متاح 0.6 لتر والمطلوب 3 لتر");
    expect(refusalInWords(null, short(9))).toBe("مخزون «لبن» مش كفاية: متاح 600 والمطلوب 3,000");
  });

  it.each([
    ["the wrong PIN", "Invalid username, PIN, or password", "اسم المستخدم أو رمز الدخول غير صحيح."],
    ["the lockout, already Arabic", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة."],
    ["a wrong current PIN", "Invalid PIN format: Incorrect old PIN", "الرمز الحالي غلط."],
    ["a kind carrying Arabic, without its English head", "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.", "الـ PIN لازم يكون من 4 لـ 8 أرقام."],
    ["a sale short of stock", "Insufficient stock: available 1, requested 3", "المخزون مش كفاية: متاح 1 والمطلوب 3"],
    ["a stock adjustment below zero", "Insufficient stock: available -2, requested 5", `المخزون مش كفاية: متاح ${latin("-2")} والمطلوب 5`],
    [
      "a bound's range with its minus in front",
      "التعديل يجب أن يكون بين -1,000,000,000 و 1,000,000,000.",
      `التعديل يجب أن يكون بين ${latin("-1,000,000,000")} و 1,000,000,000.`,
    ],
    [
      "a negative amount, isolated once",
      "Insufficient cash in drawer: available -500 cents, requested 100 cents",
      `الدرج فيه ${latin("-5.00")} ج.م بس، والمطلوب 1.00 ج.م.`,
    ],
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
    ["a cancelled order marked paid", "Invalid order status transition from 'CANCELLED' to 'PAID'", "الطلب حالته «ملغي» ومينفعش يتحول لـ «مدفوع»."],
    [
      "a received invoice edited",
      "Invalid purchase invoice state transition: from 'RECEIVED' to 'DRAFT_UPDATE'",
      "الفاتورة حالتها «مستلمة» ومينفعش تتعدل: التعديل للمسودة بس.",
    ],
    [
      "a payment moved to where it is",
      "Invalid payment status transition from 'PAID' to 'PAID'",
      "حالة دفع الطلب «مدفوع» ومينفعش تتحول لـ «مدفوع».",
    ],
    ["an empty raw material", "Invalid inventory adjustment: SKU and Name are required", "اكتب كود الخامة واسمها."],
    ["an invoice received twice", "Purchase invoice 2 has already been received", "فاتورة المشتريات رقم 2 اتاستلمت في المخزون قبل كده."],
    [
      "a damaged drawer row at the till, its technical words kept for the repair",
      "Stored row cannot be totalled: PAY_IN movements total of shift 1; correct cash_drawer_movements row 5 (amount_cents)",
      "ملف البيانات فيه سجل تالف مينفعش يدخل في الحساب، فالعملية دي واقفة هي وكل عملية بتحسب السجل ده لحد ما يتصلح. بلّغ المالك، والمالك يطلب من الدعم الفني يصلّح الملف، وده اللي هيحتاجوه: " +
        latin("PAY_IN movements total of shift 1; correct cash_drawer_movements row 5 (amount_cents)"),
    ],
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

  // Every kind that carries one value (an id, a name, a code), the value written in Arabic: the
  // kind's sentence holds it, never the value alone.
  const ONE_VALUE: [string, string, string][] = [
    ["ProductNotFound", "٣", "الصنف رقم ٣ مش موجود. حدّث الشاشة وجرب تاني."],
    ["ShiftAlreadyOpen", "٣", "عندك وردية مفتوحة بالفعل (رقم ٣). كمّل عليها أو اقفلها الأول."],
    ["ProductInactive", "٣", "الصنف رقم ٣ موقوف ومينفعش يتباع."],
    ["CategoryInactive", "٣", "القسم رقم ٣ موقوف."],
    ["StocktakeSessionNotFound", "٣", "جلسة الجرد رقم ٣ مش موجودة."],
    ["StocktakeSessionFinalized", "٣", "جلسة الجرد رقم ٣ اتقفلت خلاص ومينفعش تتعدل."],
    ["OrderNotFound", "٣", "الطلب رقم ٣ مش موجود."],
    ["OrderNumberNotFound", "١٠٣٤", "مفيش طلب بالرقم «\u2066١٠٣٤\u2069». اكتب رقم الطلب المطبوع على الإيصال، زي \u2066ORD-1034\u2069."],
    ["TableNotFound", "٣", "الطاولة رقم ٣ مش موجودة."],
    ["TableQrTokenNotFound", "تراس-1", "كود الطاولة ده مش معروف عندنا. اطلب من حد من فريق المحل يساعدك."],
    ["DuplicateTableNumber", "تراس 1", "فيه طاولة رقم «تراس 1» بالفعل."],
    ["TableInactive", "تراس 1", "الطاولة «تراس 1» مش متاحة للطلب دلوقتي. اطلب من حد من فريق المحل يساعدك."],
    ["TableHasActiveOrders", "تراس 1", "مينفعش توقف الطاولة «تراس 1»: عليها طلبات لسه مفتوحة. خلّصها الأول."],
    ["PrinterNotFound", "٣", "الطابعة رقم ٣ مش موجودة."],
    ["DuplicatePrinterName", "طابعة البار", "فيه طابعة باسم «طابعة البار» بالفعل."],
    ["PrinterDisabled", "طابعة البار", "الطابعة «طابعة البار» موقوفة. فعّلها من شاشة الطابعات."],
    ["NoEnabledPrinterForRole", "المطبخ", "مفيش طابعة شغالة لـ«المطبخ». ضيف طابعة أو فعّلها من شاشة الطابعات."],
    ["PrintJobNotFound", "٣", "أمر الطباعة رقم ٣ مش موجود."],
    ["MaxPrintAttemptsReached", "٣", "أمر الطباعة رقم ٣ خلّص محاولاته. اتأكد من الطابعة واطبع تاني."],
    ["PrinterUnavailable", "طابعة البار", "الطابعة «طابعة البار» مش متاحة دلوقتي. اتأكد إنها شغالة ومتوصلة."],
    ["RawMaterialNotFound", "٣", "الخامة رقم ٣ مش موجودة."],
    ["DuplicateRawMaterialSku", "لبن-كامل", "فيه خامة بالكود «لبن-كامل» بالفعل."],
    ["RawMaterialInactive", "٣", "الخامة رقم ٣ موقوفة. فعّلها الأول."],
    ["RecipeNotFound", "٣", "الوصفة رقم ٣ مش موجودة."],
    ["RecipeInactive", "٣", "الوصفة رقم ٣ موقوفة ومينفعش البيع بيها."],
    ["RawMaterialInUse", "٣", "مينفعش تمسح أو توقف الخامة رقم ٣: داخلة في وصفات شغالة. شيلها من الوصفات الأول."],
    ["DuplicateSupplierName", "ألبان المراعي", "فيه مورد باسم «ألبان المراعي» بالفعل."],
    ["SupplierNotFound", "٣", "المورد رقم ٣ مش موجود."],
    ["SupplierInactive", "٣", "المورد رقم ٣ موقوف. فعّله الأول."],
    ["DuplicateSupplierInvoiceRef", "فاتورة ٤٥", "رقم فاتورة المورد «فاتورة ٤٥» متسجل قبل كده لنفس المورد."],
    ["PurchaseInvoiceNotFound", "٣", "فاتورة المشتريات رقم ٣ مش موجودة."],
    ["PurchaseInvoiceAlreadyReceived", "٣", "فاتورة المشتريات رقم ٣ اتاستلمت في المخزون قبل كده."],
    ["DuplicateInvoiceRawMaterial", "٣", "الخامة رقم ٣ متكررة في الفاتورة. اجمع الكمية في سطر واحد."],
    ["ExpenseNotFound", "٣", "المصروف رقم ٣ مش موجود."],
    ["ExpenseAlreadyCancelled", "٣", "المصروف رقم ٣ اتلغى قبل كده."],
    ["ExpenseCategoryNotFound", "٣", "بند المصروفات رقم ٣ مش موجود."],
    ["ExpenseCategoryInactive", "٣", "بند المصروفات رقم ٣ موقوف."],
    ["DuplicateExpenseCategory", "كهرباء", "بند المصروفات «كهرباء» موجود بالفعل."],
    ["DuplicateUsername", "مريم", "اسم المستخدم «مريم» مستخدم بالفعل."],
    ["ProductNotAvailableOnline", "٣", "الصنف رقم ٣ مش متاح للطلب أونلاين."],
    ["CategoryNotAvailableOnline", "٣", "القسم رقم ٣ مش متاح للطلب أونلاين."],
    ["DuplicateModifierOption", "٣", "نفس الإضافة اتختارت مرتين."],
    ["OnlinePaymentMethodNotSupported", "محفظة", "طريقة الدفع «محفظة» مش متاحة للطلب أونلاين."],
  ];
  it.each(ONE_VALUE)("%s with «%s» reads its sentence", (kind, value, words) => {
    expect(refusalInWords(null, KINDS[kind]!.template.replace("{}", value))).toBe(words);
  });

  it("holds every one-value kind in that table", () => {
    const oneValue = Object.entries(KINDS)
      .filter(([, k]) => k.template.split("{}").length === 2 && !carriesSentence(k.template) && typeof k.words === "function")
      .map(([kind]) => kind);
    expect(ONE_VALUE.map(([kind]) => kind)).toEqual(oneValue);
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
    ["Display windows need the desktop window", SCREENS_FROM_PROGRAM_WINDOW],
  ])("says the program is not answering for %s, and a refused call in the page's words", (text, words) => {
    expect(transportFailureInWords(text)).toBe(words);
  });
});

describe("the red banner once the session ended", () => {
  it("drops what only says the session ended, alone or as a screen's reason, and keeps the rest", () => {
    const sale = `البيع ما اتسجلش ومفيش وصل اتطبع. متعملش الطلب وماتاخدش فلوسه غير لما يتسجل. السبب: ${SESSION_ENDED}`;
    const switchedOff = refusalInWords("AUTH_ERROR", "User account is deactivated");
    const cases: [string | null, boolean, string | null][] = [
      [SESSION_ENDED, true, null],
      [sale, true, null],
      [switchedOff, true, null],
      [`فشل إغلاق الوردية: ${switchedOff}`, true, null],
      ["يرجى اختيار صنف واحد على الأقل للطلب", true, "يرجى اختيار صنف واحد على الأقل للطلب"],
      [sale, false, sale],
      [null, true, null],
    ];
    for (const [error, ended, shown] of cases) expect(redBannerText(error, ended), String(error)).toBe(shown);
  });
});
