// The 24 screens in their navigation groups, the role fallbacks and the permission rule.
export const SCREEN_KEYS = [
  "POS", "BAR", "INBOX", "TABLES", "RETURNS",
  "REPORTS", "CUSTOMERS", "PROMOTIONS", "EXPENSES", "CATALOG", "USERS", "HR",
  "INVENTORY", "STOCKTAKE", "MOVEMENTS", "RAW_MATERIALS", "RECIPES",
  "SUPPLIERS", "PURCHASES",
  "STORE", "PRINTERS", "ONLINE", "APPEARANCE", "BACKUP",
] as const;

export type ScreenKey = (typeof SCREEN_KEYS)[number];

export interface ScreenItem {
  key: ScreenKey;
  label: string;
}

export interface ScreenGroup {
  title: string;
  items: ScreenItem[];
}

export const SCREEN_GROUPS: ScreenGroup[] = [
  {
    title: "التشغيل",
    items: [
      { key: "POS", label: "نقطة البيع" },
      { key: "BAR", label: "شاشة البار" },
      { key: "INBOX", label: "الطلبات الواردة" },
      { key: "TABLES", label: "الطاولات" },
      { key: "RETURNS", label: "المرتجعات" },
    ],
  },
  {
    title: "الإدارة",
    items: [
      { key: "REPORTS", label: "التقارير والأرباح" },
      { key: "CUSTOMERS", label: "العملاء والولاء" },
      { key: "PROMOTIONS", label: "العروض والكوبونات" },
      { key: "EXPENSES", label: "المصاريف" },
      { key: "CATALOG", label: "الأصناف والمنيو" },
      { key: "USERS", label: "المستخدمين" },
      { key: "HR", label: "الموارد البشرية" },
    ],
  },
  {
    title: "المخزون",
    items: [
      { key: "INVENTORY", label: "المخزون" },
      { key: "STOCKTAKE", label: "الجرد الدوري" },
      { key: "MOVEMENTS", label: "سجل الحركات" },
      { key: "RAW_MATERIALS", label: "المواد الخام" },
      { key: "RECIPES", label: "الوصفات والتكاليف" },
    ],
  },
  {
    title: "المشتريات",
    items: [
      { key: "SUPPLIERS", label: "الموردين" },
      { key: "PURCHASES", label: "المشتريات والمدفوعات" },
    ],
  },
  {
    title: "الإعدادات",
    items: [
      { key: "STORE", label: "بيانات المحل والفاتورة" },
      { key: "PRINTERS", label: "الطابعات" },
      { key: "ONLINE", label: "الطلب أونلاين" },
      { key: "APPEARANCE", label: "المظهر" },
      { key: "BACKUP", label: "النسخ الاحتياطي" },
    ],
  },
];

export function screenLabel(key: string): string {
  for (const group of SCREEN_GROUPS) {
    const item = group.items.find((i) => i.key === key);
    if (item) return item.label;
  }
  return key;
}

// What a role may open while the backend has not said yet.
export const FALLBACK_SCREENS: Record<"MANAGER" | "CASHIER", ReadonlySet<string>> = {
  MANAGER: new Set([
    "POS", "BAR", "INBOX", "TABLES", "RETURNS", "CATALOG", "INVENTORY", "STOCKTAKE", "MOVEMENTS",
    "RAW_MATERIALS", "RECIPES", "SUPPLIERS", "PURCHASES", "PRINTERS", "APPEARANCE", "EXPENSES",
    "CUSTOMERS", "PROMOTIONS",
  ]),
  CASHIER: new Set(["POS", "BAR", "INBOX", "TABLES", "RETURNS", "EXPENSES"]),
};

export const ROLE_LABELS: Record<string, string> = {
  OWNER: "المالك",
  MANAGER: "مدير",
  CASHIER: "كاشير",
};

export function roleLabel(role: string): string {
  return ROLE_LABELS[role] ?? role;
}

export function permitted(role: string, tab: string, granted: ReadonlySet<string> | null): boolean {
  if (role === "OWNER") return true;
  if (granted) return granted.has(tab);
  if (role === "MANAGER" || role === "CASHIER") return FALLBACK_SCREENS[role].has(tab);
  return false;
}

export interface NavOptions {
  role: string;
  granted: ReadonlySet<string> | null;
  barAvailable: boolean;
}

// The groups as drawn: permitted, not hidden items only; empty groups dropped.
export function visibleGroups({ role, granted, barAvailable }: NavOptions): ScreenGroup[] {
  return SCREEN_GROUPS.map((group) => ({
    title: group.title,
    items: group.items.filter(
      (item) => permitted(role, item.key, granted) && !(item.key === "BAR" && !barAvailable),
    ),
  })).filter((group) => group.items.length > 0);
}

// Where the main area goes when its screen is no longer open to the session.
export function settledTab(
  activeTab: ScreenKey,
  role: string | null,
  granted: ReadonlySet<string> | null,
  barAvailable: boolean,
): ScreenKey {
  if (role !== null && !permitted(role, activeTab, granted)) return "POS";
  if (activeTab === "BAR" && !barAvailable) return "POS";
  return activeTab;
}
