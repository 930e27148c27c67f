import { describe, expect, it } from "vitest";
import {
  deleteQuestion,
  formFromPromotion,
  newPromotionForm,
  promotionToSave,
  readAmount,
  summary,
  toggled,
  unreadAmount,
  withProduct,
  type Promotion,
  type PromotionForm,
} from "./promotionForm";

const offer = (patch: Partial<Promotion>): Promotion => ({ ...newPromotionForm().promotion, id: 1, name: "عرض", ...patch });
const croissant = { productId: 9, productName: "كرواسون", quantity: 1 };
const latte = { productId: 3, productName: "لاتيه", quantity: 1 };

describe("amount texts", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["12.5", 1250],
    ["0.005", 1],
    ["abc", 0],
  ])("%j reads %j", (text, cents) => {
    expect(readAmount(text)).toBe(cents);
  });

  it.each([
    [{}, null],
    [{ amount: "1,500", minimum: "١٬٠٠٠" }, null],
    [{ amount: "12,5" }, "«المبلغ» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    [{ combo: "خمسين" }, "«سعر الكومبو» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    [{ minimum: "100 ج" }, "«أقل طلب» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
  ])("a form with %j is refused with %j before it is saved", (patch, refused) => {
    expect(unreadAmount({ ...newPromotionForm(), ...patch })).toBe(refused);
  });
});

describe("an offer's summary", () => {
  it.each([
    ["a percent on a category with a coupon", offer({ percent: 15, categoryName: "مشروبات", couponCode: "CAFE15" }), "خصم 15% · على مشروبات · بالكود CAFE15"],
    ["an amount over a minimum", offer({ kind: "AMOUNT", amountCents: 1250, minSubtotalCents: 10000 }), "خصم 12.5 ج.م · لطلب 100 ج.م أو أكتر"],
    [
      "a combo with a product twice",
      offer({ kind: "COMBO", comboPriceCents: 9000, items: [{ ...latte, quantity: 2 }, croissant] }),
      "2 × لاتيه + كرواسون بـ 90 ج.م",
    ],
    [
      "a free gift with any item of a category",
      offer({ kind: "GIFT", percent: 100, categoryName: "مشروبات ساخنة", giftItems: [croissant] }),
      "أي صنف من مشروبات ساخنة ← هدية مجانًا من: كرواسون · بياخد الأحسن",
    ],
    [
      "a discounted gift on chosen products that stacks",
      offer({ kind: "GIFT", percent: 50, items: [latte, { ...latte, productId: 4, productName: "موكا" }], giftItems: [croissant], stacks: true }),
      "لاتيه أو موكا ← هدية بخصم 50% من: كرواسون · بيتجمع مع العروض التانية",
    ],
    [
      "a gift at an amount off without a category name",
      offer({ kind: "GIFT", percent: null, amountCents: 500, giftItems: [croissant, latte] }),
      "أي صنف من … ← هدية بخصم 5 ج.م من: كرواسون، لاتيه · بياخد الأحسن",
    ],
    ["Friday and Saturday afternoons", offer({ days: [5, 6], startTime: "15:00", endTime: "18:00" }), "خصم 10% · الجمعة، السبت · من 15:00 لـ 18:00"],
    ["all seven days show no names", offer({ days: [0, 1, 2, 3, 4, 5, 6] }), "خصم 10%"],
    ["one time alone is left out", offer({ startTime: "15:00" }), "خصم 10%"],
    ["a date range open at the start", offer({ validTo: "2026-12-31" }), "خصم 10% · … ← 2026-12-31"],
  ])("%s", (_what, p, text) => {
    expect(summary(p)).toBe(text);
  });
});

describe("what the form saves", () => {
  const form = (promotion: Partial<Promotion>, rest: Partial<PromotionForm> = {}): PromotionForm => ({
    ...newPromotionForm(),
    promotion: { ...newPromotionForm().promotion, name: "عرض", ...promotion },
    ...rest,
  });

  it("a free gift on a category keeps the category, no items and no amount", () => {
    const saved = promotionToSave(form({ kind: "GIFT", categoryId: 2, items: [latte], giftItems: [croissant] }, { amount: "5" }));
    expect([saved.percent, saved.amountCents, saved.items, saved.categoryId, saved.giftItems]).toEqual([100, null, [], 2, [croissant]]);
  });

  it("a gift triggered by products drops the category", () => {
    const saved = promotionToSave(
      form({ kind: "GIFT", categoryId: 2, items: [latte], giftItems: [croissant] }, { triggerByProducts: true, giftMode: "PERCENT" }),
    );
    expect([saved.percent, saved.categoryId, saved.items]).toEqual([10, null, [latte]]);
  });

  it("a gift at an amount off carries no percent", () => {
    const saved = promotionToSave(form({ kind: "GIFT", giftItems: [croissant] }, { giftMode: "AMOUNT", amount: "7.5" }));
    expect([saved.percent, saved.amountCents]).toEqual([null, 750]);
  });

  it.each([
    ["a percent keeps its starting 10 and a trimmed coupon in small letters", form({ couponCode: "  cafe10 " }), { percent: 10, couponCode: "cafe10", amountCents: null, comboPriceCents: null, giftItems: [] }],
    ["a blank coupon is none", form({ couponCode: "  " }), { couponCode: null }],
    ["an amount reads its text", form({ kind: "AMOUNT" }, { amount: "12.5", minimum: "100" }), { amountCents: 1250, minSubtotalCents: 10000 }],
    ["a combo carries no coupon", form({ kind: "COMBO", couponCode: "X", items: [latte, croissant] }, { combo: "90" }), { couponCode: null, comboPriceCents: 9000, amountCents: null }],
    ["empty times and dates are none", form({ startTime: "", endTime: "", validFrom: "", validTo: "" }), { startTime: null, endTime: null, validFrom: null, validTo: null, minSubtotalCents: 0 }],
  ])("%s", (_what, f, expected) => {
    expect(promotionToSave(f)).toMatchObject(expected);
  });

  it("switching an offer sends it as listed without its usage figures", () => {
    const saved = toggled(offer({ categoryName: "مشروبات", timesUsed: 4, totalDiscountCents: 900 }));
    expect(saved.isActive).toBe(false);
    expect(Object.keys(saved)).not.toContain("timesUsed");
    expect(Object.keys(saved)).not.toContain("categoryName");
  });
});

describe("opening an offer in the form", () => {
  it.each([
    [100, "FREE"],
    [30, "PERCENT"],
    [null, "AMOUNT"],
  ] as const)("a gift with percent %j opens in mode %s", (percent, mode) => {
    expect(formFromPromotion(offer({ kind: "GIFT", percent })).giftMode).toBe(mode);
  });

  it("takes the amount texts and turns on the products trigger when a gift has items", () => {
    const f = formFromPromotion(offer({ kind: "GIFT", amountCents: 1250, minSubtotalCents: 0, items: [latte] }));
    expect([f.amount, f.minimum, f.triggerByProducts]).toEqual(["12.5", "", true]);
  });
});

describe("adding products", () => {
  it("counts a combo product twice but keeps a gift once", () => {
    const product = { id: 3, name: "لاتيه" };
    expect(withProduct(withProduct([], product, true), product, true)).toEqual([{ ...latte, quantity: 2 }]);
    expect(withProduct(withProduct([], product, false), product, false)).toEqual([latte]);
  });

  it.each([
    [0, "تمسح «عرض»؟"],
    [3, "تمسح «عرض»؟ (اتستخدم قبل كده، فهيتوقف بس عشان التقارير)"],
  ])("the delete question of an offer used %i times", (timesUsed, text) => {
    expect(deleteQuestion(offer({ timesUsed }))).toBe(text);
  });
});
