// A customer's own order as the customer-order dialog and the table ordering page send it:
// the cart, the checks before sending, and the order creation input.
import type { ModifierGroupDto } from "../../shell/commands";
import { createSlice } from "../../shell/state/slice";
import type { CartModifier } from "../pos/types";

export type PreviewMode = "DINE_IN" | "PICKUP" | "DELIVERY";

export interface MenuProduct {
  id: number;
  name: string;
  sellingPriceCents: number;
  // What the table's menu says of each product.
  soldOut?: boolean;
  modifierGroups?: ModifierGroupDto[];
}

export interface PreviewLine {
  product: MenuProduct;
  quantity: number;
  modifiers: CartModifier[];
}

export interface TableQrDto {
  tableId: number;
  tableNumber: string;
  displayLabel: string | null;
  qrToken: string;
  status: string;
  isActive: boolean;
}

export interface CustomerFields {
  name: string;
  phone: string;
  address: string;
}

const optionKey = (modifiers: readonly CartModifier[]) =>
  modifiers
    .map((m) => m.optionId)
    .sort((a, b) => a - b)
    .join(",");

// One entry per product and choice of options: a second press adds one more.
export function addPreviewLine(cart: readonly PreviewLine[], product: MenuProduct, modifiers: CartModifier[] = []): PreviewLine[] {
  const key = optionKey(modifiers);
  const at = cart.findIndex((l) => l.product.id === product.id && optionKey(l.modifiers) === key);
  if (at < 0) return [...cart, { product, quantity: 1, modifiers }];
  return cart.map((l, i) => (i === at ? { ...l, quantity: l.quantity + 1 } : l));
}

// How many of the product the cart holds, whatever its options.
export const productQuantity = (cart: readonly PreviewLine[], productId: number) =>
  cart.reduce((n, l) => (l.product.id === productId ? n + l.quantity : n), 0);

export const lineCents = (l: PreviewLine) =>
  (l.product.sellingPriceCents + l.modifiers.reduce((sum, m) => sum + m.priceDeltaCents, 0)) * l.quantity;
export const cartQuantity = (cart: readonly PreviewLine[]) => cart.reduce((n, l) => n + l.quantity, 0);
export const cartCents = (cart: readonly PreviewLine[]) => cart.reduce((sum, l) => sum + lineCents(l), 0);

export type OrderInput = { ok: true; input: Record<string, unknown> } | { ok: false; error: string };

// The checks in the order the customer meets them, then the `create_unified_order` input.
export function customerOrderInput(
  mode: PreviewMode,
  cart: readonly PreviewLine[],
  tableToken: string,
  customer: CustomerFields,
  dineInNote: string | null = "طلب تجريبي من الطاولة (Preview)",
): OrderInput {
  if (cart.length === 0) return { ok: false, error: "يرجى اختيار صنف واحد على الأقل للطلب" };
  const items = cart.map((l) =>
    l.modifiers.length > 0
      ? { productId: l.product.id, quantity: l.quantity, modifierOptionIds: l.modifiers.map((m) => m.optionId) }
      : { productId: l.product.id, quantity: l.quantity },
  );
  if (mode === "DINE_IN") {
    const token = tableToken.trim();
    if (token === "") return { ok: false, error: "يرجى اختيار طاولة صالحة أو إدخال رمز QR" };
    return {
      ok: true,
      input: {
        orderType: "DINE_IN",
        orderChannel: "TABLE_QR",
        tableToken: token,
        items,
        ...(dineInNote !== null ? { customerInfo: { customerNotes: dineInNote } } : {}),
        paymentMethod: "CASH",
      },
    };
  }
  const name = customer.name.trim();
  const phone = customer.phone.trim();
  if (name === "" || phone === "") return { ok: false, error: "اسم العميل ورقم الهاتف إلزاميان للطلب الخارجي والتوصيل" };
  const address = customer.address.trim();
  if (mode === "DELIVERY" && address === "") return { ok: false, error: "عنوان التوصيل إلزامي لطلبات التوصيل" };
  return {
    ok: true,
    input: {
      orderType: mode,
      orderChannel: "ONLINE",
      items,
      customerInfo: {
        customerName: name,
        customerPhone: phone,
        ...(mode === "DELIVERY" ? { deliveryAddress: address } : {}),
        customerNotes: `طلب تجريبي ${mode === "DELIVERY" ? "توصيل" : "استلام"}`,
      },
      paymentMethod: "CASH",
    },
  };
}

export const sentText = (mode: PreviewMode, orderNumber: string) =>
  mode === "DINE_IN"
    ? `تم إرسال طلب الصالة بنجاح! رقم الطلب #${orderNumber} (الحالة: وارد جديد)`
    : `تم إرسال الطلب بنجاح! رقم الطلب #${orderNumber} (الحالة: وارد جديد)`;

export interface PreviewState {
  isCustomerPreviewModal: boolean;
  previewMode: PreviewMode;
  previewTableToken: string;
  previewResolvedTable: TableQrDto | null;
  previewCart: PreviewLine[];
  customer: CustomerFields;
  previewSuccessMsg: string | null;
  // A table to resolve as the dialog opens (from a table's self-ordering card).
  resolveOnOpen: string | null;
}

export const previewUi = createSlice<PreviewState>({
  isCustomerPreviewModal: false,
  previewMode: "DINE_IN",
  previewTableToken: "",
  previewResolvedTable: null,
  previewCart: [],
  customer: { name: "", phone: "", address: "" },
  previewSuccessMsg: null,
  resolveOnOpen: null,
});

export function openCustomerPreview(start?: { mode: PreviewMode; tableToken: string }) {
  previewUi.set({
    isCustomerPreviewModal: true,
    ...(start ? { previewMode: start.mode, resolveOnOpen: start.tableToken } : {}),
  });
}
