// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import type { RawMaterialDto } from "../../shell/commands";
import {
  addLine,
  editInvoiceForm,
  invoiceToSave,
  lineNetText,
  linePriceText,
  lineQuantityText,
  lineTotalText,
  newInvoiceForm,
  percentPart,
  previewTotals,
  type InvoiceFields,
  type InvoiceFormState,
  type InvoiceLine,
} from "./invoiceForm";
import type { Invoice, Supplier } from "./records";

const material = (id: number, name: string, baseUnit: string, costPerBaseUnitMilliCents: number): RawMaterialDto => ({
  id,
  sku: `RM-${id}`,
  name,
  category: "DAIRY",
  baseUnit,
  currentStockMilli: 0,
  minimumThresholdMilli: 0,
  costPerBaseUnitMilliCents,
  isLowStock: false,
  isActive: true,
});
const beans = material(1, "بن", "G", 5_000);
const milk = material(2, "لبن", "ML", 44_000);
const line = (m: RawMaterialDto, quantity: string, unitCostEgp: string, discountPercent = ""): InvoiceLine => ({
  rawMaterialId: m.id,
  rawMaterialName: m.name,
  rawMaterialSku: m.sku,
  baseUnit: m.baseUnit,
  quantity,
  unitCostEgp,
  discountPercent,
});
const supplier = (id: number, isActive: boolean) => ({ id, name: `مورد ${id}`, isActive, currentBalanceCents: 0 }) as Supplier;

describe("the totals preview", () => {
  it("spreads the invoice discount over the lines by their net, the rest on the last", () => {
    const lines = [line(beans, "10", "50.00"), line(milk, "3", "440.00", "10")];
    const p = previewTotals(lines, "5", "");
    expect(p).toMatchObject({
      grossCents: 182_000,
      lineDiscountCents: 13_200,
      netBeforeInvoiceDiscount: 168_800,
      invoiceDiscountCents: 8_440,
      shares: [2_500, 5_940],
      netCents: 160_360,
      error: null,
    });
  });

  it("turns a percent into whole basis points first", () => {
    expect(percentPart(10_000, 12.345)).toBe(1_235);
    expect(previewTotals([line(beans, "1", "100", "12.345")], "", "").lineDiscountCents).toBe(1_235);
  });

  it("caps a discount larger than the net and says so; a bad percent overrides", () => {
    const lines = [line(beans, "2", "10")];
    expect(previewTotals(lines, "", "25")).toMatchObject({
      invoiceDiscountCents: 2_000,
      netCents: 0,
      error: "خصم الفاتورة أكبر من قيمتها.",
    });
    expect(previewTotals(lines, "120", "").error).toBe("نسبة الخصم لازم تكون من 0 لـ 100%.");
    expect(previewTotals(lines, "5", "1").invoiceDiscountCents).toBe(200);
  });
});

describe("adding a line", () => {
  const selection = { rawMaterialId: 1, quantity: "2.5", unitCostEgp: "120", discountPercent: "" };
  it.each([
    [{ rawMaterialId: 99 }, "يرجى تحديد مادة خام صحيحة"],
    [{ discountPercent: "101" }, "خصم الصنف لازم يكون من 0 لـ 100%"],
    [{ quantity: "0" }, "الكمية يجب أن تكون أكبر من صفر"],
    [{ unitCostEgp: "" }, "سعر الوحدة يجب أن يكون أكبر من صفر"],
  ])("refuses %o", (patch, error) => {
    expect(addLine({ ...selection, ...patch }, [beans, milk])).toEqual({ error });
  });
  it("keeps the texts as typed", () => {
    expect(addLine(selection, [beans, milk])).toEqual({ value: line(beans, "2.5", "120", "") });
  });
});

describe("saving", () => {
  const now = new Date("2026-03-01T22:30:00Z");
  const form = (patch: Partial<InvoiceFormState> = {}): InvoiceFormState => ({
    ...newInvoiceForm([supplier(4, false), supplier(5, true)], [beans], now),
    ...patch,
  });

  it("opens on the first active supplier, the UTC date and the first material at its price", () => {
    const f = form();
    expect(f.fields).toMatchObject({ supplierId: 5, invoiceDate: "2026-03-01", taxEgp: "0.00" });
    expect(f.selection).toEqual({ rawMaterialId: 1, quantity: "1", unitCostEgp: "50.00", discountPercent: "" });
  });

  it("checks the lines, then the supplier", () => {
    expect(invoiceToSave(form({ lines: [] }))).toEqual({ error: "يجب إضافة بند واحد على الأقل لفاتورة المشتريات" });
    const noSupplier = form({ lines: [line(beans, "1", "1")] });
    noSupplier.fields.supplierId = 0;
    expect(invoiceToSave(noSupplier)).toEqual({ error: "يرجى اختيار المورد" });
    // The invoice's own figures that are text but no number are named, never sent as 0.
    const refused: [Partial<InvoiceFields>, string][] = [
      [{ taxEgp: "14,5" }, "«ضريبة الفاتورة» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
      [{ discountPercent: "خمسة" }, "«خصم على الفاتورة كلها» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
      [{ discountAmountEgp: "1,5" }, "«أو خصم بمبلغ» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    ];
    for (const [patch, error] of refused) {
      const f = form({ lines: [line(beans, "1", "1")] });
      f.fields = { ...f.fields, ...patch };
      expect(invoiceToSave(f), error).toEqual({ error });
    }
  });

  it("sends base units and milli-cents per base unit, nulls for what is empty or zero", () => {
    const f = form({ lines: [line(beans, "2.5", "120.5"), line(milk, "٠٫٧٥", "44", "7.5")] });
    f.fields = { ...f.fields, supplierInvoiceRef: "  INV-9 ", taxEgp: "14.005", discountPercent: "0", notes: " " };
    expect(invoiceToSave(f)).toEqual({
      value: {
        command: "create",
        input: {
          supplierId: 5,
          supplierInvoiceRef: "INV-9",
          invoiceDate: "2026-03-01",
          dueDate: null,
          taxCents: 1_401,
          notes: null,
          items: [
            { rawMaterialId: 1, quantityMilli: 2_500_000, unitCostMilliCents: 12_050, discountPercent: null },
            { rawMaterialId: 2, quantityMilli: 750_000, unitCostMilliCents: 4_400, discountPercent: 7.5 },
          ],
          discountPercent: null,
          discountAmountCents: null,
        },
      },
    });
  });

  it("reads an invoice back into the form in display units and sends an update without the supplier", () => {
    const invoice = {
      id: 8,
      supplierId: 5,
      supplierInvoiceRef: null,
      invoiceDate: "2026-02-10",
      dueDate: "2026-03-10",
      taxCents: 1_400,
      notes: null,
      discountPercent: 0,
      discountAmountCents: 2_550,
      status: "DRAFT",
      items: [
        {
          id: 1,
          rawMaterialId: 1,
          rawMaterialName: "بن",
          rawMaterialSku: "RM-1",
          baseUnit: "G",
          quantityMilli: 12_500_000,
          unitCostMilliCents: 12_050,
          lineTotalCents: 0,
          discountPercent: 10,
        },
      ],
    } as unknown as Invoice;
    const f = editInvoiceForm(invoice, [beans]);
    expect(f.fields).toMatchObject({ taxEgp: "14.00", discountPercent: "", discountAmountEgp: "25.50", dueDate: "2026-03-10" });
    expect(f.lines).toMatchObject([line(beans, "12.5", "120.50", "10")]);
    const saved = invoiceToSave(f);
    expect("value" in saved && saved.value.command).toBe("update");
    expect("value" in saved && saved.value.input).not.toHaveProperty("supplierId");
    expect("value" in saved && saved.value.input.id).toBe(8);
  });

  it("sends the lines nobody touched with their stored values, and the typed ones once changed", () => {
    const cups = material(3, "كوب", "PCS", 12_500);
    const item = (id: number, m: RawMaterialDto, quantityMilli: number, unitCostMilliCents: number, grossTotalCents: number) => ({
      id,
      rawMaterialId: m.id,
      rawMaterialName: m.name,
      rawMaterialSku: m.sku,
      baseUnit: m.baseUnit,
      quantityMilli,
      unitCostMilliCents,
      grossTotalCents,
      lineTotalCents: grossTotalCents,
      discountPercent: null,
    });
    const invoice = {
      id: 9,
      supplierId: 5,
      invoiceDate: "2026-02-10",
      taxCents: 0,
      discountPercent: null,
      discountAmountCents: null,
      items: [item(1, cups, 1_000_000, 12_500, 12_500), item(2, beans, 1_234_567, 12_345, 15_241)],
    } as unknown as Invoice;
    const f = editInvoiceForm(invoice, [cups, beans]);
    // A piece at 0.125 keeps its third decimal; 1,234.567 g shows 1.235 kg.
    expect(f.lines.map((l) => [l.quantity, l.unitCostEgp])).toEqual([
      ["1000", "0.125"],
      ["1.235", "123.45"],
    ]);
    // The table writes them as the page writes quantities and money.
    expect(f.lines.map((l) => [lineQuantityText(l), linePriceText(l), lineNetText(l)])).toEqual([
      ["1,000", "0.125", "125.00"],
      ["1.235", "123.45", "152.41"],
    ]);
    const sent = (form: InvoiceFormState) => {
      const saved = invoiceToSave(form);
      return "value" in saved ? (saved.value.input.items as { quantityMilli: number; unitCostMilliCents: number }[]) : [];
    };
    expect(sent(f).map((i) => [i.quantityMilli, i.unitCostMilliCents])).toEqual([
      [1_000_000, 12_500],
      [1_234_567, 12_345],
    ]);
    expect(previewTotals(f.lines, "", "").grossCents).toBe(27_741);
    const changed = { ...f, lines: [{ ...f.lines[0]!, unitCostEgp: "0.20" }, f.lines[1]!] };
    expect(sent(changed)[0]).toMatchObject({ quantityMilli: 1_000_000, unitCostMilliCents: 20_000 });
    expect(previewTotals(changed.lines, "", "").grossCents).toBe(20_000 + 15_241);
  });
});

describe("the lines table", () => {
  it.each([
    ["a large line is grouped as the total is", line(beans, "14.25", "122.62"), "14.25", "122.62", "1,747.34"],
    ["a price of a piece keeps three decimals", line(material(3, "كوب", "PCS", 0), "1200", "0.125"), "1,200", "0.125", "150.00"],
    ["a line discount", line(milk, "3", "440", "10"), "3", "440.00", "1,188.00"],
    ["a text that reads as no number is shown as typed", line(beans, "abc", "x"), "abc", "x", "0.00"],
  ])("%s", (_what, l, quantity, price, total) => {
    expect([lineQuantityText(l), linePriceText(l), lineNetText(l)]).toEqual([quantity, price, total]);
    expect(lineTotalText(l.quantity, l.unitCostEgp, l.discountPercent)).toBe(total);
  });
});
