// Sales, checkout, returns, held carts and promotions.
import { invokeCommand, type Args } from "../ipc";

export const recalculateCart = <T = unknown>(request: Args, extras?: Args | null) =>
  invokeCommand<T>("recalculate_cart", { request, extras: extras ?? null });
export const completeSale = <T = unknown>(request: Args, extras?: Args | null) =>
  invokeCommand<T>("complete_sale", { request, extras: extras ?? null });
export const listRecentSales = <T = unknown>(limit = 50) =>
  invokeCommand<T>("list_recent_sales", { limit });
export const getOrderReturnDetails = <T = unknown>(orderId: number) =>
  invokeCommand<T>("get_order_return_details", { orderId });
// The sale a receipt names, by the order number it prints.
export const getReturnDetailsByNumber = <T = unknown>(orderNumber: string) =>
  invokeCommand<T>("get_return_details_by_number", { orderNumber });
export const processReturn = <T = unknown>(input: Args) =>
  invokeCommand<T>("process_return", { input });
export const suggestAddons = <T = unknown>(productIds: number[]) =>
  invokeCommand<T>("suggest_addons", { productIds });
export const changeOrderPayment = <T = unknown>(request: Args) =>
  invokeCommand<T>("change_order_payment", { request });
export const heldOrdersLoad = <T = unknown>() => invokeCommand<T>("held_orders_load");
export const heldOrdersSave = (payloadJson: string) =>
  invokeCommand<unknown>("held_orders_save", { payloadJson }).then(() => undefined);
export const promotionsList = <T = unknown>() => invokeCommand<T>("promotions_list");
export const promotionsActiveNow = <T = unknown>() => invokeCommand<T>("promotions_active_now");
export const promotionSave = <T = unknown>(promotion: Args) =>
  invokeCommand<T>("promotion_save", { promotion });
export const promotionDelete = (promotionId: number) =>
  invokeCommand<unknown>("promotion_delete", { promotionId }).then(() => undefined);
