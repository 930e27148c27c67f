// Sales, checkout, returns, held carts and promotions.
import { invokeCommand, type Args } from "../ipc";

export const recalculateCart = <T = unknown>(request: Args, extras?: Args | null) =>
  invokeCommand<T>("recalculate_cart", { request, extras: extras ?? null });
export const completeSale = <T = unknown>(sessionToken: string, request: Args, extras?: Args | null) =>
  invokeCommand<T>("complete_sale", { sessionToken, request, extras: extras ?? null });
export const listRecentSales = <T = unknown>(limit = 50) =>
  invokeCommand<T>("list_recent_sales", { limit });
export const getOrderReturnDetails = <T = unknown>(orderId: number) =>
  invokeCommand<T>("get_order_return_details", { orderId });
export const processReturn = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("process_return", { sessionToken, input });
export const suggestAddons = <T = unknown>(productIds: number[]) =>
  invokeCommand<T>("suggest_addons", { productIds });
export const changeOrderPayment = <T = unknown>(sessionToken: string, request: Args) =>
  invokeCommand<T>("change_order_payment", { sessionToken, request });
export const heldOrdersLoad = <T = unknown>() => invokeCommand<T>("held_orders_load");
export const heldOrdersSave = (payloadJson: string) =>
  invokeCommand<unknown>("held_orders_save", { payloadJson }).then(() => undefined);
export const promotionsList = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("promotions_list", { sessionToken });
export const promotionsActiveNow = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("promotions_active_now", { sessionToken });
export const promotionSave = <T = unknown>(sessionToken: string, promotion: Args) =>
  invokeCommand<T>("promotion_save", { sessionToken, promotion });
export const promotionDelete = (sessionToken: string, promotionId: number) =>
  invokeCommand<unknown>("promotion_delete", { sessionToken, promotionId }).then(() => undefined);
