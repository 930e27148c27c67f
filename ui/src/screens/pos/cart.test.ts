import { describe, expect, it } from "vitest";
import type { ProductDto } from "../../shell/commands";
import {
  addToCart,
  cartItems,
  discountCentsOf,
  giftCounts,
  giftKindText,
  lineKey,
  pricingRequest,
  saleExtrasOf,
  saveNote,
  stepQuantity,
  togglePreset,
} from "./cart";
import type { CartLine, CustomerDto, PromotionDto } from "./types";

const product = (id: number, categoryId = 1): ProductDto => ({
  id,
  categoryId,
  categoryName: null,
  name: `p${id}`,
  barcode: null,
  costPriceCents: 0,
  sellingPriceCents: 1000,
  stock: 0,
  trackInventory: false,
  isActive: true,
  isAvailableOnline: true,
  onlineDescription: null,
  onlineImageUrl: null,
});
const opt = (groupId: number, optionId: number) => ({ groupId, optionId, name: `o${optionId}`, priceDeltaCents: 100 });
const line = (id: number, quantity: number, extra: Partial<CartLine> = {}): CartLine => ({
  product: product(id),
  quantity,
  modifiers: [],
  ...extra,
});

describe("cart line keys", () => {
  const cases: [string, Parameters<typeof lineKey>, Parameters<typeof lineKey>, boolean][] = [
    ["options in another order", [1, undefined, [opt(1, 3), opt(2, 5)]], [1, undefined, [opt(2, 5), opt(1, 3)]], true],
    ["no gift and a null gift", [1, undefined, []], [1, null, []], true],
    ["a gift line apart", [1, undefined, []], [1, 7, []], false],
    ["another option", [1, undefined, [opt(1, 3)]], [1, undefined, [opt(1, 4)]], false],
    ["fewer options", [1, undefined, [opt(1, 3), opt(1, 4)]], [1, undefined, [opt(1, 3)]], false],
    ["another product", [1, undefined, []], [2, undefined, []], false],
  ];
  it.each(cases)("%s", (_what, a, b, same) => expect(lineKey(...a) === lineKey(...b)).toBe(same));
});

describe("adding to the cart", () => {
  it.each([
    ["the same product twice gives one line of two", [line(1, 1)], [], undefined, [[1, 2, undefined]]],
    ["a line with a note takes no more pieces", [line(1, 1, { note: "سكر" })], [], undefined, [[1, 1, "سكر"], [1, 1, undefined]]],
    ["a gift stays its own line", [line(1, 1)], [], 9, [[1, 1, undefined], [1, 1, undefined]]],
  ] as const)("%s", (_what, cart, mods, gift, expected) => {
    const next = addToCart(cart as readonly CartLine[], product(1), [...mods], gift);
    expect(next.map((l) => [l.product.id, l.quantity, l.note])).toEqual(expected);
  });

  it("takes one piece away and drops the line at zero", () => {
    expect(stepQuantity([line(1, 2)], 0, -1)[0]!.quantity).toBe(1);
    expect(stepQuantity([line(1, 1), line(2, 1)], 0, -1).map((l) => l.product.id)).toEqual([2]);
  });
});

describe("line notes", () => {
  it.each([
    ["a note on three splits one piece off after the line", [line(1, 3)], " بدون سكر ", [[1, 2, undefined], [1, 1, "بدون سكر"]]],
    ["a note on one piece stays on the line", [line(1, 1)], "ساخن", [[1, 1, "ساخن"]]],
    ["an empty text removes the note", [line(1, 2, { note: "x" })], "  ", [[1, 2, undefined]]],
    ["a new text replaces a note without splitting", [line(1, 2, { note: "x" })], "y", [[1, 2, "y"]]],
  ] as const)("%s", (_what, cart, text, expected) => {
    expect(saveNote(cart as readonly CartLine[], 0, text).map((l) => [l.product.id, l.quantity, l.note])).toEqual(expected);
  });

  it.each([
    ["", "سكر قليل", "سكر قليل"],
    ["سكر قليل", "ساخن", "سكر قليل، ساخن"],
    ["سكر قليل،  ساخن", "سكر قليل", "ساخن"],
    ["، ساخن ،", "ثلج", "ساخن، ثلج"],
  ])("preset on %j with %j", (note, preset, expected) => expect(togglePreset(note, preset)).toBe(expected));
});

describe("what pricing is sent", () => {
  it.each([
    ["0", undefined],
    ["12.5", 1250],
    ["abc", undefined],
    ["-3", undefined],
    ["", undefined],
  ])("the discount %j", (text, cents) => {
    expect(pricingRequest([line(1, 1)], text).discountCents).toBe(cents);
    expect(discountCentsOf(text)).toBe(cents ?? (text === "-3" ? -300 : 0));
  });

  it("sends each line's options, note and gift", () => {
    expect(cartItems([line(4, 2, { modifiers: [opt(1, 3)], note: "n", giftPromotionId: 6 }), line(5, 1)])).toEqual([
      { productId: 4, quantity: 2, modifiers: [{ groupId: 1, optionId: 3 }], note: "n", giftPromotionId: 6 },
      { productId: 5, quantity: 1, modifiers: [], note: null, giftPromotionId: null },
    ]);
  });

  const customer = { id: 3 } as CustomerDto;
  it.each([
    [null, "", true, null],
    [null, "  SAVE10 ", true, { customerId: null, couponCode: "SAVE10", redeemReward: false }],
    [customer, "", true, { customerId: 3, couponCode: null, redeemReward: true }],
    [customer, " ", false, { customerId: 3, couponCode: null, redeemReward: false }],
  ] as const)("extras for %j, %j, %j", (c, coupon, redeem, expected) =>
    expect(saleExtrasOf(c, coupon, redeem)).toEqual(expected),
  );
});

describe("gift offers", () => {
  const promo = (p: Partial<PromotionDto>): PromotionDto => ({
    id: 9,
    name: "g",
    kind: "GIFT",
    percent: null,
    amountCents: null,
    categoryId: 1,
    items: [],
    giftItems: [],
    ...p,
  });
  it("counts listed products, or the category when none is listed, and the gifts apart", () => {
    const cart = [line(1, 2), { ...line(2, 1), product: product(2, 5) }, line(1, 1, { giftPromotionId: 9 })];
    expect(giftCounts(promo({}), cart)).toEqual({ qualifying: 2, gift: 1 });
    expect(giftCounts(promo({ items: [{ productId: 2 }] }), cart)).toEqual({ qualifying: 1, gift: 1 });
  });
  it.each([
    [{ percent: 100 }, "مجانًا"],
    [{ percent: 50 }, "بخصم 50%"],
    [{ amountCents: 1250 }, "بخصم 13 ج.م"],
  ])("kind %j", (p, text) => expect(giftKindText(promo(p))).toBe(text));
});
