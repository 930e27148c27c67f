// Display and input rules shared by every screen: money, quantities, PINs and backend stamps.

const CURRENCY = " ج.م";
export const DATE_LOCALE = "ar-EG-u-nu-latn";

function splitCents(cents: number): { sign: string; whole: number; fraction: string } {
  const abs = Math.abs(Math.trunc(cents));
  return {
    sign: cents < 0 && abs !== 0 ? "-" : "",
    whole: Math.floor(abs / 100),
    fraction: String(abs % 100).padStart(2, "0"),
  };
}

// Built from the integer count so that no binary fraction can show up in the last digit.
export function formatMoney(cents: number): string {
  const { sign, whole, fraction } = splitCents(cents);
  return `${sign}${whole.toLocaleString("en-US")}.${fraction}`;
}

export function formatMoneyPlain(cents: number): string {
  const { sign, whole, fraction } = splitCents(cents);
  return `${sign}${whole}.${fraction}`;
}

// Screens draw amounts through the figure component (shell/forms/Figure) or, where only text
// is taken (an <option>, a tooltip, a notice, a question), through the text forms below: a bare
// "-45.00" inside right-to-left text is laid out as "45.00-".

// An amount with its sign in front: a leading minus when negative, and a plus too when asked for
// (a bonus, a price that goes up). Zero has no sign.
export const signedMoney = (cents: number, plus = false) => (plus && cents > 0 ? "+" : "") + formatMoney(cents);

// A change written as its direction and its size, "+250.50" or "−500.00" with the minus sign
// (U+2212), as the balance history and the staff's pay write a movement.
export const deltaMoney = (cents: number) => (cents > 0 ? "+" : cents < 0 ? "\u2212" : "") + formatMoney(Math.abs(cents));

// A signed figure is isolated left to right (U+2066 … U+2069), so its sign stays before its
// digits whatever text surrounds it; an unsigned one is left as it is.
const isolated = (figure: string) => (/^[+-]/.test(figure) ? `\u2066${figure}\u2069` : figure);

export const amountText = (cents: number, plus = false) => isolated(signedMoney(cents, plus));

// Without thousands separators, as the till writes its prices and totals.
export const amountPlain = (cents: number) => isolated(formatMoneyPlain(cents));

export function moneyText(cents: number): string {
  return amountText(cents) + CURRENCY;
}

// The text an amount field starts with: as a person would type it, nothing around the digits.
export const amountInput = (cents: number) => formatMoneyPlain(cents);

// --- numbers as typed: every number field reads its text through these --------------------

// The digits of an Arabic keyboard as the Latin ones: Arabic-Indic (٠-٩), Eastern Arabic-Indic
// (۰-۹), and the Arabic decimal separator "٫" as ".".
const digitsAsLatin = (text: string) =>
  text
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0));
export const latinDigits = (text: string) => digitsAsLatin(text).replace(/\u066B/g, ".");

// How a field reads a comma. "grouping": "," and "٬" only separate thousands, in groups of
// three ("1,500" is fifteen hundred, "1,50" no number), and "." or "٫" is the decimal point.
// "decimal": the fields that say so read their first comma ("," or "،") as the decimal point
// ("12,5" is 12.50, "1,500" is 1.50); "٬" still only separates thousands.
export type CommaRule = "grouping" | "decimal";

interface Figure {
  negative: boolean;
  whole: string;
  point: boolean;
  fraction: string;
}

const GROUPED_WHOLE = /^(?:\d+|[1-9]\d{0,2}(?:,\d{3})+)$/;

// The one reader: the sign, whole digits and fraction digits of a text that is one number and
// nothing else, or null.
function readFigure(text: string, rule: CommaRule): Figure | null {
  let typed = latinDigits(text).trim();
  if (rule === "decimal") typed = typed.replace(/[,\u060C]/, ".").replace(/\u066C/g, ",");
  else typed = typed.replace(/\u066C/g, ",");
  const match = /^([+-]?)([\d,]*)(\.(\d*))?$/.exec(typed);
  if (!match) return null;
  const [, sign, wholeText = "", point, fraction = ""] = match;
  if (wholeText === "" && fraction === "") return null;
  if (wholeText !== "" && !GROUPED_WHOLE.test(wholeText)) return null;
  return { negative: sign === "-", whole: wholeText.replace(/,/g, ""), point: point !== undefined, fraction };
}

// A typed decimal, or null when the text is not one number.
export function readDecimal(text: string, rule: CommaRule = "grouping"): number | null {
  const figure = readFigure(text, rule);
  if (!figure) return null;
  const value = Number(`${figure.negative ? "-" : ""}${figure.whole || "0"}.${figure.fraction || "0"}`);
  return Number.isFinite(value) ? value : null;
}

// A whole number with an optional sign and nothing else (thousands grouped or not), or null.
export function readWhole(text: string): number | null {
  const figure = readFigure(text, "grouping");
  if (!figure || figure.whole === "" || figure.point) return null;
  const value = Number(`${figure.negative ? "-" : ""}${figure.whole}`);
  return Number.isSafeInteger(value) ? value || 0 : null;
}

// The whole part of what was typed at its start ("3.7" is 3, "-2" is -2, "12 قطعة" is 12,
// "1,500" is 1500), or null when it starts with no number or with commas that are no thousands
// ("1,5" is neither 1 nor 15).
export function leadingWhole(text: string): number | null {
  const match = /^\s*([+-]?)(\d+(?:,\d+)*)/.exec(latinDigits(text).replace(/\u066C/g, ","));
  if (!match) return null;
  const [, sign = "", digits = ""] = match;
  if (digits.includes(",") && !GROUPED_WHOLE.test(digits)) return null;
  const value = Number(sign + digits.replace(/,/g, ""));
  return Number.isSafeInteger(value) ? value || 0 : null;
}

// A typed decimal scaled by 10^places and rounded half upwards, done on the digits themselves:
// 1.005 pounds is 101 cents, which floating-point multiplication misses. Null when the text is
// not one number.
export function parseScaled(text: string, places: number, rule: CommaRule = "grouping"): number | null {
  const figure = readFigure(text, rule);
  if (!figure) return null;
  const { negative, whole, fraction } = figure;
  const kept = (fraction + "0".repeat(places)).slice(0, places);
  const rest = fraction.slice(places);
  const magnitude = Number(whole || "0") * 10 ** places + Number(kept || "0");
  if (!Number.isSafeInteger(magnitude)) return null;
  const first = rest.length > 0 ? Number(rest[0]) : 0;
  const beyondHalf = first > 5 || (first === 5 && /[1-9]/.test(rest.slice(1)));
  const isHalf = first === 5 && !beyondHalf;
  let value: number;
  if (negative) {
    // Upwards means towards +∞: -0.125 pounds is -12 cents.
    value = -(magnitude + (beyondHalf ? 1 : 0));
  } else {
    value = magnitude + (beyondHalf || isHalf ? 1 : 0);
  }
  return value === 0 ? 0 : value;
}

export const parseMoneyCents = (text: string, rule: CommaRule = "grouping") => parseScaled(text, 2, rule);
export const parseMilli = (text: string, rule: CommaRule = "grouping") => parseScaled(text, 3, rule);

// An amount field's cents, or the field's refusal: no text is ever taken for 0. `empty` is the
// amount a field left empty stands for, where the form lets it be left empty.
export function amountField(
  text: string,
  label: string,
  { rule = "grouping", empty }: { rule?: CommaRule; empty?: number } = {},
): { cents: number } | { error: string } {
  if (empty !== undefined && text.trim() === "") return { cents: empty };
  const cents = parseMoneyCents(text, rule);
  return cents === null ? { error: notANumber(label, rule) } : { cents };
}

// What a field says when its text is not one number: the field's own name, and how a number
// is written in it.
export const notANumber = (label: string, rule: CommaRule = "grouping") =>
  rule === "grouping"
    ? `«${label}» لازم يكون رقم واحد، زي 1500 أو 1,500.50.`
    : `«${label}» لازم يكون رقم واحد، زي 1500 أو 12,5.`;

// A PIN is its digits whatever keyboard typed them: "٢٤٦٨" is the PIN 2468, here as at the
// backend, so a PIN set before in Latin digits still signs in.
export const pinText = digitsAsLatin;
export const isValidPin = (text: string) => /^[0-9]{4,8}$/.test(pinText(text));
// PIN inputs keep only ASCII digits, at most eight of them.
export const pinDigits = (text: string) => pinText(text).replace(/[^0-9]/g, "").slice(0, 8);

const ZONE_SUFFIX = /(?:[zZ]|[+-]\d{2}:?\d{2})$/;

// Backend stamps are UTC written without a zone; anything that names its zone keeps it.
export function parseUtcStamp(text: string): Date {
  const trimmed = text.trim();
  if (ZONE_SUFFIX.test(trimmed)) return new Date(trimmed);
  return new Date(trimmed.replace(" ", "T") + "Z");
}

export function formatStamp(text: string, options: Intl.DateTimeFormatOptions): string {
  const date = parseUtcStamp(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(DATE_LOCALE, options).format(date);
}
