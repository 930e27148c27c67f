import { describe, expect, it } from "vitest";
import { FALLBACK_SCREENS, permitted, SCREEN_GROUPS, SCREEN_KEYS, settledTab, visibleGroups } from "./screens";

const keysOf = (groups: ReturnType<typeof visibleGroups>) => groups.flatMap((g) => g.items.map((i) => i.key));

describe("the screen catalogue", () => {
  it("holds the 24 keys once each, in the groups' order", () => {
    expect(SCREEN_GROUPS.flatMap((g) => g.items.map((i) => i.key))).toEqual([...SCREEN_KEYS]);
    expect(SCREEN_GROUPS.map((g) => g.title)).toEqual(["التشغيل", "الإدارة", "المخزون", "المشتريات", "الإعدادات"]);
  });
});

describe("permitted", () => {
  const managerGrant = new Set(["POS", "CATALOG"]);
  it.each([
    ["OWNER", "BACKUP", null, true],
    ["OWNER", "USERS", new Set<string>(), true],
    ["MANAGER", "PRINTERS", null, true],
    ["MANAGER", "REPORTS", null, false],
    ["MANAGER", "USERS", null, false],
    ["MANAGER", "PRINTERS", managerGrant, false],
    ["MANAGER", "CATALOG", managerGrant, true],
    ["CASHIER", "EXPENSES", null, true],
    ["CASHIER", "CATALOG", null, false],
    ["CASHIER", "HR", new Set(["POS", "HR"]), true],
    ["AUDITOR", "POS", null, false],
  ] as const)("%s / %s with %o → %s", (role, tab, granted, expected) => {
    expect(permitted(role, tab, granted)).toBe(expected);
  });

  it("falls back to the roles' fixed sets while nothing is known", () => {
    expect(FALLBACK_SCREENS.MANAGER.size).toBe(18);
    expect(keysOf(visibleGroups({ role: "CASHIER", granted: null, barAvailable: true }))).toEqual([
      "POS", "BAR", "INBOX", "TABLES", "RETURNS", "EXPENSES",
    ]);
  });
});

describe("visibleGroups", () => {
  it("drops the groups left empty and hides the bar when it is not available", () => {
    const groups = visibleGroups({ role: "CASHIER", granted: new Set(["POS", "BAR", "STORE"]), barAvailable: false });
    expect(groups.map((g) => g.title)).toEqual(["التشغيل", "الإعدادات"]);
    expect(keysOf(groups)).toEqual(["POS", "STORE"]);
  });

  it("shows the owner every screen", () => {
    expect(keysOf(visibleGroups({ role: "OWNER", granted: null, barAvailable: true }))).toHaveLength(24);
  });
});

describe("settledTab", () => {
  it.each([
    ["PRINTERS", "MANAGER", new Set(["POS"]), true, "POS"],
    ["PRINTERS", "MANAGER", null, true, "PRINTERS"],
    ["BACKUP", "OWNER", null, true, "BACKUP"],
    ["BAR", "OWNER", null, false, "POS"],
    ["BACKUP", null, null, true, "BACKUP"],
  ] as const)("%s for %s → %s", (tab, role, granted, bar, expected) => {
    expect(settledTab(tab, role, granted, bar)).toBe(expected);
  });
});
