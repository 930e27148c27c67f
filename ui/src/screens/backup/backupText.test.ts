// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import { backupDate, canWipe, kindLabel, linkNotice, sizeText, wipeRequest, zeroStockShown } from "./backupText";

describe("sizeText", () => {
  it.each([
    [100, "1 KB"],
    [0, "1 KB"],
    [1536, "2 KB"],
    [1_048_576, "1024 KB"],
    [1_048_577, "1.0 MB"],
    [5_400_000, "5.1 MB"],
  ])("%d bytes", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe("kindLabel", () => {
  it.each([
    ["AUTO", "تلقائية"],
    ["MANUAL", "يدوية"],
    ["PRE_RESTORE", "قبل الاسترجاع"],
    ["PRE_RESET", "قبل مسح التجربة"],
    ["WEEKLY", "WEEKLY"],
  ])("%s", (kind, label) => expect(kindLabel(kind)).toBe(label));
});

describe("backupDate", () => {
  it("reads the stamp as the machine's local time, with Latin digits", () => {
    const local = new Date(2026, 11, 15, 21, 5, 0);
    const shown = new Intl.DateTimeFormat("ar-EG-u-nu-latn", {
      weekday: "short",
      day: "numeric",
      month: "short",
      year: "numeric",
      hour: "2-digit",
      minute: "2-digit",
      hour12: true,
    }).format(local);
    expect(backupDate("2026-12-15 21:05:00")).toBe(shown);
    expect(shown).toMatch(/2026/);
    expect(shown).toMatch(/09:05/);
  });

  it("shows an unreadable stamp as it came", () => {
    expect(backupDate("garbage")).toBe("garbage");
  });
});

describe("the wipe's choices", () => {
  const base = { pin: "2468", confirm: " مسح ", zeroStock: false, wipeMenu: false };
  it("sends zero-stock whenever the menu goes too, and the confirmation trimmed", () => {
    expect(zeroStockShown({ ...base, wipeMenu: true })).toBe(true);
    expect(wipeRequest({ ...base, wipeMenu: true })).toEqual({ pin: "2468", confirm: "مسح", zeroStock: true, wipeMenu: true });
    expect(wipeRequest(base).zeroStock).toBe(false);
  });

  it.each([
    [base, false, true],
    [{ ...base, pin: "" }, false, false],
    [{ ...base, confirm: "امسح" }, false, false],
    [base, true, false],
  ])("%o while running %s: %s", (choice, running, ready) => {
    expect(canWipe(choice, running)).toBe(ready);
  });
});

describe("linkNotice", () => {
  it("names the account, or leaves the name empty", () => {
    expect(linkNotice({ email: "cafe@example.com" })).toBe("تم ربط جوجل درايف (cafe@example.com) ورفع نسخة النهارده.");
    expect(linkNotice({})).toBe("تم ربط جوجل درايف () ورفع نسخة النهارده.");
  });
});
