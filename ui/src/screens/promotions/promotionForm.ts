// Offers between the list, the inline form and `promotion_save`: the one-line summary, the form
// opened from an offer, and the record the form saves.
import { notANumber, parseMoneyCents } from "../../shell/format";
import { centsShort } from "../../shell/units";

export type PromotionKind = "PERCENT" | "AMOUNT" | "COMBO" | "GIFT";
export type GiftMode = "FREE" | "PERCENT" | "AMOUNT";

export interface PromotionItem {
  productId: number;
  productName: string;
  quantity: number;
}

export interface Promotion {
  id: number | null;
  name: string;
  kind: PromotionKind;
  percent: number | null;
  amountCents: number | null;
  comboPriceCents: number | null;
  couponCode: string | null;
  categoryId: number | null;
  categoryName?: string | null;
  days: number[];
  startTime: string | null;
  endTime: string | null;
  validFrom: string | null;
  validTo: string | null;
  minSubtotalCents: number;
  isActive: boolean;
  items: PromotionItem[];
  giftItems: PromotionItem[];
  stacks: boolean;
  timesUsed?: number;
  totalDiscountCents?: number;
}

export const KINDS: readonly [PromotionKind, string][] = [
  ["PERCENT", "خصم نسبة %"],
  ["AMOUNT", "خصم مبلغ"],
  ["COMBO", "كومبو بسعر ثابت"],
  ["GIFT", "هدية مع صنف (باكدج)"],
];

export const WEEKDAYS = ["الأحد", "الاتنين", "التلات", "الأربع", "الخميس", "الجمعة", "السبت"];

// Pounds as the form shows them: 1250 cents is "12.5".
export const shortAmount = (cents: number | null | undefined) => (cents == null ? "" : centsShort(cents));

// Blank is no amount; a text that is no number counts as 0.
export function readAmount(text: string): number | null {
  if (text.trim() === "") return null;
  return parseMoneyCents(text) ?? 0;
}

// The first amount of the form that holds text but no number, named as the form names it; the
// offer is not saved with it, so no such text is ever sent as 0.
export function unreadAmount(form: PromotionForm): string | null {
  const fields: [string, string][] = [
    [form.amount, "المبلغ"],
    [form.combo, "سعر الكومبو"],
    [form.minimum, "أقل طلب"],
  ];
  const unread = fields.find(([text]) => text.trim() !== "" && parseMoneyCents(text) === null);
  return unread ? notANumber(unread[1]) : null;
}

export function summary(p: Promotion): string {
  const parts: string[] = [];
  const names = (items: PromotionItem[], sep: string) => items.map((i) => i.productName).join(sep);
  switch (p.kind) {
    case "PERCENT":
      parts.push(`خصم ${p.percent ?? 0}%`);
      break;
    case "AMOUNT":
      parts.push(`خصم ${shortAmount(p.amountCents ?? 0)} ج.م`);
      break;
    case "COMBO":
      parts.push(
        p.items.map((i) => (i.quantity > 1 ? `${i.quantity} × ` : "") + i.productName).join(" + ") +
          ` بـ ${shortAmount(p.comboPriceCents ?? 0)} ج.م`,
      );
      break;
    case "GIFT": {
      const trigger = p.items.length > 0 ? names(p.items, " أو ") : `أي صنف من ${p.categoryName ?? "…"}`;
      const price =
        p.percent === 100
          ? "مجانًا"
          : p.percent
            ? `بخصم ${p.percent}%`
            : `بخصم ${shortAmount(p.amountCents ?? 0)} ج.م`;
      parts.push(`${trigger} ← هدية ${price} من: ${names(p.giftItems, "، ")}`);
      parts.push(p.stacks ? "بيتجمع مع العروض التانية" : "بياخد الأحسن");
      break;
    }
  }
  if (p.kind !== "GIFT") {
    if (p.categoryName) parts.push(`على ${p.categoryName}`);
    if (p.couponCode) parts.push(`بالكود ${p.couponCode}`);
  }
  if (p.days.length >= 1 && p.days.length <= 6) parts.push(p.days.map((d) => WEEKDAYS[d] ?? String(d)).join("، "));
  if (p.startTime && p.endTime) parts.push(`من ${p.startTime} لـ ${p.endTime}`);
  if (p.validFrom || p.validTo) parts.push(`${p.validFrom ?? "…"} ← ${p.validTo ?? "…"}`);
  if (p.minSubtotalCents > 0) parts.push(`لطلب ${shortAmount(p.minSubtotalCents)} ج.م أو أكتر`);
  return parts.join(" · ");
}

// --- the form ------------------------------------------------------------------------------

export interface PromotionForm {
  promotion: Promotion;
  amount: string;
  combo: string;
  minimum: string;
  giftMode: GiftMode;
  triggerByProducts: boolean;
}

export function newPromotionForm(): PromotionForm {
  return {
    promotion: {
      id: null,
      name: "",
      kind: "PERCENT",
      percent: 10,
      amountCents: null,
      comboPriceCents: null,
      couponCode: null,
      categoryId: null,
      days: [],
      startTime: null,
      endTime: null,
      validFrom: null,
      validTo: null,
      minSubtotalCents: 0,
      isActive: true,
      items: [],
      giftItems: [],
      stacks: false,
    },
    amount: "",
    combo: "",
    minimum: "",
    giftMode: "FREE",
    triggerByProducts: false,
  };
}

export function formFromPromotion(p: Promotion): PromotionForm {
  return {
    promotion: { ...p, giftItems: p.giftItems ?? [], stacks: p.stacks ?? false },
    amount: shortAmount(p.amountCents),
    combo: shortAmount(p.comboPriceCents),
    minimum: p.minSubtotalCents ? shortAmount(p.minSubtotalCents) : "",
    giftMode: p.percent === 100 ? "FREE" : p.percent ? "PERCENT" : "AMOUNT",
    triggerByProducts: p.kind === "GIFT" && p.items.length > 0,
  };
}

// What `promotion_save` takes: the usage figures and the category's name stay behind.
function saveRecord(p: Promotion) {
  return {
    id: p.id,
    name: p.name,
    kind: p.kind,
    percent: p.percent,
    amountCents: p.amountCents,
    comboPriceCents: p.comboPriceCents,
    couponCode: p.couponCode,
    categoryId: p.categoryId,
    days: p.days,
    startTime: p.startTime,
    endTime: p.endTime,
    validFrom: p.validFrom,
    validTo: p.validTo,
    minSubtotalCents: p.minSubtotalCents,
    isActive: p.isActive,
    items: p.items.map(({ productId, productName, quantity }) => ({ productId, productName, quantity })),
    giftItems: p.giftItems.map(({ productId, productName, quantity }) => ({ productId, productName, quantity })),
    stacks: p.stacks,
  };
}
export type SavePromotion = ReturnType<typeof saveRecord>;

const orNone = (text: string | null) => (text === null || text === "" ? null : text);

export function promotionToSave(form: PromotionForm): SavePromotion {
  const p = form.promotion;
  const gift = p.kind === "GIFT";
  const percent = gift
    ? form.giftMode === "FREE"
      ? 100
      : form.giftMode === "PERCENT"
        ? p.percent
        : null
    : p.percent;
  const amountCents = p.kind === "AMOUNT" || (gift && form.giftMode === "AMOUNT") ? readAmount(form.amount) : null;
  const code = (p.couponCode ?? "").trim();
  return saveRecord({
    ...p,
    percent,
    amountCents,
    items: gift && !form.triggerByProducts ? [] : p.items,
    categoryId: gift && form.triggerByProducts ? null : p.categoryId,
    giftItems: gift ? p.giftItems : [],
    comboPriceCents: p.kind === "COMBO" ? readAmount(form.combo) : null,
    minSubtotalCents: readAmount(form.minimum) ?? 0,
    couponCode: p.kind === "COMBO" || gift || code === "" ? null : code,
    startTime: orNone(p.startTime),
    endTime: orNone(p.endTime),
    validFrom: orNone(p.validFrom),
    validTo: orNone(p.validTo),
  });
}

// The listed offer switched on or off, as it stands otherwise.
export const toggled = (p: Promotion): SavePromotion =>
  saveRecord({ ...p, isActive: !p.isActive, giftItems: p.giftItems ?? [] });

// A product added once to a list (gifts, trigger products) or, for a combo, one more of it.
export function withProduct(items: PromotionItem[], product: { id: number; name: string }, count: boolean) {
  const found = items.find((i) => i.productId === product.id);
  if (found) return count ? items.map((i) => (i === found ? { ...i, quantity: i.quantity + 1 } : i)) : items;
  return [...items, { productId: product.id, productName: product.name, quantity: 1 }];
}

export const deleteQuestion = (p: Promotion) =>
  `تمسح «${p.name}»؟` + ((p.timesUsed ?? 0) > 0 ? " (اتستخدم قبل كده، فهيتوقف بس عشان التقارير)" : "");
