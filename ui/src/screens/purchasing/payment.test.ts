import { describe, expect, it } from "vitest";
import { balanceAmount, newIdempotencyKey, openPayment, payableInvoices, paymentInput, type PaymentForm } from "./payment";
import type { InvoiceSummary, Supplier } from "./records";

const supplier = (id: number, isActive: boolean, currentBalanceCents = 0) =>
  ({ id, name: `مورد ${id}`, isActive, currentBalanceCents }) as Supplier;

describe("opening the payment dialog", () => {
  it("takes the given supplier, else the first active one", () => {
    const list = [supplier(1, false), supplier(2, true)];
    expect(openPayment(list).supplierId).toBe(2);
    expect(openPayment(list, { supplierId: 1, invoiceId: 9, amount: "10.00" })).toEqual({
      supplierId: 1,
      purchaseInvoiceId: 9,
      paymentMethod: "CASH",
      cashDrawerSource: "CASHIER_DRAWER",
      amountEgp: "10.00",
      notes: "",
    });
    expect(openPayment([]).supplierId).toBe(0);
  });

  it("offers what is owed and nothing for an advance", () => {
    expect(balanceAmount(supplier(1, true, 60_000))).toBe("600.00");
    expect(balanceAmount(supplier(1, true, -15_000))).toBe("");
  });

  it("offers only the received invoices of the supplier with something left", () => {
    const invoice = (id: number, supplierId: number, status: string, remainingAmountCents: number) =>
      ({ id, supplierId, status, remainingAmountCents }) as InvoiceSummary;
    const list = [invoice(1, 1, "RECEIVED", 100), invoice(2, 1, "DRAFT", 100), invoice(3, 1, "RECEIVED", 0), invoice(4, 2, "RECEIVED", 5)];
    expect(payableInvoices(list, 1).map((i) => i.id)).toEqual([1]);
  });
});

describe("the payment sent", () => {
  const form = (patch: Partial<PaymentForm> = {}): PaymentForm => ({ ...openPayment([supplier(3, true)]), amountEgp: "400", ...patch });

  it.each([
    [{ supplierId: 0 }, 7, "يرجى تحديد المورد"],
    [{ amountEgp: "0.004" }, 7, "مبلغ السداد يجب أن يكون أكبر من صفر"],
    [{ amountEgp: "كذا" }, 7, "مبلغ السداد يجب أن يكون أكبر من صفر"],
    [{}, null, "يجب فتح وردية كاشير أولاً للصرف من درج الكاشير"],
  ])("refuses %o with shift %s", (patch, shift, error) => {
    expect(paymentInput(form(patch), shift, "k")).toEqual({ error });
  });

  it("books the drawer on the active shift, the safe and a cheque on none", () => {
    expect(paymentInput(form({ notes: " إيصال 12 " }), 7, "k")).toEqual({
      value: {
        supplierId: 3,
        purchaseInvoiceId: null,
        paymentMethod: "CASH",
        cashDrawerSource: "CASHIER_DRAWER",
        shiftId: 7,
        amountCents: 40_000,
        idempotencyKey: "k",
        notes: "إيصال 12",
      },
    });
    expect(paymentInput(form({ cashDrawerSource: "EXTERNAL_SAFE" }), null, "k")).toMatchObject({
      value: { cashDrawerSource: "EXTERNAL_SAFE", shiftId: null },
    });
    expect(paymentInput(form({ paymentMethod: "CHECK" }), 7, "k")).toMatchObject({
      value: { paymentMethod: "CHECK", cashDrawerSource: null, shiftId: null },
    });
  });

  it("makes a key of the time and seven base-36 characters", () => {
    expect(newIdempotencyKey(1_700_000_000_000, () => 0.5)).toBe("pay-1700000000000-iiiiiii");
    expect(newIdempotencyKey()).toMatch(/^pay-\d+-[0-9a-z]{7}$/);
  });
});
