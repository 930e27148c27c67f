// Money and quantities between what people type and read (pounds, kilos, litres, pieces) and
// what the backend stores (cents, milli-units of the base unit, milli-cents per base unit).
// Every conversion works on the decimal digits, so no binary fraction reaches a stored integer.
import { parseMilli, parseMoneyCents, parseScaled, type CommaRule } from "./format";

export type BaseUnit = "G" | "ML" | "PCS";

interface UnitInfo {
  // What a person counts in: kilos, litres, pieces.
  displayName: string;
  // Base units per display unit, as a power of ten.
  factorDigits: number;
  // What recipes are written in: grams, millilitres, pieces.
  baseName: string;
  code: string;
}

export const UNITS: Record<BaseUnit, UnitInfo> = {
  G: { displayName: "كيلو", factorDigits: 3, baseName: "جرام", code: "g" },
  ML: { displayName: "لتر", factorDigits: 3, baseName: "مل", code: "ml" },
  PCS: { displayName: "قطعة", factorDigits: 0, baseName: "قطعة", code: "pcs" },
};

// An unknown unit is counted as pieces: nothing is scaled that should not be.
const unit = (u: string): UnitInfo => UNITS[u as BaseUnit] ?? UNITS.PCS;

export const displayUnitName = (u: string) => unit(u).displayName;
export const baseUnitName = (u: string) => unit(u).baseName;
export const unitFactor = (u: string) => 10 ** unit(u).factorDigits;

// --- writing -------------------------------------------------------------------------------

export interface DecimalStyle {
  maxDecimals: number;
  minDecimals?: number;
  grouped?: boolean;
}

// `value` counted in units of 10^-places, written with at most `maxDecimals` decimals (rounded
// half away from zero, as the page's number formats do), trailing zeros dropped down to
// `minDecimals`, Latin digits.
export function formatDecimal(value: number, places: number, style: DecimalStyle): string {
  const { maxDecimals, minDecimals = 0, grouped = false } = style;
  const negative = value < 0;
  let magnitude = BigInt(Math.abs(Math.trunc(value)));
  let scale = places;
  if (maxDecimals < scale) {
    const divisor = 10n ** BigInt(scale - maxDecimals);
    magnitude = (magnitude + divisor / 2n) / divisor;
    scale = maxDecimals;
  }
  const unitSize = 10n ** BigInt(scale);
  const whole = magnitude / unitSize;
  let fraction = scale > 0 ? (magnitude % unitSize).toString().padStart(scale, "0") : "";
  fraction = fraction.replace(/0+$/, "");
  if (fraction.length < minDecimals) fraction = fraction.padEnd(minDecimals, "0");
  const wholeText = grouped ? whole.toLocaleString("en-US") : whole.toString();
  const sign = negative && magnitude !== 0n ? "-" : "";
  return `${sign}${wholeText}${fraction ? "." + fraction : ""}`;
}

// --- money ---------------------------------------------------------------------------------

// Pounds as typed in a price field: an empty text is no amount (0); null when the text is no
// number. The catalog's and the options' prices read their first comma as the decimal point.
export function poundsToCents(text: string, rule: CommaRule = "grouping"): number | null {
  if (text.trim() === "") return 0;
  return parseMoneyCents(text, rule);
}

// The shortest form that still gives the cents back: 150 is "1.5", 200 is "2".
export const centsShort = (cents: number) => formatDecimal(cents, 2, { maxDecimals: 2 });

// --- quantities ----------------------------------------------------------------------------

// A quantity in the base unit (grams, millilitres, pieces) as typed in a recipe: the Arabic
// comma is a decimal mark too. Null when the text is no number.
export function parseBaseQuantity(text: string): number | null {
  return parseMilli(text, "decimal");
}

export const formatBaseQuantity = (milli: number) =>
  formatDecimal(milli, 3, { maxDecimals: 3, grouped: true });

// A quantity typed in display units (kilos for a weighed material) in milli-units of the base
// unit; null when the text is no number.
export function displayToMilli(text: string, u: string): number | null {
  return parseScaled(text, 3 + unit(u).factorDigits);
}

export function milliToDisplay(milli: number, u: string, maxDecimals = 3): string {
  return formatDecimal(milli, 3 + unit(u).factorDigits, { maxDecimals, grouped: true });
}

// A price typed in pounds per display unit (120 pounds a kilo) in milli-cents per base unit
// (12,000 a gram); null when the text is no number.
export function priceToMilliCents(text: string, u: string): number | null {
  return parseScaled(text, 5 - unit(u).factorDigits);
}

// Milli-cents per base unit in pounds per display unit.
export function costPerDisplayUnit(milliCents: number, u: string, style: DecimalStyle): string {
  return formatDecimal(milliCents, 5 - unit(u).factorDigits, style);
}

// A price per display unit with every decimal it was stored with (a piece at 0.125 keeps its
// third), and never fewer than two.
export const priceText = (milliCents: number, u: string, grouped = false) =>
  costPerDisplayUnit(milliCents, u, { maxDecimals: 5, minDecimals: 2, grouped });
