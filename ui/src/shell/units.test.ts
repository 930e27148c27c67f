import { describe, expect, it } from "vitest";
import {
  centsShort,
  costPerDisplayUnit,
  displayToMilli,
  formatBaseQuantity,
  formatDecimal,
  milliToDisplay,
  parseBaseQuantity,
  poundsToCents,
  priceToMilliCents,
} from "./units";

describe("pounds typed into a price field", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["12", 1200],
    ["1,250", 125000],
    ["12.50", 1250],
    ["0.01", 1],
    ["1000000", 100000000],
    ["1000000.01", 100000001],
    ["0.125", 13],
    ["-3", -300],
  ])("%j is %i cents", (text, cents) => {
    expect(poundsToCents(text)).toBe(cents);
  });

  it("reads the first comma as the decimal point where the field says so", () => {
    expect(poundsToCents("12,5", "decimal")).toBe(1250);
    expect(poundsToCents("1,250", "decimal")).toBe(125);
    expect(poundsToCents("12,5")).toBeNull();
  });

  it.each(["abc", "12 ج", "1.2.3", "12,5,0", "١٢ ج", "1e3", "."])("%j is no amount", (text) => {
    expect(poundsToCents(text)).toBeNull();
  });

  it.each([
    [150, "1.5"],
    [200, "2"],
    [5, "0.05"],
    [0, "0"],
    [250, "2.5"],
    [100000000, "1000000"],
  ])("%i cents are shown as %s", (cents, text) => {
    expect(centsShort(cents)).toBe(text);
  });
});

describe("quantities in display units", () => {
  it.each([
    ["1.5", "G", 1500000],
    ["0.25", "ML", 250000],
    ["2.5", "G", 2500000],
    ["-0.25", "G", -250000],
    ["3", "PCS", 3000],
    ["0.5", "PCS", 500],
    ["0٫001", "G", 1000],
    ["1,000", "PCS", 1000000],
    ["0.0000005", "G", 1],
    ["0.0000004", "G", 0],
  ])("%s %s is %i milli-units", (text, u, milli) => {
    expect(displayToMilli(text, u)).toBe(milli);
  });

  it.each(["", "كيلو", "1.5kg", "1/2", "--1"])("%j is no quantity", (text) => {
    expect(displayToMilli(text, "G")).toBeNull();
  });

  it.each([
    [2500000, "G", 3, "2.5"],
    [1234567890, "ML", 3, "1,234.568"],
    [1500, "PCS", 3, "1.5"],
    [-250000, "G", 3, "-0.25"],
    [1005, "G", 2, "0"],
    [5000000, "G", 2, "5"],
    [1234, "PCS", 2, "1.23"],
  ])("%i milli-units of %s show as %s (at most %i decimals)", (milli, u, decimals, text) => {
    expect(milliToDisplay(milli, u, decimals)).toBe(text);
  });
});

describe("prices per display unit", () => {
  it.each([
    ["120", "G", 12000],
    ["0.25", "ML", 25],
    ["0.125", "PCS", 12500],
    ["4٫5", "PCS", 450000],
    ["0.005", "G", 1],
  ])("%s pounds a unit of %s is %i milli-cents a base unit", (text, u, milliCents) => {
    expect(priceToMilliCents(text, u)).toBe(milliCents);
  });

  it.each([
    [12000, "G", "120.00"],
    [12500, "PCS", "0.13"],
    [1, "ML", "0.01"],
    [0, "G", "0.00"],
  ])("%i milli-cents a base unit of %s are %s pounds a display unit", (milliCents, u, text) => {
    expect(costPerDisplayUnit(milliCents, u, { maxDecimals: 2, minDecimals: 2 })).toBe(text);
  });
});

describe("recipe quantities in the base unit", () => {
  it.each([
    ["0.5", 500],
    [" 18 ", 18000],
    ["2,5", 2500],
    ["2،5", 2500],
    ["0.0005", 1],
    ["0", 0],
  ])("%j is %i milli-units", (text, milli) => {
    expect(parseBaseQuantity(text)).toBe(milli);
  });

  it.each(["", "جرام", "2،5،1", "1,2.3"])("%j is no quantity", (text) => {
    expect(parseBaseQuantity(text)).toBeNull();
  });

  it.each([
    [500, "0.5"],
    [18000, "18"],
    [1500000, "1,500"],
    [1, "0.001"],
  ])("%i milli-units read %s", (milli, text) => {
    expect(formatBaseQuantity(milli)).toBe(text);
  });
});

describe("formatDecimal", () => {
  it.each([
    [12345, 2, { maxDecimals: 2, minDecimals: 2 }, "123.45"],
    [-5, 2, { maxDecimals: 1 }, "-0.1"],
    [-4, 2, { maxDecimals: 1 }, "0"],
    [9007199254740991, 3, { maxDecimals: 3, grouped: true }, "9,007,199,254,740.991"],
    [7, 0, { maxDecimals: 2, minDecimals: 2 }, "7.00"],
  ])("%i at %i places with %o is %s", (value, places, style, text) => {
    expect(formatDecimal(value, places, style)).toBe(text);
  });
});
