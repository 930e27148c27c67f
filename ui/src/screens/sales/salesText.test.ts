// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import { changedNotice, currentPaymentsText, initialChoice, paymentPlan, timeOfDay } from "./salesText";

describe("the payment change dialog", () => {
  it("starts from the recorded split, else from the recorded or the order's tender", () => {
    expect(
      initialChoice({
        paymentMethod: "SPLIT",
        payments: [
          { paymentMethod: "CASH", amountCents: 6000 },
          { paymentMethod: "INSTAPAY", amountCents: 4000 },
        ],
      }),
    ).toMatchObject({ split: true, first: "CASH", firstAmount: "60.00", second: "INSTAPAY" });
    expect(initialChoice({ paymentMethod: "CASH", payments: [{ paymentMethod: "CREDIT_CARD", amountCents: 100 }] })).toMatchObject({
      split: false,
      single: "CREDIT_CARD",
    });
    expect(initialChoice({ paymentMethod: "WALLET", payments: [] })).toMatchObject({ split: false, single: "WALLET" });
  });

  const split = { split: true, single: "CASH" as const, first: "CASH" as const, second: "WALLET" as const };
  const cases = [
    { what: "a remainder", amount: "60", canSave: true, remainder: 4000 },
    { what: "the whole total in the first part", amount: "100", canSave: false, remainder: 0 },
    { what: "nothing in the first part", amount: "", canSave: false, remainder: 10000 },
    { what: "more than the total", amount: "120", canSave: false, remainder: -2000 },
  ];
  for (const c of cases)
    it(`keeps a split of 100.00 consistent: ${c.what}`, () => {
      const plan = paymentPlan({ ...split, firstAmount: c.amount }, 10000);
      expect(plan.canSave).toBe(c.canSave);
      expect(plan.remainderCents).toBe(c.remainder);
    });

  it("sends one tender with the total, or two that add up to it, and refuses the same tender twice", () => {
    expect(paymentPlan({ ...split, split: false, single: "CREDIT_CARD", firstAmount: "" }, 10000).payments).toEqual([
      { paymentMethod: "CREDIT_CARD", amountCents: 10000 },
    ]);
    expect(paymentPlan({ ...split, firstAmount: "60.5" }, 10000).payments).toEqual([
      { paymentMethod: "CASH", amountCents: 6050 },
      { paymentMethod: "WALLET", amountCents: 3950 },
    ]);
    const same = paymentPlan({ ...split, second: "CASH", firstAmount: "60" }, 10000);
    expect([same.sameTender, same.canSave]).toEqual([true, false]);
  });

  it("names the current payments and the notice after a change", () => {
    expect(
      currentPaymentsText({
        paymentMethod: "SPLIT",
        payments: [
          { paymentMethod: "CASH", amountCents: 1000 },
          { paymentMethod: "ONLINE_PAID", amountCents: 250 },
        ],
      }),
    ).toBe("كاش 10.00 + مدفوع أونلاين 2.50");
    expect(currentPaymentsText({ paymentMethod: "GIFT_CARD", payments: [] })).toBe("GIFT_CARD");
    expect(changedNotice("ORD-7", true)).toBe("اتغيرت طريقة دفع الفاتورة ORD-7 واتبعتت للطباعة.");
    expect(changedNotice("ORD-7", false)).toBe("اتغيرت طريقة دفع الفاتورة ORD-7.");
  });
});

describe("timeOfDay", () => {
  it("reads a stamp without a zone as UTC and keeps what it cannot read", () => {
    const shown = timeOfDay("2026-03-02 08:05:00");
    const expected = new Intl.DateTimeFormat("ar-EG-u-nu-latn", { hour: "numeric", minute: "2-digit", hour12: true }).format(
      new Date(Date.UTC(2026, 2, 2, 8, 5)),
    );
    expect(shown).toBe(expected);
    expect(timeOfDay("yesterday")).toBe("yesterday");
    expect(timeOfDay("")).toBe("—");
  });
});
