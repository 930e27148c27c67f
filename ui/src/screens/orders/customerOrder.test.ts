import { describe, expect, it } from "vitest";
import { addPreviewLine, cartCents, cartQuantity, customerOrderInput, productQuantity, type PreviewLine } from "./customerOrder";

const latte = { id: 7, name: "لاتيه", sellingPriceCents: 4500 };
const none = { name: "", phone: "", address: "" };

describe("the customer's cart", () => {
  it("keeps one line per product and adds up price times quantity", () => {
    let cart: PreviewLine[] = [];
    cart = addPreviewLine(cart, latte);
    cart = addPreviewLine(cart, latte);
    cart = addPreviewLine(cart, { id: 8, name: "شاي", sellingPriceCents: 1500 });
    expect(cart.map((l) => [l.product.id, l.quantity])).toEqual([
      [7, 2],
      [8, 1],
    ]);
    expect(cartQuantity(cart)).toBe(3);
    expect(cartCents(cart)).toBe(10500);
  });
});

describe("a product with options in the customer's cart", () => {
  const large = { groupId: 3, optionId: 31, name: "كبير", priceDeltaCents: 1000 };
  const oat = { groupId: 4, optionId: 41, name: "شوفان", priceDeltaCents: 500 };
  let cart: PreviewLine[] = [];
  cart = addPreviewLine(cart, latte, [large]);
  cart = addPreviewLine(cart, latte, [oat, large]);
  cart = addPreviewLine(cart, latte, [large, oat]);
  cart = addPreviewLine(cart, latte);

  it("keeps one line per choice of options, whatever order they were chosen in", () => {
    expect(cart.map((l) => [l.modifiers.map((m) => m.optionId), l.quantity])).toEqual([
      [[31], 1],
      [[41, 31], 2],
      [[], 1],
    ]);
    expect(productQuantity(cart, latte.id)).toBe(4);
    expect(cartCents(cart)).toBe(5500 + 2 * 6000 + 4500);
  });

  it("sends the chosen options of each line and none for a line without", () => {
    const built = customerOrderInput("DINE_IN", cart, "t", none, null);
    expect(built.ok && built.input.items).toEqual([
      { productId: 7, quantity: 1, modifierOptionIds: [31] },
      { productId: 7, quantity: 2, modifierOptionIds: [41, 31] },
      { productId: 7, quantity: 1 },
    ]);
  });
});

describe("the order a customer sends", () => {
  const cart = addPreviewLine([], latte);
  const cases: { what: string; mode: "DINE_IN" | "PICKUP" | "DELIVERY"; cart: PreviewLine[]; token?: string; customer?: typeof none; error?: string }[] = [
    { what: "empty cart", mode: "DINE_IN", cart: [], token: "t", error: "يرجى اختيار صنف واحد على الأقل للطلب" },
    { what: "blank table", mode: "DINE_IN", cart, token: "  ", error: "يرجى اختيار طاولة صالحة أو إدخال رمز QR" },
    { what: "pickup without phone", mode: "PICKUP", cart, customer: { name: "منى", phone: " ", address: "" }, error: "اسم العميل ورقم الهاتف إلزاميان للطلب الخارجي والتوصيل" },
    { what: "delivery without address", mode: "DELIVERY", cart, customer: { name: "منى", phone: "0100", address: "" }, error: "عنوان التوصيل إلزامي لطلبات التوصيل" },
  ];
  for (const c of cases)
    it(`refuses: ${c.what}`, () => {
      expect(customerOrderInput(c.mode, c.cart, c.token ?? "", c.customer ?? none)).toEqual({ ok: false, error: c.error });
    });

  it("sends a table order by its token, with no customer data", () => {
    expect(customerOrderInput("DINE_IN", cart, " abc ", none)).toEqual({
      ok: true,
      input: {
        orderType: "DINE_IN",
        orderChannel: "TABLE_QR",
        tableToken: "abc",
        items: [{ productId: 7, quantity: 1 }],
        customerInfo: { customerNotes: "طلب تجريبي من الطاولة (Preview)" },
        paymentMethod: "CASH",
      },
    });
  });

  it("sends pickup without an address and delivery with it", () => {
    const customer = { name: " منى ", phone: " 0100 ", address: " شارع ٩ " };
    const pickup = customerOrderInput("PICKUP", cart, "", customer);
    const delivery = customerOrderInput("DELIVERY", cart, "", customer);
    expect(pickup.ok && pickup.input.customerInfo).toEqual({ customerName: "منى", customerPhone: "0100", customerNotes: "طلب تجريبي استلام" });
    expect(delivery.ok && delivery.input.customerInfo).toEqual({
      customerName: "منى",
      customerPhone: "0100",
      deliveryAddress: "شارع ٩",
      customerNotes: "طلب تجريبي توصيل",
    });
    expect(delivery.ok && delivery.input.orderChannel).toBe("ONLINE");
  });
});
