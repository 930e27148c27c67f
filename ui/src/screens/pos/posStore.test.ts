import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ProductDto, SessionDto } from "../../shell/commands";

// The sale's requests as sent; each answer is the next one queued (a rejection for a reply
// that never came).
const sales: { clientRequestId: string }[] = [];
const answers: (() => Promise<unknown>)[] = [];
vi.mock("../../shell/commands", () => ({
  recalculateCart: vi.fn(() => Promise.resolve({ lines: [], subtotalCents: 1500, grandTotalCents: 1500, appliedPromotions: [] })),
  completeSale: vi.fn((request: { clientRequestId: string }) => {
    sales.push(request);
    return answers.shift()!();
  }),
  getStoreSettings: vi.fn(() => Promise.resolve({})),
}));

const { createPosActions, createPosSlices } = await import("./posStore");
const api = await import("../../shell/commands");
const { Refusal } = await import("../../shell/ipc");
const { refusalInWords } = await import("../../shell/refusals");

const session: SessionDto = { userId: 1, username: "owner", fullName: "المالك", role: "OWNER", sessionToken: "t" };
const tea = { id: 7, name: "شاي", sellingPriceCents: 1500 } as ProductDto;
const recorded = {
  orderId: 1,
  orderNumber: "A-1",
  shiftSeq: 1,
  items: [],
  subtotalCents: 1500,
  discountCents: 0,
  totalCents: 1500,
  payments: [{ paymentMethod: "CASH", amountCents: 1500 }],
};

function counter() {
  const slices = createPosSlices();
  const errors: (string | null)[] = [];
  const pos = createPosActions(slices, {
    session: () => session,
    hasActiveShift: () => true,
    gridProducts: () => [tea],
    setError: (text) => errors.push(text),
    setStatusNotice: () => undefined,
    loadCatalog: () => Promise.resolve(),
  });
  return { slices, pos, errors };
}

// Confirms the checkout as the cashier would: open it, press confirm, close it after a failure.
async function attempt(pos: ReturnType<typeof counter>["pos"]) {
  pos.openCheckout();
  await pos.priced();
  await pos.handleCompleteSale();
  pos.closeCheckout();
}

const lost = () => Promise.reject(new Error("Failed to fetch"));

beforeEach(() => {
  sales.length = 0;
  answers.length = 0;
});

describe("the client request id belongs to the cart", () => {
  it("a lost reply, the checkout closed and reopened: the retry carries the same id", async () => {
    const { pos, errors } = counter();
    pos.addToCart(tea, []);
    answers.push(lost, () => Promise.resolve(recorded));
    await attempt(pos);
    expect(errors.at(-1)).toContain("البيع ما اتسجلش");
    await attempt(pos);
    expect(sales).toHaveLength(2);
    expect(sales[1]!.clientRequestId).toBe(sales[0]!.clientRequestId);
    // Stored: the next cart is another sale.
    expect(pos.clientRequestId()).toBeNull();
    pos.addToCart(tea, []);
    answers.push(() => Promise.resolve(recorded));
    await attempt(pos);
    expect(sales[2]!.clientRequestId).not.toBe(sales[0]!.clientRequestId);
  });

  it("other tenders keep the id; another line or discount drops it", async () => {
    const cases: { what: string; change(c: ReturnType<typeof counter>): void; same: boolean }[] = [
      { what: "card instead of cash", change: (c) => c.pos.setCheckout({ paymentMode: "CREDIT_CARD" }), same: true },
      { what: "the split's amounts typed", change: (c) => c.pos.setCheckout({ splitCashEgp: "5" }), same: true },
      { what: "one more tea", change: (c) => c.pos.updateCartQuantity(0, 1), same: false },
      { what: "a discount", change: (c) => c.pos.setDiscountEgp("2"), same: false },
    ];
    for (const c of cases) {
      sales.length = 0;
      const till = counter();
      till.pos.addToCart(tea, []);
      answers.push(lost, lost);
      await attempt(till.pos);
      c.change(till);
      await attempt(till.pos);
      expect(sales[1]!.clientRequestId === sales[0]!.clientRequestId, c.what).toBe(c.same);
    }
  });
});

describe("a cart the backend refuses to price", () => {
  it.each([
    [
      "a discount above the total",
      "Price mismatch detected: authoritative total 4500 cents, received 10000 cents",
      "الخصم 100.00 ج.م أكبر من إجمالي الطلب 45.00 ج.م. قلّل الخصم.",
    ],
    [
      "a discount above the cashier's cap",
      "Discount exceeds allowed limit: allowed 600 cents, requested 2000 cents",
      "الخصم أكبر من المسموح لك: المسموح 6.00 ج.م والمطلوب 20.00 ج.م",
    ],
    ["a product stopped meanwhile", "Product 7 is inactive and cannot be sold", "الصنف رقم 7 موقوف ومينفعش يتباع."],
  ])("%s: the cart says why, no sale is sent, and a mended cart is priced again", async (_what, text, words) => {
    const { slices, pos, errors } = counter();
    vi.mocked(api.recalculateCart).mockImplementationOnce(() => Promise.reject(new Refusal(refusalInWords(null, text), text)));
    pos.addToCart(tea, []);
    await pos.priced();
    expect(slices.pos.get().pricingRefusal).toBe(words);
    expect(slices.pos.get().recalculatedCart).toBeNull();
    pos.openCheckout();
    expect(slices.checkout.get().isCheckoutModal).toBe(false);
    await pos.handleCompleteSale();
    expect(sales).toHaveLength(0);
    expect(errors.at(-1)).toBe(words);

    pos.setDiscountEgp("5");
    await pos.priced();
    expect(slices.pos.get().pricingRefusal).toBeNull();
    expect(slices.pos.get().recalculatedCart?.grandTotalCents).toBe(1500);
  });

  it("refuses a discount that is no number at the cart, never pricing it as none", async () => {
    const { slices, pos } = counter();
    pos.addToCart(tea, []);
    await pos.priced();
    const calls = vi.mocked(api.recalculateCart).mock.calls.length;
    pos.setDiscountEgp("1,5");
    await pos.priced();
    expect(slices.pos.get().pricingRefusal).toBe("«الخصم» لازم يكون رقم واحد، زي 1500 أو 1,500.50.");
    expect(slices.pos.get().recalculatedCart).toBeNull();
    expect(vi.mocked(api.recalculateCart).mock.calls.length).toBe(calls);
    pos.setDiscountEgp("١٫٥");
    await pos.priced();
    expect(slices.pos.get().pricingRefusal).toBeNull();
    expect(vi.mocked(api.recalculateCart).mock.calls.at(-1)?.[0]).toMatchObject({ discountCents: 150 });
  });
});
