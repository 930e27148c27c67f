// The stock-loss corrections' figures: the quantity in the base unit as the list shows it and
// the total of the rows picked.
import { formatDecimal } from "../../shell/units";

export interface StockLossRow {
  id: number;
  at: string;
  material: string;
  unit: string;
  quantityMilli: number;
  valueCents: number;
  kind: string;
  notes: string | null;
  by: string;
}

const LOSS_UNITS: Record<string, string> = { G: "جم", ML: "مل", PCS: "قطعة" };

export function lossQuantity(row: StockLossRow): string {
  const amount = formatDecimal(row.quantityMilli, 3, { maxDecimals: 3 });
  const unit = LOSS_UNITS[row.unit] ?? row.unit;
  return unit === "" ? amount : `${amount} ${unit}`;
}

export const selectedTotal = (rows: readonly StockLossRow[], picked: ReadonlySet<number>) =>
  rows.reduce((sum, r) => (picked.has(r.id) ? sum + r.valueCents : sum), 0);
