// The cart as the counter holds it: adding products (a line per product, gift offer and set of
// options), quantities, notes, and what is sent for pricing. Pure functions over the lines.
import type { ProductDto } from "../../shell/commands";
import { formatDecimal } from "../../shell/units";
import { parseMoneyCents } from "../../shell/format";
import type { CartDto, CartItemInput, CartLine, CartModifier, CustomerDto, PromotionDto, SaleExtras } from "./types";

export const NOTE_MAX = 120;

// Lines that may take one more piece share a key: the product, the gift offer and the option
// ids as a set. A line with a note is one of a kind and has none.
export function lineKey(
  productId: number,
  giftPromotionId: number | undefined | null,
  modifiers: readonly { optionId: number }[],
): string {
  const ids = modifiers.map((m) => m.optionId).sort((a, b) => a - b);
  return `${productId}|${giftPromotionId ?? ""}|${ids.join(",")}`;
}

export function keyOfLine(line: CartLine): string | null {
  if (line.note !== undefined) return null;
  return lineKey(line.product.id, line.giftPromotionId, line.modifiers);
}

export function addToCart(
  cart: readonly CartLine[],
  product: ProductDto,
  modifiers: CartModifier[],
  giftPromotionId?: number,
): CartLine[] {
  const key = lineKey(product.id, giftPromotionId, modifiers);
  const at = cart.findIndex((line) => keyOfLine(line) === key);
  if (at >= 0) return cart.map((line, i) => (i === at ? { ...line, quantity: line.quantity + 1 } : line));
  const line: CartLine = { product, quantity: 1, modifiers };
  if (giftPromotionId !== undefined) line.giftPromotionId = giftPromotionId;
  return [...cart, line];
}

// A step that leaves nothing removes the line.
export function stepQuantity(cart: readonly CartLine[], index: number, step: number): CartLine[] {
  const line = cart[index];
  if (!line) return [...cart];
  const quantity = line.quantity + step;
  if (quantity <= 0) return cart.filter((_, i) => i !== index);
  return cart.map((l, i) => (i === index ? { ...l, quantity } : l));
}

export const removeLine = (cart: readonly CartLine[], index: number) => cart.filter((_, i) => i !== index);

// A note given to one piece of a line of several splits that piece off right after it.
export function saveNote(cart: readonly CartLine[], index: number, text: string): CartLine[] {
  const line = cart[index];
  if (!line) return [...cart];
  const note = text.trim().slice(0, NOTE_MAX);
  if (note !== "" && line.quantity > 1 && line.note === undefined) {
    const rest: CartLine = { ...line, quantity: line.quantity - 1 };
    const noted: CartLine = { ...line, quantity: 1, note };
    return [...cart.slice(0, index), rest, noted, ...cart.slice(index + 1)];
  }
  return cart.map((l, i) => {
    if (i !== index) return l;
    const next = { ...l };
    if (note === "") delete next.note;
    else next.note = note;
    return next;
  });
}

export const noteParts = (note: string) =>
  note
    .split("،")
    .map((p) => p.trim())
    .filter((p) => p !== "");

export function togglePreset(note: string, preset: string): string {
  const parts = noteParts(note);
  const next = parts.includes(preset) ? parts.filter((p) => p !== preset) : [...parts, preset];
  return next.join("، ");
}

export function cartItems(cart: readonly CartLine[]): CartItemInput[] {
  return cart.map((line) => ({
    productId: line.product.id,
    quantity: line.quantity,
    modifiers: line.modifiers.map((m) => ({ groupId: m.groupId, optionId: m.optionId })),
    note: line.note ?? null,
    giftPromotionId: line.giftPromotionId ?? null,
  }));
}

export const DISCOUNT_LABEL = "الخصم";

// The manual discount typed in pounds, in cents; text that is no number counts as none here
// (the till refuses it at the cart before pricing).
export function discountCentsOf(discountEgp: string): number {
  return parseMoneyCents(discountEgp) ?? 0;
}

export function pricingRequest(cart: readonly CartLine[], discountEgp: string) {
  const discount = discountCentsOf(discountEgp);
  return discount > 0 ? { items: cartItems(cart), discountCents: discount } : { items: cartItems(cart) };
}

export function saleExtrasOf(customer: CustomerDto | null, couponCode: string, redeemReward: boolean): SaleExtras | null {
  const coupon = couponCode.trim();
  if (!customer && coupon === "") return null;
  return {
    customerId: customer ? customer.id : null,
    couponCode: coupon === "" ? null : coupon,
    redeemReward: redeemReward && customer !== null,
  };
}

export const piecesOf = (cart: readonly CartLine[]) => cart.reduce((n, line) => n + line.quantity, 0);

// List prices with the options, no offers: what a held cart shows.
export const listTotalOf = (cart: readonly CartLine[]) =>
  cart.reduce(
    (sum, line) =>
      sum + (line.product.sellingPriceCents + line.modifiers.reduce((s, m) => s + m.priceDeltaCents, 0)) * line.quantity,
    0,
  );

// The priced line at the same place, or the plain price until the first answer.
export function lineTotalOf(cart: readonly CartLine[], priced: CartDto | null, index: number): number {
  const answer = priced?.lines[index];
  if (answer) return answer.lineTotalCents;
  const line = cart[index]!;
  return line.product.sellingPriceCents * line.quantity;
}

export function giftCounts(promo: PromotionDto, cart: readonly CartLine[]) {
  const listed = new Set(promo.items.map((i) => i.productId));
  let qualifying = 0;
  let gift = 0;
  for (const line of cart) {
    if (line.giftPromotionId === promo.id) gift += line.quantity;
    else if (line.giftPromotionId === undefined) {
      const counts = listed.size > 0 ? listed.has(line.product.id) : line.product.categoryId === promo.categoryId;
      if (counts) qualifying += line.quantity;
    }
  }
  return { qualifying, gift };
}

export function giftKindText(promo: PromotionDto): string {
  if (promo.percent === 100) return "مجانًا";
  if (promo.percent !== null && promo.percent !== undefined) return `بخصم ${promo.percent}%`;
  const pounds = formatDecimal(promo.amountCents ?? 0, 2, { maxDecimals: 0 });
  return `بخصم ${pounds} ج.م`;
}

export const addonKey = (cart: readonly CartLine[]) =>
  [...new Set(cart.map((l) => l.product.id))].sort((a, b) => a - b).join(",");

export function stockBadge(product: ProductDto): { text: string; warn: boolean } | null {
  if (!product.trackInventory) return null;
  if (product.stock <= 0) return { text: "نفد", warn: true };
  return { text: `متاح ${product.stock}`, warn: product.stock <= 5 };
}

export const tileDisabled = (product: ProductDto) => !product.isActive || (product.trackInventory && product.stock <= 0);
