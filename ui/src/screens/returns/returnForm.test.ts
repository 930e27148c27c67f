import { describe, expect, it } from "vitest";
import { clampQuantity, listTotalCents, orderNumberKeys, parseOrderNumber, returnLines, type ReturnableItemDto } from "./returnForm";

const line = (id: number, name: string, remaining: number, price = 2500): ReturnableItemDto => ({
  orderItemId: id,
  productId: id * 10,
  productName: name,
  unitPriceCents: price,
  originalQuantity: 3,
  alreadyReturnedQuantity: 3 - remaining,
  remainingReturnableQuantity: remaining,
});

describe("the returns form", () => {
  it.each([
    ["1034", "1034"],
    [" ORD-1034 ", "ORD-1034"],
    ["ord-1034", "ord-1034"],
    ["ORD-0042", "ORD-0042"],
    ["ORD-١٠٣٤", "ORD-1034"],
    ["۱۰۳۴", "1034"],
    ["0", null],
    ["ORD-0", null],
    ["-3", null],
    ["1.5", null],
    ["ORD-", null],
    ["abc", null],
    ["1234567890123456789", null],
    ["", null],
  ])("reads the order number %j", (text, number) => {
    expect(parseOrderNumber(text)).toBe(number);
  });

  it("keeps what an order number is written with as it is typed", () => {
    expect(orderNumberKeys("ORD-10 34#")).toBe("ORD-1034");
    expect(orderNumberKeys("ORD-١٠٣٤")).toBe("ORD-1034");
  });

  it.each([
    ["5", 2, 2],
    ["-1", 2, 0],
    ["x", 2, 0],
    ["1", 2, 1],
  ])("makes %j a quantity within %d remaining", (text, remaining, qty) => {
    expect(clampQuantity(text, remaining)).toBe(qty);
  });

  const items = [line(1, "لاتيه", 2), line(2, "كيك", 0, 3000), line(3, "شاي", 3, 1000)];

  it("sends the lines with a quantity and the trimmed reason", () => {
    expect(returnLines(items, { 1: 1, 3: 2 }, "  بارد ")).toEqual({
      ok: true,
      lines: [
        { orderItemId: 1, productId: 10, quantity: 1 },
        { orderItemId: 3, productId: 30, quantity: 2 },
      ],
      reason: "بارد",
    });
    expect(listTotalCents(items, { 1: 1, 3: 2 })).toBe(4500);
  });

  it("refuses too many pieces, no line and no reason, in that order", () => {
    expect(returnLines(items, { 1: 3 }, "")).toEqual({ ok: false, error: 'الكمية المطلوبة للصنف "لاتيه" تتجاوز المسموح به (2)' });
    expect(returnLines(items, {}, "x")).toEqual({ ok: false, error: "يرجى تحديد كمية مرتجع لصنف واحد على الأقل" });
    expect(returnLines(items, { 3: 1 }, "  ")).toEqual({ ok: false, error: "سبب الإرجاع إلزامي" });
  });
});
