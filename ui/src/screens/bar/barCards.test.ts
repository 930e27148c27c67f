import { describe, expect, it } from "vitest";
import type { BarOrder } from "../../shell/commands";
import { cardLook, cardNumber, hasNewArrival } from "./barCards";

const NOW = Date.parse("2026-03-01T12:00:00Z");

const order = (over: Partial<BarOrder> = {}): BarOrder => ({
  orderId: 1,
  orderNumber: "ORD-0042",
  createdAt: "2026-03-01 11:56:00",
  orderType: "COUNTER",
  tableLabel: null,
  customerName: null,
  notes: null,
  prepStatus: "NEW",
  readyAt: null,
  items: [],
  shiftSeq: null,
  ...over,
});

describe("bar cards", () => {
  it("ages, slow and late marks by minutes, in both stored time forms", () => {
    const cases: [string, Partial<ReturnType<typeof cardLook>>][] = [
      ["2026-03-01 11:59:30", { age: "دلوقتي", slow: false, late: false, place: "كاونتر" }],
      ["2026-03-01 11:56:00", { age: "من 4 د", slow: false, place: "كاونتر" }],
      ["2026-03-01T11:55:00+00:00", { age: "من 5 د", slow: true, place: "كاونتر · بقاله 5 د" }],
      ["2026-03-01T11:49:59.250+00:00", { age: "متأخر · من 10 د", late: true, slow: false, place: "كاونتر" }],
      ["2026-03-01 12:05:00", { age: "دلوقتي" }], // a clock ahead never gives a negative age
    ];
    for (const [createdAt, want] of cases) {
      expect(cardLook(order({ createdAt }), NOW), createdAt).toMatchObject(want);
    }
  });

  it("a ready order is never slow or late; a table shows its label", () => {
    const look = cardLook(order({ createdAt: "2026-03-01 11:00:00", prepStatus: "READY", tableLabel: "5" }), NOW);
    expect(look).toMatchObject({ late: false, slow: false, age: "من 60 د", place: "طاولة 5" });
    // The backend names a labelled table by its number with the label beside it.
    const hall = cardLook(order({ createdAt: "2026-03-01 11:54:00", tableLabel: "1 · الصالة" }), NOW);
    expect(hall.place).toBe("طاولة 1 · الصالة · بقاله 6 د");
  });

  it("numbers: the shift number, else the order number without ORD-", () => {
    expect(cardNumber({ shiftSeq: 7, orderNumber: "ORD-0042" })).toBe("7");
    expect(cardNumber({ shiftSeq: null, orderNumber: "ORD-0042" })).toBe("0042");
  });

  it("the tone is for a new NEW order after the first answer only", () => {
    const list = [order({ orderId: 1 }), order({ orderId: 2, prepStatus: "READY" })];
    expect(hasNewArrival(null, list)).toBe(false);
    expect(hasNewArrival(new Set([1]), list)).toBe(false);
    expect(hasNewArrival(new Set([2]), list)).toBe(true);
  });
});
