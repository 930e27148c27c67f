// The ingredient lines of the recipe being edited: typed in grams, millilitres or pieces, costed
// from the material list, and turned into the items of a new recipe version.
import { formatDecimal } from "../../shell/units";
import { parseMilli } from "../../shell/format";

export interface RecipeLine {
  rawMaterialId: number;
  // In the base unit, as typed.
  quantity: string;
  isCritical: boolean;
}

export interface RecipeItem {
  rawMaterialId: number;
  quantityMilli: number;
  isCritical: boolean;
}

export const linesFromItems = (items: readonly RecipeItem[]): RecipeLine[] =>
  items.map((i) => ({
    rawMaterialId: i.rawMaterialId,
    quantity: formatDecimal(i.quantityMilli, 3, { maxDecimals: 3 }),
    isCritical: i.isCritical,
  }));

// Only for the cost shown beside a line; a recipe is saved only when every quantity reads.
const milliOf = (quantity: string) => parseMilli(quantity) ?? 0;

// The first line whose quantity is text that is no number: the recipe is not saved with it.
export const unreadLine = (lines: readonly RecipeLine[]) => lines.find((l) => parseMilli(l.quantity) === null) ?? null;

export const itemsToSave = (lines: readonly RecipeLine[]): RecipeItem[] =>
  lines.map((l) => ({ rawMaterialId: l.rawMaterialId, quantityMilli: milliOf(l.quantity), isCritical: l.isCritical }));

// Quantity × milli-cents per base unit, in pounds with two decimals. Milli-units times
// milli-cents are 10^-8 pounds.
export function lineCostText(quantity: string, costPerBaseUnitMilliCents: number | null): string {
  if (costPerBaseUnitMilliCents === null) return "0.00";
  const product = BigInt(milliOf(quantity)) * BigInt(costPerBaseUnitMilliCents);
  return formatBig(product, 8);
}

// formatDecimal for values beyond the safe integers: round half away from zero to two places.
function formatBig(value: bigint, places: number): string {
  const negative = value < 0n;
  const magnitude = negative ? -value : value;
  const divisor = 10n ** BigInt(places - 2);
  const cents = (magnitude + divisor / 2n) / divisor;
  const text = `${cents / 100n}.${(cents % 100n).toString().padStart(2, "0")}`;
  return negative && cents !== 0n ? "-" + text : text;
}

// Basis points as a percentage with one decimal: 6842 is "68.4%".
export const marginText = (bp: number) => formatDecimal(bp, 2, { maxDecimals: 1, minDecimals: 1 }) + "%";
