// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  deltaMoney,
  formatMoney,
  formatMoneyPlain,
  isValidPin,
  leadingWhole,
  moneyText,
  parseMilli,
  parseMoneyCents,
  parseUtcStamp,
  pinDigits,
  readDecimal,
  readWhole,
} from "./format";
import { matchesIn, pageSources } from "./pageSources";

describe("money display", () => {
  it.each([
    [0, "0.00", "0.00"],
    [5, "0.05", "0.05"],
    [123456, "1,234.56", "1234.56"],
    [-50, "-0.50", "-0.50"],
    [-123456789, "-1,234,567.89", "-1234567.89"],
    [100000000000, "1,000,000,000.00", "1000000000.00"],
  ])("%i cents", (cents, grouped, plain) => {
    expect(formatMoney(cents)).toBe(grouped);
    expect(formatMoneyPlain(cents)).toBe(plain);
  });

  it("names the currency after the amount", () => {
    expect(moneyText(2550)).toBe("25.50 ج.م");
  });
});

describe("typed amounts", () => {
  it.each([
    ["12", 1200],
    ["12.5", 1250],
    ["12,5", 1250],
    [" 7.25 ", 725],
    [".5", 50],
    ["3.", 300],
    ["1.005", 101],
    ["1.004", 100],
    ["0.125", 13],
    ["2.675", 268],
    ["-0.125", -12],
    ["-0.126", -13],
    ["-1.5", -150],
    ["0.001", 0],
    // An Arabic keyboard's digits and decimal separator.
    ["٤٥", 4500],
    ["١٢٫٥", 1250],
    ["۱۲٫۵۰", 1250],
    ["٣,٧٥", 375],
  ])("%s pounds are %i cents", (text, cents) => {
    expect(parseMoneyCents(text)).toBe(cents);
  });

  it.each(["", "  ", "abc", "1.2.3", "1,2,3", "١٢٫٣٫٤", "-", ".", "1e3", "12 ج"])("refuses %j", (text) => {
    expect(parseMoneyCents(text)).toBeNull();
  });

  it.each([
    ["1.5", 1500],
    ["0,0005", 1],
    ["0.0004", 0],
    ["2", 2000],
  ])("%s base units are %i milli-units", (text, milli) => {
    expect(parseMilli(text)).toBe(milli);
  });
});

describe("a movement's figure", () => {
  it.each([
    [25050, "+250.50"],
    [-50000, "\u2212500.00"],
    [-150000000, "\u22121,500,000.00"],
    [0, "0.00"],
  ])("%i cents read %s", (cents, text) => {
    expect(deltaMoney(cents)).toBe(text);
  });
});

describe("numbers typed in any of the keyboard's digits", () => {
  it.each([
    // text, decimal, whole, leading whole
    ["45", 45, 45, 45],
    ["٤٥", 45, 45, 45],
    ["۴۵", 45, 45, 45],
    ["-٣", -3, -3, -3],
    ["٢٫٥", 2.5, null, 2],
    ["٢,٥", 2.5, null, 2],
    ["١٢ قطعة", null, null, 12],
    ["خمسين", null, null, null],
    ["", null, null, null],
  ])("%j", (text, decimal, whole, leading) => {
    expect([readDecimal(text), readWhole(text), leadingWhole(text)]).toEqual([decimal, whole, leading]);
  });

  // A field the browser reads as a number drops what an Arabic keyboard types before the page
  // sees it, and a text read by hand skips the shared reader.
  it("leaves every number field's text to the shared reader", () => {
    const own = ["shell/format.ts", "shell/palettes.ts", "screens/call/CallBoard.tsx"];
    const found = pageSources()
      .filter((s) => !own.includes(s.path))
      .flatMap((s) => [...matchesIn(s, /type="number"/), ...matchesIn(s, /\bparse(?:Int|Float)\(/)]);
    expect(found).toEqual([]);
  });
});

// Every date is written in the Latin digits of the page's one date locale.
it("writes no date in the Arabic-Indic digits of a bare ar-EG", () => {
  expect(pageSources().flatMap((s) => matchesIn(s, /["'`]ar-EG["'`]/))).toEqual([]);
});

describe("PINs", () => {
  it.each([
    ["1234", true],
    ["12345678", true],
    ["123", false],
    ["123456789", false],
    ["12a4", false],
    ["١٢٣٤", false],
    [" 1234", false],
    ["", false],
  ])("%j valid: %s", (pin, valid) => {
    expect(isValidPin(pin)).toBe(valid);
  });

  it.each([
    ["12ab34", "1234"],
    ["1 2-3", "123"],
    ["1234567890", "12345678"],
    ["١٢٣", "123"],
    ["۲۴۶۸", "2468"],
  ])("keeps the digits of %j", (typed, kept) => {
    expect(pinDigits(typed)).toBe(kept);
  });
});

describe("parseUtcStamp", () => {
  it.each([
    ["2024-05-01 10:00:00", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T10:00:00", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T10:00:00Z", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T10:00:00z", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T12:00:00+0200", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T05:00:00-05:00", "2024-05-01T10:00:00.000Z"],
    ["2024-05-01T10:00:00.250+00:00", "2024-05-01T10:00:00.250Z"],
  ])("%s is %s", (stamp, instant) => {
    expect(parseUtcStamp(stamp).toISOString()).toBe(instant);
  });

  it("gives an invalid date for text that is no stamp", () => {
    expect(Number.isNaN(parseUtcStamp("yesterday").getTime())).toBe(true);
  });
});
