// The records the counter reads and sends: the cart, its priced answer, customers, offers and
// the recorded sale.
import type { ProductDto } from "../../shell/commands";

export interface CartModifier {
  groupId: number;
  optionId: number;
  name: string;
  priceDeltaCents: number;
}

export interface CartLine {
  product: ProductDto;
  quantity: number;
  modifiers: CartModifier[];
  note?: string;
  giftPromotionId?: number;
}

export interface CartItemInput {
  productId: number;
  quantity: number;
  modifiers: { groupId: number; optionId: number }[];
  note: string | null;
  giftPromotionId: number | null;
}

export type SaleExtras = {
  customerId: number | null;
  couponCode: string | null;
  redeemReward: boolean;
};

export interface AppliedPromotion {
  promotionId: number | null;
  kind: string;
  name: string;
  discountCents: number;
}

export interface PricedLine {
  productId: number;
  productName: string;
  quantity: number;
  lineTotalCents: number;
  modifiersSummary: string;
  note: string | null;
  giftPromotionId: number | null;
}

export interface CartDto {
  lines: PricedLine[];
  subtotalCents: number;
  discountCents: number;
  grandTotalCents: number;
  appliedPromotions: AppliedPromotion[];
  couponMessage: string | null;
  stampsEarned: number;
}

export interface CustomerDto {
  id: number;
  phone: string;
  name: string | null;
  notes: string | null;
  visits: number;
  stamps: number;
  rewardAfter: number;
  rewardReady: boolean;
  balanceCents: number;
}

export interface FavoriteDto {
  productId: number;
  productName: string;
  options: CartModifier[];
  optionsSummary: string | null;
  times: number;
}

export interface PromotionItem {
  productId: number;
  productName?: string;
}

export interface PromotionDto {
  id: number;
  name: string;
  kind: string;
  percent: number | null;
  amountCents: number | null;
  categoryId: number | null;
  items: PromotionItem[];
  giftItems: PromotionItem[];
}

export interface AddonSuggestion {
  productId: number;
  name: string;
  priceCents: number;
  together: number;
}

export type PaymentMethod = "CASH" | "CREDIT_CARD" | "WALLET" | "INSTAPAY" | "BALANCE";
export type PaymentMode = PaymentMethod | "SPLIT";
export type SplitSecond = "WALLET" | "INSTAPAY" | "CREDIT_CARD" | "BALANCE";

export interface Payment {
  paymentMethod: string;
  amountCents: number;
}

export interface CheckoutResultDto {
  orderId: number;
  orderNumber: string;
  shiftSeq: number | null;
  items: { productName: string; quantity: number; modifiersSummary: string | null; lineTotalCents: number }[];
  subtotalCents: number;
  discountCents: number;
  totalCents: number;
  payments: Payment[];
}
