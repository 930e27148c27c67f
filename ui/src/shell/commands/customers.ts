// Customers, loyalty, prepaid balance and WhatsApp messages.
import { invokeCommand, type Args } from "../ipc";

export const customerFind = <T = unknown>(phone: string) =>
  invokeCommand<T>("customer_find", { phone });
export const customerSave = <T = unknown>(
  phone: string,
  name: string,
  notes?: string | null,
) => invokeCommand<T>("customer_save", { phone, name, notes: notes ?? null });
export const customerUpdate = <T = unknown>(
  customerId: number,
  name: string,
  notes: string | null,
) => invokeCommand<T>("customer_update", { customerId, name, notes });
export const customerFavorites = <T = unknown>(customerId: number) =>
  invokeCommand<T>("customer_favorites", { customerId });
export const customersList = <T = unknown>(
  search?: string | null,
  awayDays?: number | null,
) =>
  invokeCommand<T>("customers_list", {
    search: search ?? null,
    awayDays: awayDays ? awayDays : null,
  });
export const customerVisits = <T = unknown>(customerId: number) =>
  invokeCommand<T>("customer_visits", { customerId });
export const customerAdjustStamps = <T = unknown>(customerId: number, delta: number) =>
  invokeCommand<T>("customer_adjust_stamps", { customerId, delta });
export const loyaltySettings = <T = unknown>() => invokeCommand<T>("loyalty_settings");
export const setLoyaltySettings = <T = unknown>(settings: Args) =>
  invokeCommand<T>("set_loyalty_settings", { settings });
export const balanceTopUp = <T = unknown>(
  customerId: number,
  amountCents: number,
  method: string,
) => invokeCommand<T>("balance_top_up", { customerId, amountCents, method });
export const balanceCashOut = <T = unknown>(
  customerId: number,
  amountCents: number,
  note: string,
) => invokeCommand<T>("balance_cash_out", { customerId, amountCents, note });
export const balanceAdjust = <T = unknown>(
  customerId: number,
  deltaCents: number,
  note: string,
) => invokeCommand<T>("balance_adjust", { customerId, deltaCents, note });
export const balanceHistory = <T = unknown>(customerId: number) =>
  invokeCommand<T>("balance_history", { customerId });
export const balanceOutstanding = <T = unknown>() => invokeCommand<T>("balance_outstanding");
export const balanceSettings = <T = unknown>() => invokeCommand<T>("balance_settings");
export const setBalanceSettings = <T = unknown>(settings: Args) =>
  invokeCommand<T>("set_balance_settings", { settings });
export const whatsappCustomer = <T = unknown>(customerId: number, kind: string) =>
  invokeCommand<T>("whatsapp_customer", { customerId, kind });
export const whatsappOrder = <T = unknown>(orderId: number, kind: string) =>
  invokeCommand<T>("whatsapp_order", { orderId, kind });
