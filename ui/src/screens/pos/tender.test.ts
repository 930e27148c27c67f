import { describe, expect, it } from "vitest";
import { balanceOffer, buildPayments, changeDueCents, halfOfTotal, newClientRequestId, offersBalanceTender, paymentsText, saleNotice, splitSumCents } from "./tender";
import type { CheckoutResultDto } from "./types";

describe("change due", () => {
  it.each([
    ["150", 10000, 5000],
    ["100.00", 10000, 0],
    ["80", 10000, null],
    ["", 10000, null],
    ["12,5", 1000, null],
    ["1,500", 100000, 50000],
    ["١٬٥٠٠", 100000, 50000],
    ["x", 1000, null],
  ])("tendered %j against %i", (text, total, change) => expect(changeDueCents(text, total)).toBe(change));
});

describe("tender sums", () => {
  it.each([
    ["60", "39.99", 9999],
    ["", "10", 1000],
    ["abc", "0.1", null],
    ["1,000", "٥٠٠", 150000],
  ])("%j + %j", (a, b, sum) => expect(splitSumCents(a, b)).toBe(sum));

  it.each([
    [10000, "50.00"],
    [10001, "50.01"],
    [3, "0.02"],
    [0, "0.00"],
  ])("half of %i", (total, text) => expect(halfOfTotal(total)).toBe(text));
});

describe("the payments sent", () => {
  it.each([
    ["CASH", "60", "40", { payments: [{ paymentMethod: "CASH", amountCents: 10000 }] }],
    ["BALANCE", "", "", { payments: [{ paymentMethod: "BALANCE", amountCents: 10000 }] }],
    ["SPLIT", "60", "40", { payments: [{ paymentMethod: "CASH", amountCents: 6000 }, { paymentMethod: "INSTAPAY", amountCents: 4000 }] }],
    ["SPLIT", "60", "39.99", { error: "مجموع المبالغ المجزأة (99.99) لا يساوي إجمالي الطلب (100.00)" }],
    ["SPLIT", "100", "0", { error: "في الدفع المجزأ لازم الجزئين يبقوا أكبر من صفر." }],
    ["SPLIT", "100", "", { error: "في الدفع المجزأ لازم الجزئين يبقوا أكبر من صفر." }],
    ["SPLIT", "6,0", "40", { error: "«جزء النقد» لازم يكون رقم واحد، زي 1500 أو 1,500.50." }],
    ["SPLIT", "60", "أربعين", { error: "«الجزء التاني» لازم يكون رقم واحد، زي 1500 أو 1,500.50." }],
  ] as const)("%s %j + %j of 100.00", (mode, cash, second, expected) =>
    expect(buildPayments(mode, "INSTAPAY", cash, second, 10000)).toEqual(expected),
  );
});

describe("the customer's balance", () => {
  it.each([
    [3000, 10000, { kind: "PART", label: "الرصيد كله + الباقي كاش", cashEgp: "70.00", balanceEgp: "30.00" }, false],
    [12000, 10000, { kind: "FULL", label: "ادفع من الرصيد" }, true],
    [10000, 10000, { kind: "FULL", label: "ادفع من الرصيد" }, true],
    [0, 10000, null, false],
    [500, 0, { kind: "FULL", label: "ادفع من الرصيد" }, false],
  ])("balance %i on %i", (balance, total, offer, tender) => {
    expect(balanceOffer(balance, total)).toEqual(offer);
    expect(offersBalanceTender(balance, total)).toBe(tender);
  });
});

describe("texts of a recorded sale", () => {
  it.each([
    [[{ paymentMethod: "CASH", amountCents: 500 }], "كاش"],
    [[{ paymentMethod: "CASH", amountCents: 7000 }, { paymentMethod: "BALANCE", amountCents: 3000 }], "كاش 70.00 + رصيد العميل 30.00"],
    [[{ paymentMethod: "ONLINE_PAID", amountCents: 1 }], "مدفوع أونلاين"],
  ])("payments %j", (payments, text) => expect(paymentsText(payments)).toBe(text));

  it.each([
    [7, "طلب رقم 7 (A-0001)"],
    [null, "فاتورة #A-0001"],
  ])("shift number %j", (shiftSeq, number) => {
    const result = { orderNumber: "A-0001", shiftSeq } as CheckoutResultDto;
    expect(saleNotice(result, "1,234.50")).toBe(`تم إتمام البيع بنجاح — ${number} بمبلغ 1,234.50 ج.م`);
  });
});

describe("client request ids", () => {
  it("falls back to a time-stamped id where no UUID generator exists", () => {
    expect(newClientRequestId({}, () => 1700000000000, () => 0.5)).toBe("req_1700000000000_iiiiiii");
    expect(newClientRequestId({ randomUUID: () => "u-1" })).toBe("u-1");
  });
});
