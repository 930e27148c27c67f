import { describe, expect, it } from "vitest";
import { addPreviewLine, cartCents, cartQuantity, customerOrderInput, type PreviewLine } from "./customerOrder";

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
