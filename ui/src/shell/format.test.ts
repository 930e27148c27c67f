// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  deltaMoney,
  formatMoney,
  formatMoneyPlain,
  isValidPin,
  leadingWhole,
  moneyText,
  notANumber,
  parseMilli,
  parseMoneyCents,
  parseUtcStamp,
  pinDigits,
  pinText,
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
  // One table over the one reader: every field reads its text through it, under its comma rule.
  // text, cents where "," only groups thousands, cents where the first comma is the point
  it.each([
    ["12", 1200, 1200],
    ["12.5", 1250, 1250],
    [" 7.25 ", 725, 725],
    [".5", 50, 50],
    ["3.", 300, 300],
    ["1.005", 101, 101],
    ["1.004", 100, 100],
    ["0.125", 13, 13],
    ["2.675", 268, 268],
    ["-0.125", -12, -12],
    ["-0.126", -13, -13],
    ["-1.5", -150, -150],
    ["0.001", 0, 0],
    // Thousands between groups of three, and the comma that is the decimal point.
    ["1,500", 150000, 150],
    ["1,500.50", 150050, null],
    ["1,234,567", 123456700, null],
    ["12,5", null, 1250],
    ["1,50", null, 150],
    ["1,5000", null, 150],
    [",5", null, 50],
    ["1,", null, 100],
    ["0,500", null, 50],
    ["1500,", null, 150000],
    // An Arabic keyboard's digits, its thousands separator "٬" and decimal separator "٫".
    ["٤٥", 4500, 4500],
    ["١٢٫٥", 1250, 1250],
    ["۱۲٫۵۰", 1250, 1250],
    ["١٬٥٠٠", 150000, 150000],
    ["۱٬۵۰۰٫۲۵", 150025, 150025],
    ["١٬٥٠٠,٥", null, 150050],
    ["٣,٧٥", null, 375],
    ["١٬٥", null, null],
    ["1,500٫5", 150050, null],
    ["١٢،٥", null, 1250],
  ])("%j is %j cents, or %j where the first comma is the point", (text, grouping, decimal) => {
    expect(parseMoneyCents(text)).toBe(grouping);
    expect(parseMoneyCents(text, "grouping")).toBe(grouping);
    expect(parseMoneyCents(text, "decimal")).toBe(decimal);
  });

  it.each(["", "  ", "abc", "1.2.3", "1,2,3", "١٢٫٣٫٤", "-", ".", "1e3", "12 ج", "1 500", "1,500,00", "+-1"])("refuses %j under either rule, never as 0", (text) => {
    expect(parseMoneyCents(text)).toBeNull();
    expect(parseMoneyCents(text, "decimal")).toBeNull();
  });

  it.each([
    ["1.5", 1500, 1500],
    ["0,0005", null, 1],
    ["0.0004", 0, 0],
    ["2", 2000, 2000],
    ["1,535", 1535000, 1535],
  ])("%s base units are %j milli-units, %j with the comma as the point", (text, grouping, decimal) => {
    expect(parseMilli(text)).toBe(grouping);
    expect(parseMilli(text, "decimal")).toBe(decimal);
  });

  it("names the field that holds no number, with how a number is written", () => {
    expect(notANumber("عهدة البداية")).toBe("«عهدة البداية» لازم يكون رقم واحد، زي 1500 أو 1,500.50.");
    expect(notANumber("المبلغ", "decimal")).toBe("«المبلغ» لازم يكون رقم واحد، زي 1500 أو 12,5.");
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
    ["٢,٥", null, null, null],
    ["٢٬٥٠٠", 2500, 2500, 2500],
    ["2,500.5", 2500.5, null, 2500],
    ["1,500 قطعة", null, null, 1500],
    ["٢.", 2, null, 2],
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
    ["١٢٣٤", true],
    ["۱۲۳۴۵", true],
    ["١٢٣", false],
    ["١٢٫٤٥", false],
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

  it("sends a PIN in Latin digits and leaves everything else as typed", () => {
    expect(pinText("٢٤٦٨")).toBe("2468");
    expect(pinText(" ۲۴6٨٫")).toBe(" 2468٫");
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
