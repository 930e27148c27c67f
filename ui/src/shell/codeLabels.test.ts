import { describe, expect, it } from "vitest";
import { ledgerNote, optionNames, paymentMethodsLabel, referenceText, saleStateLabel } from "./codeLabels";

describe("the page's words for the backend's codes", () => {
  it.each([
    ["CASH, CREDIT_CARD, WALLET", "كاش + فيزا + فودافون كاش"],
    ["INSTAPAY", "إنستاباي"],
    ["N/A", "—"],
    ["CASH, GIFT_CARD", "كاش + GIFT_CARD"],
  ])("the ways a sale was paid: %s", (codes, words) => {
    expect(paymentMethodsLabel(codes)).toBe(words);
  });

  it.each([
    ["PAID", "مدفوع"],
    ["PARTIALLY_REFUNDED", "مرتجع جزئي"],
    ["COMPLETED", "مكتمل"],
    ["ON_HOLD", "ON_HOLD"],
  ])("a sale's state: %s", (code, words) => {
    expect(saleStateLabel(code)).toBe(words);
  });

  it.each([
    ["PURCHASE_INVOICE", 2, "فاتورة مشتريات #2"],
    ["SUPPLIER_PAYMENT", "7", "دفعة مورد #7"],
    ["MANUAL_ADJUSTMENT", 12, "تعديل يدوي #12"],
    ["SOMETHING_ELSE", 3, "SOMETHING_ELSE #3"],
    [null, null, "—"],
  ])("the record a line points at: %s", (kind, id, words) => {
    expect(referenceText(kind, id)).toBe(words);
  });

  it.each([
    ["Purchase Invoice #PI-0002", "فاتورة مشتريات #PI-0002"],
    ["Payment #SP-0001", "دفعة #SP-0001"],
    ["Payment #SP-0003 (cashier drawer)", "دفعة #SP-0003 من درج الكاشير"],
    ["Supplier Payment #4: بن", "دفعة مورد #4: بن"],
    ["اتفقنا على الخصم", "اتفقنا على الخصم"],
  ])("a ledger note: %s", (note, words) => {
    expect(ledgerNote(note)).toBe(words);
  });
});

describe("a line's options", () => {
  it.each([
    ["كبير, شوت إسبريسو, كراميل", "كبير، شوت إسبريسو، كراميل"],
    ["كبير", "كبير"],
  ])("%s reads %s", (summary, words) => {
    expect(optionNames(summary)).toBe(words);
  });
});
