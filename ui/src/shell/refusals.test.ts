import { describe, expect, it } from "vitest";
import { latin, refusalInWords } from "./refusals";

describe("a refusal in the page's words", () => {
  it.each([
    ["the wrong PIN", "LOGIN_FAILED", "Invalid username, PIN, or password", "اسم المستخدم أو رمز الدخول غير صحيح."],
    ["the lockout, already Arabic", "LOGIN_FAILED", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة."],
    ["a wrong current PIN", "CHANGE_PIN_ERROR", "Invalid PIN format: Incorrect old PIN", "الرمز الحالي غلط."],
    ["a sale short of stock", "CHECKOUT_ERROR", "Insufficient stock: available 1, requested 3", "المخزون مش كفاية: متاح 1 والمطلوب 3"],
    ["an order short of stock", "CREATE_ORDER_ERROR", "Insufficient stock: available 0, requested 12", "المخزون مش كفاية: متاح 0 والمطلوب 12"],
    ["a stock adjustment below zero", "STOCK_ADJUST_ERROR", "Insufficient stock: available -2, requested 5", "المخزون مش كفاية: متاح -2 والمطلوب 5"],
    [
      "a sale short of a raw material",
      "CHECKOUT_ERROR",
      "Insufficient raw material stock for 'لبن كامل' (ID 4): available 1500 milli-units, requested 250000 milli-units",
      "مخزون «لبن كامل» مش كفاية: متاح 1.5 والمطلوب 250",
    ],
    [
      "a sale without a shift",
      "CHECKOUT_ERROR",
      "No active shift found for cashier. Active shift required to process checkout.",
      "افتح وردية الأول عشان تسجل البيع.",
    ],
    [
      "a discount above the cashier's cap",
      "CHECKOUT_ERROR",
      "Discount exceeds allowed limit: allowed 600 cents, requested 2000 cents",
      "الخصم أكبر من المسموح لك: المسموح 6.00 ج.م والمطلوب 20.00 ج.م",
    ],
    [
      "a cash-out beyond the drawer",
      "BALANCE_CASH_OUT_ERROR",
      "Insufficient cash in drawer: available 5000 cents, requested 5001 cents",
      "الدرج فيه 50.00 ج.م بس، والمطلوب 50.01 ج.م.",
    ],
    [
      "a report that a stored row keeps from being totalled",
      "HR_ERROR",
      "Arithmetic calculation overflow: Profit report total exceeds i64 bounds; correct inventory_movements row 7 (-quantity_delta * unit_cost_cents)",
      `الحساب وقف عند رقم متسجل أكبر من المعقول في ${latin("inventory_movements #7")}. صحّح السطر ده وجرّب تاني.`,
    ],
    ["a sale of a stopped product", "CHECKOUT_ERROR", "Product 7 is inactive and cannot be sold", "الصنف 7 موقوف ومينفعش يتباع."],
    ["a table without a number", "CREATE_TABLE_ERROR", "Table number cannot be empty", "اكتب رقم الطاولة."],
    ["a table number taken", "CREATE_TABLE_ERROR", "Table number '1' already exists", "فيه طاولة رقم «1» بالفعل."],
    ["a table renamed to a number taken", "UPDATE_TABLE_ERROR", "Table number 'VIP 2' already exists", "فيه طاولة رقم «VIP 2» بالفعل."],
    ["an empty raw material", "CREATE_RAW_MATERIAL_ERROR", "Invalid inventory adjustment: SKU and Name are required", "اكتب كود الخامة واسمها."],
    ["a raw-material code taken", "UPDATE_RAW_MATERIAL_ERROR", "Raw material with SKU 'RM-1' already exists", "فيه خامة بالكود «RM-1» بالفعل."],
    ["a printer without a name", "CREATE_PRINTER_ERROR", "Printer name cannot be empty", "اكتب اسم الطابعة."],
    ["a printer without an address", "UPDATE_PRINTER_ERROR", "Printer endpoint cannot be empty", "اكتب عنوان الطابعة أو اختار طابعة النظام."],
    ["a printer name taken", "CREATE_PRINTER_ERROR", "Printer with name 'الكاشير' already exists", "فيه طابعة باسم «الكاشير» بالفعل."],
    ["an expense category taken", "CREATE_EXPENSE_CATEGORY_ERROR", "Expense category 'كهرباء' already exists", "بند المصروفات «كهرباء» موجود بالفعل."],
    [
      "an invoice received twice",
      "RECEIVE_PURCHASE_INVOICE_ERROR",
      "Purchase invoice 2 has already been received",
      "فاتورة المشتريات رقم 2 اتاستلمت في المخزون قبل كده.",
    ],
    ["a supplier name taken", "CREATE_SUPPLIER_ERROR", "Supplier with name 'مورد البن' already exists", "فيه مورد باسم «مورد البن» بالفعل."],
    ["a user name taken", "CREATE_USER_ERROR", "Username 'mona' already exists", "اسم المستخدم «mona» مستخدم بالفعل."],
    [
      "the platform out of reach",
      "CONNECTOR_PAIR_FAILED",
      "Connector network error: Couldn't connect to server",
      `مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني. التفاصيل: ${latin("Couldn't connect to server")}`,
    ],
    [
      "an upload the platform answers with an error",
      "CONNECTOR_TABLES_SYNC_ERROR",
      'Connector network error: HTTP 500: {"error":"down"}',
      `المنصة مش بترد زي ما المفروض دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin('HTTP 500: {"error":"down"}')}`,
    ],
    [
      "an upload out of reach",
      "CONNECTOR_CATALOG_SYNC_ERROR",
      "Connector network error: Timeout was reached",
      `مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني. التفاصيل: ${latin("Timeout was reached")}`,
    ],
    [
      "a device the platform refuses",
      "CONNECTOR_PAIR_FAILED",
      "Connector forbidden: DEVICE_FORBIDDEN",
      "المنصة رفضت الجهاز ده. اطلب كود ربط جديد من لوحة TALVIK Admin واربط تاني.",
    ],
    ["another refusal of the platform", "CONNECTOR_FLUSH_ERROR", "Connector forbidden: STORE_SUSPENDED", `المنصة رفضت الطلب: ${latin("STORE_SUSPENDED")}`],
    [
      "the platform busy",
      "CONNECTOR_PAIR_FAILED",
      "Connector pairing failed: HTTP 500: busy",
      `المنصة ما قبلتش الربط دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin("HTTP 500: busy")}`,
    ],
    ["an empty pairing code", "CONNECTOR_PAIR_FAILED", "Connector pairing failed: Pairing code cannot be empty", "اكتب كود الربط."],
    [
      "a plain-HTTP platform address",
      "CONNECTOR_PAIR_FAILED",
      "رابط المنصة لازم يبدأ بـ https:// (Platform URL must start with https://)",
      `رابط المنصة لازم يبدأ بـ ${latin("https://")}`,
    ],
  ])("%s", (_what, code, text, words) => {
    expect(refusalInWords(code, text)).toBe(words);
  });

  it.each([
    ["an unknown code", "SOMETHING_NEW_ERROR", "Insufficient stock: available 1, requested 3"],
    ["a known code with another cause", "CHECKOUT_ERROR", "Database error: disk I/O error"],
    ["a head that only begins the same", "CREATE_TABLE_ERROR", "Table number cannot be empty or blank"],
    ["no code at all", undefined, "Invalid username, PIN, or password"],
    ["a refusal under another command's code", "PROCESS_RETURN_ERROR", "Printer name cannot be empty"],
  ])("passes %s through as the backend wrote it", (_what, code, text) => {
    expect(refusalInWords(code, text)).toBe(text);
  });
});
