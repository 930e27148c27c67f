// The backend's refusals in the page's Arabic. The commands keep their own texts (other programs
// and the tests read them); the page looks a refusal up by its text: first the texts the
// services raise as they are written (a kind's template with its carried sentence), then the
// error kinds by their display templates. Each entry is Arabic words that carry the numbers and
// names of the text, or a mark: `TECHNICAL` for a fault no person can act on (shown as the
// backend wrote it), `OWN` for the kinds that carry the user's sentence itself. A test holds
// this catalogue against the backend's whole list of texts, read from its code at build time.
import { orderStateLabel, orderStepLabel, paymentMethodLabel, paymentStateLabel } from "./codeLabels";
import { moneyText } from "./format";
import { displayUnitName, formatBaseQuantity, milliToDisplay } from "./units";

export type Words = (...parts: string[]) => string;
export const TECHNICAL = "technical";
export const OWN = "own";
// A kind whose every text, its template's and those the services raise with it, is technical.
export const ALL_TECHNICAL = "all technical";
export type Entry = Words | typeof TECHNICAL | typeof OWN;
export type KindEntry = Entry | typeof ALL_TECHNICAL;

// A Latin run inside an Arabic sentence, isolated so its slashes, colons and brackets stay where
// they were written.
export const latin = (text: string) => `\u2066${text}\u2069`;

// --- what the page knows by id ----------------------------------------------------------------

export type NamedThing = "product" | "category" | "rawMaterial" | "supplier";
export type NameLookup = (thing: NamedThing, id: number) => string | undefined;
let names: NameLookup = () => undefined;

// The shell hands over what it has loaded, so that a refusal names a thing rather than its id.
export function knowNames(lookup: NameLookup) {
  names = lookup;
}

// A raw material's base unit ("ML") where the page has loaded the material.
export type UnitLookup = (rawMaterialId: number) => string | undefined;
let unitsOf: UnitLookup = () => undefined;

export function knowUnits(lookup: UnitLookup) {
  unitsOf = lookup;
}

// «the name» where the page knows it, else the number the backend sent.
const named = (thing: NamedThing, id: string) => {
  const name = names(thing, Number(id));
  return name !== undefined ? `«${name}»` : `رقم ${id}`;
};

const money = (cents: string) => moneyText(Number(cents));
const milli = (text: string) => formatBaseQuantity(Number(text));
// A raw material's quantity as its screen counts it, in its own unit with the unit's word
// ("0.6 لتر"); in base units where the page does not know the material.
const materialQuantity = (id: string, text: string) => {
  const unit = unitsOf(Number(id));
  return unit === undefined ? milli(text) : `${milliToDisplay(Number(text), unit)} ${displayUnitName(unit)}`;
};
const quoted = (text: string) => `«${text}»`;

const PRINTER_ROLES: Record<string, string> = { RECEIPT: "إيصال العميل", KITCHEN: "المطبخ", BAR: "البار" };
const INVOICE_STATES: Record<string, string> = { DRAFT: "مسودة", RECEIVED: "مستلمة", CANCELLED: "ملغية" };
const label = (table: Record<string, string>) => (code: string) => quoted(table[code] ?? code);

const NO_CONNECTION = "مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني.";
const NOT_PAIRED = "الجهاز مش مربوط بالمنصة. اربطه من شاشة «الطلب أونلاين».";
const PAIR_AGAIN = "صلاحية الجهاز على المنصة ضاعت. اربطه تاني من شاشة «الطلب أونلاين».";
const ASK_STAFF = "اطلب من حد من فريق المحل يساعدك.";
const DAMAGED_RECORD =
  "ملف البيانات فيه سجل تالف مينفعش يدخل في الحساب، فالعملية دي واقفة هي وكل عملية بتحسب السجل ده لحد ما يتصلح. بلّغ المالك، والمالك يطلب من الدعم الفني يصلّح الملف، وده اللي هيحتاجوه:";
export const SESSION_ENDED = "جلستك انتهت على الجهاز ده. اخرج وسجّل الدخول تاني.";
// The bar and call screens are windows of the program itself, which a browser cannot open.
export const SCREENS_FROM_PROGRAM_WINDOW = "شاشة البار وشاشة الزباين بيتفتحوا من شباك البرنامج نفسه على الجهاز، مش من المتصفح.";

// --- the error kinds, by their display templates ------------------------------------------------

export const KINDS: Record<string, { template: string; words: KindEntry }> = {
  AccessDenied: { template: "Access denied: {}", words: () => "العملية دي مش متاحة لحسابك." },
  InsufficientStock: {
    template: "Insufficient stock: available {}, requested {}",
    words: (available, requested) => `المخزون مش كفاية: متاح ${available} والمطلوب ${requested}`,
  },
  InsufficientProductStock: {
    template: "Insufficient stock for '{}' (ID {}): available {}, requested {}",
    words: (name, _id, available, requested) =>
      `مخزون ${quoted(name)} مش كفاية: متاح ${available} والمطلوب ${requested}`,
  },
  ProductNotFound: { template: "Product with ID {} was not found", words: (id) => `الصنف ${named("product", id)} مش موجود. حدّث الشاشة وجرب تاني.` },
  InvalidQuantity: { template: "Quantity must be greater than zero", words: () => "الكمية لازم تكون أكبر من صفر." },
  ItemNotInOriginalInvoice: { template: "Item does not belong to the original invoice", words: () => "الصنف ده مش في الفاتورة الأصلية." },
  ReturnQuantityExceeded: {
    template: "Return quantity exceeded: purchased {}, already returned {}, requested {}, maximum allowed {}",
    words: (bought, returned, asked, most) =>
      `كمية المرتجع أكبر من المسموح: اتباع ${bought} ورجع قبل كده ${returned}، والمطلوب ${asked} وأقصى حاجة ${most}.`,
  },
  NegativeAmount: { template: "Financial amount cannot be negative", words: () => "المبلغ لا يمكن أن يكون سالبًا." },
  ShiftAlreadyOpen: {
    template: "Cashier already has an active open shift (ID {})",
    words: (id) => `عندك وردية مفتوحة بالفعل (رقم ${id}). كمّل عليها أو اقفلها الأول.`,
  },
  NoActiveShiftForCheckout: {
    template: "No active shift found for cashier. Active shift required to process checkout.",
    words: () => "افتح وردية الأول عشان تسجل البيع.",
  },
  ActiveShiftRequired: { template: "Active shift required for operation", words: () => "العملية دي محتاجة وردية مفتوحة. افتح وردية الأول." },
  EmptyCart: { template: "Cart cannot be empty for checkout", words: () => "السلة فاضية. ضيف صنف الأول." },
  ProductInactive: { template: "Product {} is inactive and cannot be sold", words: (id) => `الصنف ${named("product", id)} موقوف ومينفعش يتباع.` },
  CategoryInactive: { template: "Category {} is inactive", words: (id) => `القسم ${named("category", id)} موقوف.` },
  InvalidModifierOption: {
    template: "Modifier option {} is invalid or does not belong to product {}",
    words: (_option, product) => `الإضافة المختارة مش تبع الصنف ${named("product", product)}. حدّث الشاشة واختار تاني.`,
  },
  RequiredModifierMissing: {
    template: "Required modifier group '{}' (ID {}) was not selected",
    words: (group) => `لازم تختار من «${group}».`,
  },
  PaymentAmountMismatch: {
    template: "Payment amount mismatch: expected {} cents, received {} cents",
    words: (expected, received) => `المدفوع مش قد الإجمالي: المطلوب ${money(expected)} والمدفوع ${money(received)}.`,
  },
  SessionExpired: { template: "Session is invalid or has expired", words: () => SESSION_ENDED },
  InvalidCredentials: { template: "Invalid username, PIN, or password", words: () => "اسم المستخدم أو رمز الدخول غير صحيح." },
  PriceMismatch: {
    template: "Price mismatch detected: authoritative total {} cents, received {} cents",
    words: (total, received) =>
      `الأسعار اتغيرت: الإجمالي الصحيح ${money(total)} والمبعوت ${money(received)}. حدّث الشاشة وجرب تاني.`,
  },
  StocktakeSessionNotFound: { template: "Stocktaking session {} was not found", words: (id) => `جلسة الجرد رقم ${id} مش موجودة.` },
  StocktakeSessionFinalized: {
    template: "Stocktaking session {} has already been finalized and is immutable",
    words: (id) => `جلسة الجرد رقم ${id} اتقفلت خلاص ومينفعش تتعدل.`,
  },
  OrderNotFound: { template: "Order with ID {} was not found", words: (id) => `الطلب رقم ${id} مش موجود.` },
  OrderNumberNotFound: {
    template: "Order number '{}' was not found",
    words: (n) => `مفيش طلب بالرقم ${quoted(latin(n))}. اكتب رقم الطلب المطبوع على الإيصال، زي ${latin("ORD-1034")}.`,
  },
  InvalidInventoryAdjustment: { template: "Invalid inventory adjustment: {}", words: (why) => `التعديل مش مقبول: ${latin(why)}` },
  TableNotFound: { template: "Table with ID {} was not found", words: (id) => `الطاولة رقم ${id} مش موجودة.` },
  TableQrTokenNotFound: {
    template: "Table with QR token '{}' was not found",
    words: () => `كود الطاولة ده مش معروف عندنا. ${ASK_STAFF}`,
  },
  DuplicateTableNumber: { template: "Table number '{}' already exists", words: (n) => `فيه طاولة رقم «${n}» بالفعل.` },
  TableInactive: { template: "Table '{}' is inactive", words: (n) => `الطاولة «${n}» مش متاحة للطلب دلوقتي. ${ASK_STAFF}` },
  TableHasActiveOrders: {
    template: "Cannot deactivate table '{}': active orders exist for this table",
    words: (n) => `مينفعش توقف الطاولة «${n}»: عليها طلبات لسه مفتوحة. خلّصها الأول.`,
  },
  TableRequiredForDineIn: { template: "Table selection is required for DINE_IN orders", words: () => "اختار الطاولة لطلب الصالة." },
  TableNotAllowed: { template: "Table selection is not allowed for non-dine-in orders", words: () => "الطاولة بتتختار لطلبات الصالة بس." },
  CustomerDataRequired: { template: "Customer data required for order: {}", words: () => "اكتب بيانات العميل." },
  InvalidOrderStatusTransition: {
    template: "Invalid order status transition from '{}' to '{}'",
    words: (from, to) => `الطلب حالته ${quoted(orderStateLabel(from))} ومينفعش يتحول لـ ${quoted(orderStepLabel(to))}.`,
  },
  InvalidPaymentStatusTransition: {
    template: "Invalid payment status transition from '{}' to '{}'",
    words: (from, to) =>
      `حالة دفع الطلب ${quoted(paymentStateLabel(from))} ومينفعش تتحول لـ ${quoted(paymentStateLabel(to))}.`,
  },
  RejectionReasonRequired: { template: "A non-empty rejection reason is required to reject an order", words: () => "اكتب سبب الرفض." },
  PrinterNotFound: { template: "Printer with ID {} was not found", words: (id) => `الطابعة رقم ${id} مش موجودة.` },
  DuplicatePrinterName: { template: "Printer with name '{}' already exists", words: (n) => `فيه طابعة باسم «${n}» بالفعل.` },
  InvalidPrinterRole: { template: "Invalid printer role: '{}'", words: TECHNICAL },
  InvalidConnectionType: { template: "Invalid printer connection type: '{}'", words: TECHNICAL },
  PrinterDisabled: { template: "Printer '{}' is disabled", words: (n) => `الطابعة «${n}» موقوفة. فعّلها من شاشة الطابعات.` },
  NoEnabledPrinterForRole: {
    template: "No enabled printer configured for role '{}'",
    words: (role) => `مفيش طابعة شغالة لـ${label(PRINTER_ROLES)(role)}. ضيف طابعة أو فعّلها من شاشة الطابعات.`,
  },
  PrintJobNotFound: { template: "Print job with ID {} was not found", words: (id) => `أمر الطباعة رقم ${id} مش موجود.` },
  InvalidPrintJobTransition: { template: "Invalid print job transition from '{}' to '{}'", words: TECHNICAL },
  MaxPrintAttemptsReached: {
    template: "Max print attempts reached for job {}",
    words: (id) => `أمر الطباعة رقم ${id} خلّص محاولاته. اتأكد من الطابعة واطبع تاني.`,
  },
  SpoolerError: { template: "Spooler error: {}", words: ALL_TECHNICAL },
  PrintTimeout: {
    template: "Printing timed out after 4 seconds (Printer offline or spooler stuck)",
    words: () => "الطابعة مردتش في 4 ثواني. اتأكد إنها شغالة ومتوصلة.",
  },
  PrinterUnavailable: {
    template: "Printer '{}' is currently unavailable or offline",
    words: (n) => `الطابعة «${n}» مش متاحة دلوقتي. اتأكد إنها شغالة ومتوصلة.`,
  },
  UnauthorizedAction: { template: "Unauthorized action: {}", words: () => "العملية دي مش مسموحة لحسابك." },
  RawMaterialNotFound: { template: "Raw material with ID {} was not found", words: (id) => `الخامة ${named("rawMaterial", id)} مش موجودة.` },
  DuplicateRawMaterialSku: { template: "Raw material with SKU '{}' already exists", words: (sku) => `فيه خامة بالكود «${sku}» بالفعل.` },
  RawMaterialInactive: { template: "Raw material '{}' is inactive", words: (id) => `الخامة ${named("rawMaterial", id)} موقوفة. فعّلها الأول.` },
  InsufficientRawMaterialStock: {
    template: "Insufficient raw material stock for '{}' (ID {}): available {} milli-units, requested {} milli-units",
    words: (name, id, available, requested) =>
      `مخزون «${name}» مش كفاية: متاح ${materialQuantity(id, available)} والمطلوب ${materialQuantity(id, requested)}`,
  },
  RecipeNotFound: { template: "Recipe with ID {} was not found", words: (id) => `الوصفة رقم ${id} مش موجودة.` },
  RecipeInactive: {
    template: "Recipe {} is inactive and cannot be used for new sales",
    words: (id) => `الوصفة رقم ${id} موقوفة ومينفعش البيع بيها.`,
  },
  EmptyRecipe: { template: "Recipe must contain at least one valid raw material item", words: () => "الوصفة لازم يكون فيها خامة واحدة على الأقل." },
  RawMaterialInUse: {
    template: "Raw material {} cannot be deleted or deactivated: referenced by active recipes",
    words: (id) => `مينفعش تمسح أو توقف الخامة ${named("rawMaterial", id)}: داخلة في وصفات شغالة. شيلها من الوصفات الأول.`,
  },
  InvalidUnitConversion: { template: "Invalid unit conversion or mismatch: {}", words: ALL_TECHNICAL },
  ArithmeticOverflow: { template: "Arithmetic calculation overflow: {}", words: ALL_TECHNICAL },
  // A person meets it at the till or in a report: what stands still, whom to ask, and the row's
  // own words for whoever repairs the file.
  DamagedStoredRow: {
    template: "Stored row cannot be totalled: {}; correct {} row {} ({})",
    words: (what, table, id, term) =>
      `${DAMAGED_RECORD} ${latin(`${what}; correct ${table} row ${id} (${term})`)}`,
  },
  DuplicateSupplierName: { template: "Supplier with name '{}' already exists", words: (n) => `فيه مورد باسم «${n}» بالفعل.` },
  SupplierNotFound: { template: "Supplier with ID {} was not found", words: (id) => `المورد ${named("supplier", id)} مش موجود.` },
  SupplierInactive: { template: "Supplier with ID {} is inactive", words: (id) => `المورد ${named("supplier", id)} موقوف. فعّله الأول.` },
  DuplicateSupplierInvoiceRef: {
    template: "Supplier invoice reference '{}' already exists for this supplier",
    words: (ref) => `رقم فاتورة المورد «${ref}» متسجل قبل كده لنفس المورد.`,
  },
  PurchaseInvoiceNotFound: { template: "Purchase invoice with ID {} was not found", words: (id) => `فاتورة المشتريات رقم ${id} مش موجودة.` },
  InvalidPurchaseInvoiceTransition: {
    template: "Invalid purchase invoice state transition: from '{}' to '{}'",
    words: (from, to) =>
      to === "DRAFT_UPDATE"
        ? `الفاتورة حالتها ${label(INVOICE_STATES)(from)} ومينفعش تتعدل: التعديل للمسودة بس.`
        : `الفاتورة حالتها ${label(INVOICE_STATES)(from)} ومينفعش تتحول لـ ${label(INVOICE_STATES)(to)}.`,
  },
  PurchaseInvoiceAlreadyReceived: {
    template: "Purchase invoice {} has already been received",
    words: (id) => `فاتورة المشتريات رقم ${id} اتاستلمت في المخزون قبل كده.`,
  },
  EmptyPurchaseInvoice: { template: "Purchase invoice must contain at least one item", words: () => "الفاتورة لازم يكون فيها صنف واحد على الأقل." },
  DuplicateInvoiceRawMaterial: {
    template: "Duplicate raw material ID {} in purchase invoice items",
    words: (id) => `الخامة ${named("rawMaterial", id)} متكررة في الفاتورة. اجمع الكمية في سطر واحد.`,
  },
  InvoicePaymentExceedsBalance: {
    template: "Invoice payment exceeds remaining balance: remaining {} cents, attempted {} cents",
    words: (remaining, attempted) => `المبلغ أكبر من الباقي على الفاتورة: الباقي ${money(remaining)} والمطلوب ${money(attempted)}.`,
  },
  InvalidPaymentConfiguration: { template: "Invalid payment configuration: {}", words: () => "طريقة الدفع دي مش مظبوطة." },
  DuplicatePaymentKey: { template: "Payment with idempotency key '{}' already exists", words: TECHNICAL },
  Database: { template: "Database error: {}", words: TECHNICAL },
  Validation: { template: "{}", words: OWN },
  ImportRejected: { template: "{}", words: OWN },
  CannotDeactivateSelf: { template: "Cannot deactivate your own account", words: () => "مينفعش توقف حسابك انت." },
  CannotDeactivateLastOwner: { template: "Cannot deactivate the last active owner", words: () => "مينفعش توقف آخر مالك شغال." },
  CannotDowngradeLastOwner: {
    template: "Cannot downgrade the last active owner to cashier",
    words: () => "مينفعش تحوّل آخر مالك شغال لكاشير.",
  },
  UserDeactivated: { template: "User account is deactivated", words: () => "الحساب ده موقوف. كلّم المالك." },
  SessionRevoked: { template: "Session is invalid or has been revoked", words: () => SESSION_ENDED },
  InvalidPinFormat: { template: "Invalid PIN format: {}", words: () => "رمز الدخول لازم يكون من 4 لـ 8 أرقام." },
  InsufficientDrawerCash: {
    template: "Insufficient cash in drawer: available {} cents, requested {} cents",
    words: (available, requested) => `الدرج فيه ${money(available)} بس، والمطلوب ${money(requested)}.`,
  },
  ShiftOwnershipMismatch: {
    template: "Shift ownership mismatch: shift belongs to cashier {}, but caller is {}",
    words: () => "الوردية دي بتاعة كاشير تاني، ومينفعش تتقفل من حسابك.",
  },
  ExpenseNotFound: { template: "Expense with ID {} was not found", words: (id) => `المصروف رقم ${id} مش موجود.` },
  ExpenseAlreadyCancelled: { template: "Expense {} has already been cancelled", words: (id) => `المصروف رقم ${id} اتلغى قبل كده.` },
  ExpenseCategoryNotFound: { template: "Expense category with ID {} was not found", words: (id) => `بند المصروفات رقم ${id} مش موجود.` },
  ExpenseCategoryInactive: { template: "Expense category {} is inactive", words: (id) => `بند المصروفات رقم ${id} موقوف.` },
  DuplicateExpenseCategory: { template: "Expense category '{}' already exists", words: (n) => `بند المصروفات «${n}» موجود بالفعل.` },
  DuplicateUsername: { template: "Username '{}' already exists", words: (n) => `اسم المستخدم «${n}» مستخدم بالفعل.` },
  InvalidUsername: { template: "Invalid username: {}", words: () => "اسم المستخدم مش مقبول." },
  LedgerInvariantViolation: { template: "Ledger invariant violation: {}", words: ALL_TECHNICAL },
  RefundExceedsPaid: {
    template: "Refund exceeds paid: order {}, remaining {}, requested {}",
    words: (order, remaining, requested) =>
      `المبلغ المردود أكبر من المدفوع في الطلب رقم ${order}: الباقي ${money(remaining)} والمطلوب ${money(requested)}.`,
  },
  DiscountExceedsLimit: {
    template: "Discount exceeds allowed limit: allowed {} cents, requested {} cents",
    words: (allowed, requested) => `الخصم أكبر من المسموح لك: المسموح ${money(allowed)} والمطلوب ${money(requested)}`,
  },
  InvalidDiscount: { template: "Invalid discount: {}", words: () => "الخصم مش مظبوط." },
  IdempotencyConflict: {
    template: "Idempotency key conflict: client_request_id was previously used with different request parameters",
    words: TECHNICAL,
  },
  ProductNotAvailableOnline: {
    template: "Product with ID {} is not available for online ordering",
    words: (id) => `الصنف ${named("product", id)} مش متاح للطلب أونلاين.`,
  },
  CategoryNotAvailableOnline: {
    template: "Category with ID {} is not available for online ordering",
    words: (id) => `القسم ${named("category", id)} مش متاح للطلب أونلاين.`,
  },
  SingleChoiceModifierGroup: {
    template: "Modifier group '{}' (ID {}) allows only a single choice",
    words: (group) => `«${group}» بيتختار منها حاجة واحدة بس.`,
  },
  DuplicateModifierOption: { template: "Duplicate modifier option with ID {} selected", words: () => "نفس الإضافة اتختارت مرتين." },
  OnlinePaymentMethodNotSupported: {
    template: "Payment method '{}' is not supported for online orders",
    words: (method) => `طريقة الدفع ${quoted(paymentMethodLabel(method))} مش متاحة للطلب أونلاين.`,
  },
  InboundPayloadTooLarge: { template: "Inbound integration payload exceeded limit: size {} bytes, maximum {} bytes", words: ALL_TECHNICAL },
  InvalidInboundPayload: { template: "Invalid inbound integration payload: {}", words: ALL_TECHNICAL },
  TenantMismatch: { template: "Integration tenant mismatch: expected '{}', received '{}'", words: TECHNICAL },
  StoreMismatch: { template: "Integration store mismatch: expected '{}', received '{}'", words: TECHNICAL },
  IntegrationNotConfigured: { template: "Integration connection is not configured", words: () => NOT_PAIRED },
  OutboxEventNotFound: { template: "Cloud sync outbox event {} was not found", words: TECHNICAL },
  ConnectorUnauthorized: { template: "Connector unauthorized: {}", words: () => PAIR_AGAIN },
  ConnectorForbidden: { template: "Connector forbidden: {}", words: (why) => `المنصة رفضت الطلب: ${latin(why)}` },
  ConnectorNetwork: { template: "Connector network error: {}", words: (detail) => `${NO_CONNECTION} التفاصيل: ${latin(detail)}` },
  ConnectorPairingFailed: {
    template: "Connector pairing failed: {}",
    words: (detail) => `المنصة ما قبلتش الربط: ${latin(detail)}`,
  },
  InvalidConnectorStateTransition: { template: "Invalid connector state transition from '{}' to '{}'", words: TECHNICAL },
  CredentialStore: { template: "Credential store error: {}", words: ALL_TECHNICAL },
};

// --- the texts the services raise, as the backend writes them -------------------------------

const technical = (...texts: string[]): Record<string, Entry> =>
  Object.fromEntries(texts.map((text) => [text, TECHNICAL]));
const unique = (columns: string) => `Database error: UNIQUE constraint failed: ${columns}`;

export const TEXTS: Record<string, Entry> = {
  // who may do what
  "Access denied: Business type is changed from the store settings": () => "نوع المحل بيتغير من شاشة «بيانات المحل والفاتورة».",
  "Access denied: Discounts require an authenticated staff session": () => "الخصم محتاج تسجيل دخول موظف.",
  "Access denied: Initial admin owner already configured": () => "حساب المالك اتعمل قبل كده. سجّل الدخول بيه.",
  "Access denied: Manager privilege required for this operation": () => "العملية دي للمدير أو المالك بس.",
  "Access denied: Only owner or account holder can view user profile": () => "بيانات الحساب ده للمالك أو صاحب الحساب بس.",
  "Access denied: Only owners can verify transfers": () => "تأكيد التحويلات للمالك بس.",
  "Access denied: Owner privilege required for this operation": () => "العملية دي للمالك بس.",
  "Access denied: The shift is closed: only the owner can change this order's payment": () =>
    "الوردية اتقفلت: تغيير دفع الطلب ده للمالك بس.",
  "Unauthorized action: Cashier session required for counter orders": () => "طلبات الكاشير محتاجة تسجيل دخول.",
  "Display windows need the desktop window": () => SCREENS_FROM_PROGRAM_WINDOW,
  "Unauthorized action: Owner role required to change table active state": () => "إيقاف وتشغيل الطاولات للمالك بس.",
  "Unauthorized action: Owner role required to create tables": () => "إضافة الطاولات للمالك بس.",
  "Unauthorized action: Owner role required to update tables": () => "تعديل الطاولات للمالك بس.",

  // forms left empty or filled wrong
  "Database error: Cash drop reason cannot be empty": () => "اكتب سبب سحب النقدية من الدرج.",
  "Database error: Category name cannot be empty": () => "اكتب اسم القسم.",
  "Database error: Full name cannot be empty": () => "اكتب الاسم بالكامل.",
  "Database error: Pay-in reason cannot be empty": () => "اكتب سبب إيداع النقدية في الدرج.",
  "Database error: Product name cannot be empty": () => "اكتب اسم الصنف.",
  "Database error: Return must contain at least one item": () => "اختار صنف واحد على الأقل للمرتجع.",
  "Database error: Return reason is mandatory": () => "اكتب سبب المرتجع.",
  "Database error: Store name must be between 1 and 100 characters": () => "اسم المحل لازم يكون من 1 لـ 100 حرف.",
  "Table number cannot be empty": () => "اكتب رقم الطاولة.",
  "Printer name cannot be empty": () => "اكتب اسم الطابعة.",
  "Printer endpoint cannot be empty": () => "اكتب عنوان الطابعة أو اختار طابعة النظام.",
  "Paper width must be 58 or 80 mm": () => "عرض الورق لازم يكون 58 أو 80 مم.",
  "Invalid inventory adjustment: SKU and Name are required": () => "اكتب كود الخامة واسمها.",
  "Invalid inventory adjustment: Supplier name cannot be empty": () => "اكتب اسم المورد.",
  "Invalid inventory adjustment: Adjustment delta cannot be zero": () => "كمية التعديل مينفعش تكون صفر.",
  "Invalid inventory adjustment: Quantity delta cannot be zero": () => "كمية التعديل مينفعش تكون صفر.",
  "Invalid inventory adjustment: Adjustment reason is mandatory": () => "اكتب سبب التعديل.",
  "Invalid inventory adjustment: Adjustment reason required": () => "اكتب سبب التعديل.",
  "Invalid inventory adjustment: Counted physical quantity cannot be negative": () => "الكمية المعدودة مينفعش تكون بالسالب.",
  "Invalid inventory adjustment: Invoice {} does not belong to supplier {}": (invoice) =>
    `الفاتورة رقم ${invoice} مش تبع المورد ده.`,
  "Invalid inventory adjustment: Cannot pay invoice in '{}' state; must be RECEIVED": (state) =>
    `مينفعش تدفع فاتورة حالتها ${label(INVOICE_STATES)(state)}: استلمها الأول.`,
  "Customer data required for order: customer_info": () => "اكتب بيانات العميل.",
  "Customer data required for order: customer_name": () => "اكتب اسم العميل.",
  "Customer data required for order: customer_phone": () => "اكتب رقم تليفون العميل.",
  "Customer data required for order: delivery_address": () => "اكتب عنوان التوصيل.",
  "Invalid payment configuration: CASH supplier payment must specify cash_drawer_source ('CASHIER_DRAWER' or 'EXTERNAL_SAFE')":
    () => "اختار الدفع الكاش من درج الكاشير أو من الخزنة.",
  "Invalid payment configuration: Non-cash payments (BANK_TRANSFER/CHECK) cannot specify cash_drawer_source": () =>
    "التحويل والشيك مش بيتدفعوا من الدرج ولا من الخزنة.",
  "Invalid PIN format: Incorrect old PIN": () => "الرمز الحالي غلط.",
  "Invalid username: Username must be at least 3 characters and contain only alphanumeric characters or underscores": () =>
    `اسم المستخدم لازم يكون 3 حروف على الأقل، من الحروف الإنجليزي والأرقام و${latin("_")} بس.`,
  "Invalid discount: Discount percentage must be between 0 and 100, received: {}": () => "نسبة الخصم لازم تكون من 0 لـ 100%.",

  // the state of things
  "Database error: Shift is already closed": () => "الوردية دي اتقفلت خلاص.",
  "Database error: Category not found": () => "القسم ده مش موجود.",
  "Database error: Product not found": () => "الصنف ده مش موجود.",
  "Database error: Order has already been fully refunded": () => "الطلب ده اترد بالكامل قبل كده.",
  "Database error: Cannot refund order with operational status '{}'. Only COMPLETED orders are eligible for return": (state) =>
    `مينفعش ترجّع طلب حالته ${quoted(orderStateLabel(state))}: المرتجع للطلبات المكتملة بس.`,
  "Database error: Cannot refund an unpaid or unverified order with payment status '{}'": (state) =>
    `مينفعش ترجّع طلب لسه ما اتدفعش أو ما اتأكدش دفعه (حالة الدفع ${quoted(paymentStateLabel(state))}).`,
  "Database error: FOREIGN KEY constraint failed": () =>
    "العملية دي مرتبطة ببيانات اتمسحت أو لسه مستخدمة في حاجة تانية. حدّث الشاشة وجرب تاني.",
  "Print job {} no longer holds its printout; reprint the order instead": (id) =>
    `أمر الطباعة رقم ${id} مبقاش فيه نسخة للطباعة. اطبع الطلب من جديد.`,
  "Printer 'Empty printer name' is currently unavailable or offline": () => "الطابعة مالهاش اسم في النظام. اختار طابعة من القائمة.",

  // a second record under a name or code that is taken
  [unique("categories.name")]: () => "فيه قسم بالاسم ده بالفعل.",
  [unique("products.barcode")]: () => "الباركود ده مستخدم لصنف تاني.",
  [unique("tables.table_number")]: () => "فيه طاولة بالرقم ده بالفعل.",
  [unique("printers.name")]: () => "فيه طابعة بالاسم ده بالفعل.",
  [unique("suppliers.name")]: () => "فيه مورد بالاسم ده بالفعل.",
  [unique("purchase_invoices.supplier_id, purchase_invoices.supplier_invoice_ref")]: () =>
    "رقم فاتورة المورد ده متسجل قبل كده لنفس المورد.",
  [unique("expense_categories.name")]: () => "بند المصروفات ده موجود بالفعل.",
  [unique("users.username")]: () => "اسم المستخدم ده مستخدم بالفعل.",
  [unique("raw_materials.sku")]: () => "كود الخامة ده مستخدم لخامة تانية.",
  [unique("customers.phone")]: () => "فيه عميل برقم التليفون ده بالفعل.",
  [unique("promotions.coupon_code")]: () => "كود الكوبون ده مستخدم لعرض تاني.",
  [unique("shifts.cashier_id")]: () => "عندك وردية مفتوحة بالفعل.",
  [unique("attendance_records.user_id")]: () => "الموظف عنده حضور مفتوح بالفعل. سجّل انصرافه الأول.",
  [unique("payroll_payments.user_id, payroll_payments.period")]: () => "مرتب الشهر ده اتصرف قبل كده.",
  [unique("product_recipe_items.recipe_id, product_recipe_items.raw_material_id")]: () =>
    "الخامة متكررة في الوصفة. اجمع الكمية في سطر واحد.",
  [unique("modifier_option_recipes.modifier_option_id, modifier_option_recipes.raw_material_id")]: () =>
    "الخامة متكررة في وصفة الإضافة. اجمع الكمية في سطر واحد.",
  [unique("purchase_invoice_items.purchase_invoice_id, purchase_invoice_items.raw_material_id")]: () =>
    "الخامة متكررة في الفاتورة. اجمع الكمية في سطر واحد.",
  [unique("promotion_items.promotion_id, promotion_items.product_id")]: () => "الصنف متكرر في العرض.",
  [unique("product_modifier_links.product_id, product_modifier_links.group_id")]: () =>
    "مجموعة الإضافات دي مربوطة بالصنف بالفعل.",

  // the online platform
  "Connector unauthorized: not paired": () => NOT_PAIRED,
  "Connector unauthorized: Missing access token in credential store": () => PAIR_AGAIN,
  "Connector unauthorized: Missing refresh token": () => PAIR_AGAIN,
  "Connector unauthorized: Pairing ended during token refresh": () => PAIR_AGAIN,
  "Connector forbidden: Credentials revoked by platform": () =>
    "المنصة لغت ربط الجهاز ده. اطلب كود ربط جديد من لوحة TALVIK Admin واربط تاني.",
  "Connector forbidden: DEVICE_FORBIDDEN": () => "المنصة رفضت الجهاز ده. اطلب كود ربط جديد من لوحة TALVIK Admin واربط تاني.",
  "Connector network error: HTTP {}": (answer) =>
    `المنصة مش بترد زي ما المفروض دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin(`HTTP ${answer}`)}`,
  "Connector network error: {} for url ({})": (detail) => `${NO_CONNECTION} التفاصيل: ${latin(detail)}`,
  "Connector pairing failed: Pairing code cannot be empty": () => "اكتب كود الربط.",
  "Connector pairing failed: HTTP {}": (answer) =>
    `المنصة ما قبلتش الربط دلوقتي، جرب تاني بعد شوية. رد المنصة: ${latin(`HTTP ${answer}`)}`,
  // Arabic already, with its English in brackets that an Arabic line would jumble.
  "رابط المنصة لازم يبدأ بـ https:// (Platform URL must start with https://)": () =>
    `رابط المنصة لازم يبدأ بـ ${latin("https://")}`,

  // faults of the program or of stored data
  ...technical(
    "Corrupt order status: {}",
    "Corrupt payment status: {}",
    "Incompatible order_type ({}) and order_channel ({})",
    "Invalid order_channel: {}",
    "Invalid order_status: {}",
    "Invalid order_type: {}",
    "Invalid payment method: {}",
    "Invalid payment_status: {}",
    "Invalid table status: {}",
    "Invalid inventory adjustment: Invalid base_unit: {}",
    "Invalid inventory adjustment: Invalid category: {}",
    "Invalid payment configuration: Unknown payment method: {}",
    "Database error: CHECK constraint failed: {}",
    "Database error: NOT NULL constraint failed: {}",
    "Database error: Invalid UTF-8 text at index: {}, name: {}",
    "Database error: Invalid cashier_max_discount_percent setting: {}",
    "Database error: Invalid column type {} at index: {}, name: {}",
    "Database error: Order item count {} out of range",
    "Database error: Order item deserialization failed: {}",
    "Database error: Order line quantity {} out of range",
    "Database error: Order line unit price out of range",
    "Database error: PIN hash failed: {}",
    "Database error: Purchase invoice item deserialization failed: {}",
    "Database error: Query returned no rows",
    "Database error: SHA-256 digest failed",
    "Database error: Session status is {}",
    "Database error: Session token digest failed: {}",
    "Database error: Session token generation failed: {}",
    "Database error: Unknown user role: {}",
    "Database error: Unsupported payment method: {}",
    "Database error: User ID {} not found",
    "Database error: Value {} out of the 32-bit range at index: {}, name: {}",
    "Database error: Value {} out of the unsigned 32-bit range at index: {}, name: {}",
    "Database error: attempt count of job {} overflows",
    "Database error: hash failed: {}",
    "Database error: order line quantity out of range: {}",
    "Database error: quantity {} is not an unsigned 32-bit count",
    "Database error: random source failed",
    unique("user_sessions.token"),
    unique("online_orders_inbox.external_order_id"),
    unique("cloud_sync_outbox.dedupe_key"),
    unique("printer_configs.role"),
    unique("inventory_movements.reference_type, inventory_movements.reference_id, inventory_movements.product_id"),
    unique("tables.qr_token"),
    unique("print_jobs.idempotency_key"),
    unique("product_recipes.product_id"),
    unique("purchase_invoices.invoice_number"),
    unique("supplier_ledger.reference_type, supplier_ledger.reference_id"),
    unique("supplier_payments.idempotency_key"),
    unique("supplier_payments.payment_number"),
    unique("orders.client_request_id"),
    unique("orders.external_online_id"),
    unique("orders.order_number"),
    unique("store_settings.key"),
    unique("cash_drawer_movements.reason"),
    unique("operational_expenses.expense_number"),
    unique("sequences.name"),
    unique("integration_inbound_orders.external_order_id"),
    unique("connector_report_sync.day"),
    unique("connector_detail_sync.kind, connector_detail_sync.ref"),
    unique("raw_material_movements.reference_type, raw_material_movements.reference_id, raw_material_movements.raw_material_id"),
    unique("role_permissions.role, role_permissions.tab"),
    unique("shift_material_counts.shift_id, shift_material_counts.raw_material_id"),
    unique("order_promotions.order_id, order_promotions.promotion_id"),
    unique("drawer_movement_totals.shift_id, drawer_movement_totals.movement_type"),
  ),
};

// --- the codes a refusal carries ------------------------------------------------------------

// The refusals that carry a code of the backend (a state, a way of paying, a role), by template:
// for each part, the schema's columns whose values it takes. Each reads as the word the screens
// show; a test holds every value of those columns, and every code a service writes into one,
// to that.
export const CARRIED_CODES: Record<string, string[][]> = {
  [KINDS.InvalidOrderStatusTransition!.template]: [["orders.order_status"], ["orders.order_status"]],
  [KINDS.InvalidPaymentStatusTransition!.template]: [["orders.payment_status"], ["orders.payment_status"]],
  [KINDS.InvalidPurchaseInvoiceTransition!.template]: [["purchase_invoices.status"], ["purchase_invoices.status"]],
  [KINDS.NoEnabledPrinterForRole!.template]: [["printers.role"]],
  [KINDS.OnlinePaymentMethodNotSupported!.template]: [["orders.payment_method", "payments.payment_method"]],
  "Invalid inventory adjustment: Cannot pay invoice in '{}' state; must be RECEIVED": [["purchase_invoices.status"]],
  "Database error: Cannot refund order with operational status '{}'. Only COMPLETED orders are eligible for return": [
    ["orders.order_status"],
  ],
  "Database error: Cannot refund an unpaid or unverified order with payment status '{}'": [["orders.payment_status"]],
};

// --- lookup -------------------------------------------------------------------------------------

interface Compiled {
  template: string;
  pattern: RegExp;
  fixed: number;
  entry: Entry;
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// A template's "{}" takes any run of text; the rest must match as written.
export const templatePattern = (template: string) =>
  new RegExp(`^${template.split("{}").map(escape).join("([^]*?)")}$`);

const compile = (template: string, entry: Entry): Compiled => ({
  template,
  pattern: templatePattern(template),
  fixed: template.replaceAll("{}", "").length,
  entry,
});
// The longest fixed text first, so a text finds its own entry before its kind's template.
const bySpecificity = (a: Compiled, b: Compiled) => b.fixed - a.fixed;
const TEXT_ENTRIES = Object.entries(TEXTS)
  .map(([template, entry]) => compile(template, entry))
  .sort(bySpecificity);
const KIND_ENTRIES = Object.values(KINDS)
  .map(({ template, words }) => compile(template, words === ALL_TECHNICAL ? TECHNICAL : words))
  .sort(bySpecificity);

export interface Found {
  template: string;
  entry: Entry;
  parts: string[];
  // Where it was found: a text of the services, or a kind's template.
  from: "text" | "kind";
}

export function findRefusal(text: string): Found | null {
  for (const [from, entries] of [["text", TEXT_ENTRIES], ["kind", KIND_ENTRIES]] as const) {
    for (const { template, pattern, entry } of entries) {
      const match = pattern.exec(text);
      if (match) return { template, entry, parts: match.slice(1), from };
    }
  }
  return null;
}

const ARABIC = /[\u0600-\u06FF]/;

// A kind whose template is a head and the sentence it carries ("Access denied: {}"): what it
// carries is a text a service wrote. Every other kind carries a value (an id, a name, a code),
// which its words place inside their sentence, Arabic or not.
export const carriesSentence = (template: string) => template === "{}" || template.endsWith(": {}");

// The page's words for a refusal; a technical fault, a kind's own sentence and a text the
// catalogue does not know are shown as the backend wrote them. A kind that carries a sentence
// written in Arabic already shows that sentence without the kind's English head.
export function refusalInWords(_code: string | null | undefined, text: string): string {
  return signedFiguresLeading(wordsOf(text));
}

function wordsOf(text: string): string {
  const found = findRefusal(text);
  if (!found) return text;
  if (found.from === "kind" && carriesSentence(found.template) && ARABIC.test(found.parts[0] ?? "")) return found.parts[0]!;
  return typeof found.entry === "function" ? found.entry(...found.parts) : text;
}

// A negative number inside an Arabic sentence ("متاح -2") is laid out "2-"; isolated left to
// right its minus stays in front. A hyphen inside a word, a code or a date is left alone.
const SIGNED_FIGURE = /(^|[^\w\u2066.,-])(-\d[\d,]*(?:\.\d+)?)/g;
const signedFiguresLeading = (words: string) =>
  ARABIC.test(words) ? words.replace(SIGNED_FIGURE, "$1\u2066$2\u2069") : words;

// The pricing of a cart says with some kinds something narrower than their templates: its price
// mismatch is a discount above the subtotal (the subtotal, then the discount).
const PRICING: Record<string, Words> = {
  PriceMismatch: (subtotal, discount) =>
    `الخصم ${money(discount)} أكبر من إجمالي الطلب ${money(subtotal)}. قلّل الخصم.`,
};

export function pricingRefusalInWords(text: string): string {
  for (const [kind, words] of Object.entries(PRICING)) {
    const match = templatePattern(KINDS[kind]!.template).exec(text);
    if (match) return words(...match.slice(1));
  }
  return refusalInWords(null, text);
}

// The three ways a session ends while the page still holds it; every command then answers
// "AUTH_ERROR" with one of them.
const SESSION_KINDS = ["SessionExpired", "SessionRevoked", "UserDeactivated"];
export const SESSION_ENDED_TEXTS: ReadonlySet<string> = new Set(SESSION_KINDS.map((k) => KINDS[k].template));
// Their words, which the session's own banner already says once the backend refused the session.
export const SESSION_ENDED_WORDS: ReadonlySet<string> = new Set([...SESSION_ENDED_TEXTS].map((t) => refusalInWords(null, t)));

// What the red banner (and a dialog's repeat of it) shows. Once the session's own banner says
// the session ended, a refusal that says only that, alone or as the reason inside a screen's
// sentence ("البيع ما اتسجلش … السبب: …"), adds a second banner that says nothing more.
export function redBannerText(error: string | null, sessionEnded: boolean): string | null {
  if (error === null || !sessionEnded) return error;
  for (const words of SESSION_ENDED_WORDS) if (error.includes(words)) return null;
  return error;
}

// The program itself not answering: the browser's own failure of a request, the bridge's bare
// status when nothing stood behind it, or a page opened with no way to the program at all.
const UNREACHABLE =
  /^(?:Failed to fetch|NetworkError when attempting to fetch resource\.|Load failed|HTTP 5\d\d|No connection to the TALVIK backend)$/;
export const BACKEND_GONE = "البرنامج مش بيرد دلوقتي. اتأكد إنه شغال على الجهاز (أو شغّله تاني)، وبعدين جرب تاني.";

// A call the shell or the bridge refused: the backend gone, else the text in the page's words
// where the catalogue has them (a declared text the backend refuses a call with).
export function transportFailureInWords(text: string): string {
  return UNREACHABLE.test(text) ? BACKEND_GONE : refusalInWords(null, text);
}
