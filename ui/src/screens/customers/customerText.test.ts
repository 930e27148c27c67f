// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  balanceCents,
  historyLine,
  stampDelta,
  stampsText,
  topUpNotice,
  visitStamps,
  type BalanceEntry,
  type Customer,
} from "./customerText";

const customer = (over: Partial<Customer>): Customer => ({
  id: 1,
  phone: "01055554444",
  name: "سلمى",
  notes: null,
  visits: 1,
  totalSpentCents: 0,
  lastVisitAt: null,
  stamps: 0,
  rewardAfter: 0,
  rewardReady: false,
  createdAt: "2026-12-01 10:00:00",
  ...over,
});

describe("stamps", () => {
  it("show the card's size while it is on and the gift when a reward is due", () => {
    expect(stampsText(customer({ stamps: 9, rewardAfter: 9, rewardReady: true }))).toBe("9/9 🎁");
    expect(stampsText(customer({ stamps: 4, rewardAfter: 9 }))).toBe("4/9");
    expect(stampsText(customer({ stamps: 4, rewardAfter: 0 }))).toBe("4");
  });

  it("mark a visit's earned and spent stamps", () => {
    expect(visitStamps(2)).toEqual({ text: "+2 طابع", tone: "ok" });
    expect(visitStamps(-9)).toEqual({ text: "استخدم المكافأة (-9)", tone: "warn" });
    expect(visitStamps(0)).toBeNull();
  });

  it("take only a whole number other than zero as a correction", () => {
    for (const [text, delta] of [["+3", 3], ["-1", -1], [" 2 ", 2], ["abc", null], ["0", null], ["", null], ["1.5", null]] as const)
      expect(stampDelta(text), text).toBe(delta);
  });
});

describe("the balance box", () => {
  it("reads the whole text as one amount in pounds, never a part of it", () => {
    for (const [text, cents] of [["12,5", null], ["1,250", 125000], ["١٢٫٥", 1250], ["500.00", 50000], ["12abc", null], ["abc", null], ["", 0], ["0.005", 1]] as const)
      expect(balanceCents(text), text).toBe(cents);
  });

  it("names the bonus only when one was credited", () => {
    expect(topUpNotice({ paidCents: 50000, bonusCents: 5000, balanceCents: 55000 })).toBe(
      "اتشحن 500.00 + بونص 50.00. الرصيد دلوقتي 550.00 ج.م.",
    );
    expect(topUpNotice({ paidCents: 5000, bonusCents: 0, balanceCents: 5000 })).toBe("اتشحن 50.00. الرصيد دلوقتي 50.00 ج.م.");
  });

  it("writes a history line with the order, the paid method of a top-up and the note", () => {
    const entry = (over: Partial<BalanceEntry>): BalanceEntry => ({
      id: 1,
      deltaCents: 100,
      reason: "TOPUP",
      orderId: null,
      orderNumber: null,
      paidMethod: null,
      paidCents: 0,
      note: null,
      by: null,
      createdAt: "2026-12-01 10:00:00",
      ...over,
    });
    expect(historyLine(entry({ paidMethod: "WALLET" }))).toBe("شحن · فودافون كاش");
    expect(historyLine(entry({ paidMethod: "GIFT_CARD" }))).toBe("شحن · GIFT_CARD");
    expect(historyLine(entry({ reason: "PAYMENT", orderNumber: "ORD-7", paidMethod: "CASH" }))).toBe("دفع طلب · ORD-7");
    expect(historyLine(entry({ reason: "CASH_OUT", note: "مسافر" }))).toBe("رد كاش · مسافر");
  });
});
