import { describe, expect, it } from "vitest";
import { cardActions, statusChip, tableChip, type InboxOrderDto } from "./inboxText";

const order = (patch: Partial<InboxOrderDto>): InboxOrderDto => ({
  id: 1,
  orderNumber: "ORD-1",
  orderType: "DINE_IN",
  orderChannel: "TABLE_QR",
  orderStatus: "PENDING",
  tableId: 4,
  tableNumber: "4",
  customerName: null,
  customerPhone: null,
  deliveryAddress: null,
  customerNotes: null,
  itemCount: 2,
  totalCents: 3000,
  paymentMethod: "CASH",
  paymentStatus: "PENDING",
  createdAt: "2026-01-01 10:00:00",
  ...patch,
});

const labels = (o: InboxOrderDto, dineIn: boolean, signedIn = true) =>
  cardActions(o, dineIn, signedIn).map((a) => ("label" in a ? a.label : a.kind));

describe("the inbox cards", () => {
  it("offers each status its next step, and payment while unpaid", () => {
    expect(labels(order({}), true)).toEqual(["قبول", "reject", "pay"]);
    expect(labels(order({ orderStatus: "ACCEPTED" }), true)).toEqual(["بدء التحضير", "pay"]);
    expect(labels(order({ orderStatus: "ACCEPTED" }), false)).toEqual(["بدء التجهيز", "pay"]);
    expect(labels(order({ orderStatus: "PREPARING", paymentStatus: "PAID" }), true)).toEqual(["جاهز للتقديم"]);
    expect(labels(order({ orderStatus: "PREPARING", paymentStatus: "PAID" }), false)).toEqual(["جاهز للتسليم"]);
    expect(labels(order({ orderStatus: "READY" }), true)).toEqual(["استلام الفلوس وإنهاء", "pay"]);
    expect(labels(order({ orderStatus: "READY", paymentStatus: "PAID" }), true)).toEqual(["إتمام وإنهاء"]);
  });

  it("hands a ready delivery to WhatsApp, never a pickup", () => {
    const ready = { orderStatus: "READY", paymentStatus: "PAID" };
    expect(labels(order({ ...ready, orderType: "DELIVERY" }), false)).toEqual(["whatsapp", "تم التسليم والإتمام"]);
    expect(labels(order({ ...ready, orderType: "DELIVERY" }), false, false)).toEqual(["تم التسليم والإتمام"]);
    expect(labels(order({ ...ready, orderType: "PICKUP", paymentStatus: "PENDING" }), false)).toEqual(["استلام الفلوس والتسليم", "pay"]);
  });

  it("names statuses by the kind of card and tables by number or id", () => {
    expect(statusChip(order({ orderStatus: "READY" }), true).text).toBe("جاهز للتقديم");
    expect(statusChip(order({ orderStatus: "READY", orderType: "DELIVERY" }), false).text).toBe("جاهز للتوصيل");
    expect(statusChip(order({ orderStatus: "READY", orderType: "PICKUP" }), false).text).toBe("جاهز للاستلام");
    expect(statusChip(order({ orderStatus: "ODD" }), true)).toEqual({ text: "ODD", tone: "neutral" });
    expect(tableChip({ tableNumber: null, tableId: 9 })).toBe("طاولة #9");
  });
});
