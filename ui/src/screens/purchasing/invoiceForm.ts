// The purchase invoice form between what is typed and what is sent: the lines, the live
// preview of the totals (the backend prices the invoice; this only helps the user) and the
// create or update input.
import type { RawMaterialDto } from "../../shell/commands";
import { amountInput, amountText, notANumber, parseMoneyCents, readDecimal } from "../../shell/format";
import { displayToMilli, milliToDisplay, priceText, priceToMilliCents } from "../../shell/units";
import type { Invoice, Supplier } from "./records";

export interface InvoiceFields {
  supplierId: number;
  supplierInvoiceRef: string;
  invoiceDate: string;
  dueDate: string;
  taxEgp: string;
  notes: string;
  discountPercent: string;
  discountAmountEgp: string;
}

export interface InvoiceLine {
  rawMaterialId: number;
  rawMaterialName: string;
  rawMaterialSku: string;
  baseUnit: string;
  quantity: string;
  unitCostEgp: string;
  discountPercent: string;
  // What a line of a saved invoice held when the form opened. Its fields show the quantity and
  // the price rounded to the places they allow, so while neither is changed the stored values
  // go back instead: opening and saving an invoice changes nothing.
  stored?: StoredLine;
}

export interface StoredLine {
  quantity: string;
  unitCostEgp: string;
  quantityMilli: number;
  unitCostMilliCents: number;
  grossCents: number;
}

// The stored values of a line whose quantity and price are as the form opened them.
const untouched = (line: InvoiceLine): StoredLine | null =>
  line.stored && line.stored.quantity === line.quantity && line.stored.unitCostEgp === line.unitCostEgp
    ? line.stored
    : null;

const lineGrossCents = (line: InvoiceLine) =>
  untouched(line)?.grossCents ?? roundHalfUp(num(line.quantity) * num(line.unitCostEgp) * 100);

export interface LineSelection {
  rawMaterialId: number | null;
  quantity: string;
  unitCostEgp: string;
  discountPercent: string;
}

export interface InvoiceFormState {
  editedId: number | null;
  fields: InvoiceFields;
  lines: InvoiceLine[];
  selection: LineSelection;
}

// A typed decimal ("," may be the mark); empty or unreadable counts as 0.
export function num(text: string): number {
  return readDecimal(text) ?? 0;
}

// To the nearest whole number, halves upwards, after dropping the binary noise of a product
// of decimals (12.345 × 100 is 1234.4999… in floating point and must give 1235).
export const roundHalfUp = (x: number) => Math.floor(Number(x.toPrecision(15)) + 0.5);

// Percent p of amount a, with p first turned into whole basis points.
export const percentPart = (amount: number, percent: number) =>
  roundHalfUp((amount * roundHalfUp(percent * 100)) / 10_000);

export interface Preview {
  grossCents: number;
  lineDiscountCents: number;
  netBeforeInvoiceDiscount: number;
  invoiceDiscountCents: number;
  // The applied invoice discount as spread over the lines, in line order.
  shares: number[];
  netCents: number;
  error: string | null;
}

export function previewTotals(lines: readonly InvoiceLine[], invoicePercent: string, invoiceAmount: string): Preview {
  let grossCents = 0;
  let lineDiscountCents = 0;
  const nets = lines.map((line) => {
    const gross = lineGrossCents(line);
    const discount = percentPart(gross, num(line.discountPercent));
    grossCents += gross;
    lineDiscountCents += discount;
    return gross - discount;
  });
  const n = grossCents - lineDiscountCents;
  const percent = num(invoicePercent);
  const requested = percentPart(n, percent) + roundHalfUp(num(invoiceAmount) * 100);
  let error: string | null = requested > n ? "خصم الفاتورة أكبر من قيمتها." : null;
  if (percent < 0 || percent > 100) error = "نسبة الخصم لازم تكون من 0 لـ 100%.";
  const applied = Math.min(requested, n);
  const shares = nets.map(() => 0);
  if (n > 0 && applied > 0) {
    let given = 0;
    nets.forEach((net, i) => {
      if (i === nets.length - 1) shares[i] = applied - given;
      else {
        shares[i] = Math.floor((applied * net) / n);
        given += shares[i]!;
      }
    });
  }
  return {
    grossCents,
    lineDiscountCents,
    netBeforeInvoiceDiscount: n,
    invoiceDiscountCents: applied,
    shares,
    netCents: n - applied,
    error,
  };
}

// The per-line figure of the add row and the lines table, in floating point as shown, written
// as the totals are.
export const lineTotalText = (quantity: string, price: string, discount: string) =>
  amountText(roundHalfUp(num(quantity) * num(price) * (1 - num(discount) / 100) * 100));

// The figure of a line in the table: a stored line's from its stored gross.
export function lineNetText(line: InvoiceLine): string {
  if (!untouched(line)) return lineTotalText(line.quantity, line.unitCostEgp, line.discountPercent);
  const gross = lineGrossCents(line);
  return amountText(gross - percentPart(gross, num(line.discountPercent)));
}

// The material's current cost per display unit, as a price field holds it.
export const materialPrice = (m: RawMaterialDto) => priceText(m.costPerBaseUnitMilliCents, m.baseUnit);

// The quantity and price cells of the lines table, as the page writes quantities and prices; a
// text that reads as no number is shown as typed.
export function lineQuantityText(line: InvoiceLine): string {
  const milli = untouched(line)?.quantityMilli ?? displayToMilli(line.quantity, line.baseUnit);
  return milli === null ? line.quantity : milliToDisplay(milli, line.baseUnit);
}

export function linePriceText(line: InvoiceLine): string {
  const milliCents = untouched(line)?.unitCostMilliCents ?? priceToMilliCents(line.unitCostEgp, line.baseUnit);
  return milliCents === null ? line.unitCostEgp : priceText(milliCents, line.baseUnit, true);
}

export const pickSelection = (m: RawMaterialDto): LineSelection => ({
  rawMaterialId: m.id,
  quantity: "1",
  unitCostEgp: materialPrice(m),
  discountPercent: "",
});

const emptySelection: LineSelection = { rawMaterialId: null, quantity: "1", unitCostEgp: "", discountPercent: "" };

export const firstSupplierId = (suppliers: readonly Supplier[]) =>
  (suppliers.find((s) => s.isActive) ?? suppliers[0])?.id ?? 0;

export function newInvoiceForm(
  suppliers: readonly Supplier[],
  materials: readonly RawMaterialDto[],
  now: Date,
): InvoiceFormState {
  return {
    editedId: null,
    fields: {
      supplierId: firstSupplierId(suppliers),
      supplierInvoiceRef: "",
      invoiceDate: now.toISOString().slice(0, 10),
      dueDate: "",
      taxEgp: "0.00",
      notes: "",
      discountPercent: "",
      discountAmountEgp: "",
    },
    lines: [],
    selection: materials[0] ? pickSelection(materials[0]) : emptySelection,
  };
}

const percentText = (p: number | null) => (p === null || p === 0 ? "" : String(p));

export function editInvoiceForm(invoice: Invoice, materials: readonly RawMaterialDto[]): InvoiceFormState {
  const amount = invoice.discountAmountCents;
  return {
    editedId: invoice.id,
    fields: {
      supplierId: invoice.supplierId,
      supplierInvoiceRef: invoice.supplierInvoiceRef ?? "",
      invoiceDate: invoice.invoiceDate,
      dueDate: invoice.dueDate ?? "",
      taxEgp: amountInput(invoice.taxCents),
      notes: invoice.notes ?? "",
      discountPercent: percentText(invoice.discountPercent),
      discountAmountEgp: amount === null || amount === 0 ? "" : amountInput(amount),
    },
    lines: invoice.items.map((item) => {
      const quantity = milliToDisplay(item.quantityMilli, item.baseUnit).replace(/,/g, "");
      const unitCostEgp = priceText(item.unitCostMilliCents, item.baseUnit);
      return {
        rawMaterialId: item.rawMaterialId,
        rawMaterialName: item.rawMaterialName,
        rawMaterialSku: item.rawMaterialSku,
        baseUnit: item.baseUnit,
        quantity,
        unitCostEgp,
        discountPercent: percentText(item.discountPercent),
        stored: {
          quantity,
          unitCostEgp,
          quantityMilli: item.quantityMilli,
          unitCostMilliCents: item.unitCostMilliCents,
          grossCents: item.grossTotalCents,
        },
      };
    }),
    selection: materials[0] ? pickSelection(materials[0]) : emptySelection,
  };
}

export type { Checked } from "../../shell/forms/checked";
import type { Checked } from "../../shell/forms/checked";

export function addLine(selection: LineSelection, materials: readonly RawMaterialDto[]): Checked<InvoiceLine> {
  const material = materials.find((m) => m.id === selection.rawMaterialId);
  if (!material) return { error: "يرجى تحديد مادة خام صحيحة" };
  const discount = num(selection.discountPercent);
  if (discount < 0 || discount > 100) return { error: "خصم الصنف لازم يكون من 0 لـ 100%" };
  if (num(selection.quantity) <= 0) return { error: "الكمية يجب أن تكون أكبر من صفر" };
  if (num(selection.unitCostEgp) <= 0) return { error: "سعر الوحدة يجب أن يكون أكبر من صفر" };
  return {
    value: {
      rawMaterialId: material.id,
      rawMaterialName: material.name,
      rawMaterialSku: material.sku,
      baseUnit: material.baseUnit,
      quantity: selection.quantity,
      unitCostEgp: selection.unitCostEgp,
      discountPercent: selection.discountPercent,
    },
  };
}

// What the selection keeps after a line is added: the material and its price.
export const afterAdd = (selection: LineSelection): LineSelection => ({ ...selection, quantity: "1", discountPercent: "" });

const percentOrNull = (text: string) => (num(text) === 0 ? null : num(text));
const trimmedOrNull = (text: string) => (text.trim() === "" ? null : text.trim());
const centsOf = (text: string) => parseMoneyCents(text) ?? 0;

// The invoice's own figures that may be left empty; one that holds text that is no number is
// named before anything is sent.
const INVOICE_FIGURES: [keyof InvoiceFields, string][] = [
  ["taxEgp", "ضريبة الفاتورة"],
  ["discountPercent", "خصم على الفاتورة كلها"],
  ["discountAmountEgp", "أو خصم بمبلغ"],
];

// The tax as sent: nothing below zero.
export const taxCentsOf = (fields: InvoiceFields) => Math.max(centsOf(fields.taxEgp), 0);

export interface InvoiceSave {
  command: "create" | "update";
  input: Record<string, unknown>;
}

export function invoiceToSave(form: InvoiceFormState): Checked<InvoiceSave> {
  const { fields, lines, editedId } = form;
  if (lines.length === 0) return { error: "يجب إضافة بند واحد على الأقل لفاتورة المشتريات" };
  if (!fields.supplierId) return { error: "يرجى اختيار المورد" };
  for (const [key, label] of INVOICE_FIGURES) {
    const text = String(fields[key] ?? "");
    if (text.trim() !== "" && readDecimal(text) === null) return { error: notANumber(label) };
  }
  const amount = centsOf(fields.discountAmountEgp);
  const common = {
    supplierInvoiceRef: trimmedOrNull(fields.supplierInvoiceRef),
    invoiceDate: fields.invoiceDate,
    dueDate: trimmedOrNull(fields.dueDate),
    taxCents: taxCentsOf(fields),
    notes: trimmedOrNull(fields.notes),
    items: lines.map((line) => {
      const kept = untouched(line);
      return {
        rawMaterialId: line.rawMaterialId,
        quantityMilli: kept?.quantityMilli ?? displayToMilli(line.quantity, line.baseUnit) ?? 0,
        unitCostMilliCents: kept?.unitCostMilliCents ?? priceToMilliCents(line.unitCostEgp, line.baseUnit) ?? 0,
        discountPercent: percentOrNull(line.discountPercent),
      };
    }),
    discountPercent: percentOrNull(fields.discountPercent),
    discountAmountCents: amount === 0 ? null : amount,
  };
  return editedId === null
    ? { value: { command: "create", input: { supplierId: fields.supplierId, ...common } } }
    : { value: { command: "update", input: { id: editedId, ...common } } };
}
