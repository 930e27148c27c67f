// Customers, loyalty, prepaid balance and WhatsApp messages.
import { invokeCommand, type Args } from "../ipc";

export const customerFind = <T = unknown>(sessionToken: string, phone: string) =>
  invokeCommand<T>("customer_find", { sessionToken, phone });
export const customerSave = <T = unknown>(
  sessionToken: string,
  phone: string,
  name: string,
  notes?: string | null,
) => invokeCommand<T>("customer_save", { sessionToken, phone, name, notes: notes ?? null });
export const customerUpdate = <T = unknown>(
  sessionToken: string,
  customerId: number,
  name: string,
  notes: string | null,
) => invokeCommand<T>("customer_update", { sessionToken, customerId, name, notes });
export const customerFavorites = <T = unknown>(sessionToken: string, customerId: number) =>
  invokeCommand<T>("customer_favorites", { sessionToken, customerId });
export const customersList = <T = unknown>(
  sessionToken: string,
  search?: string | null,
  awayDays?: number | null,
) =>
  invokeCommand<T>("customers_list", {
    sessionToken,
    search: search ?? null,
    awayDays: awayDays ? awayDays : null,
  });
export const customerVisits = <T = unknown>(sessionToken: string, customerId: number) =>
  invokeCommand<T>("customer_visits", { sessionToken, customerId });
export const customerAdjustStamps = <T = unknown>(sessionToken: string, customerId: number, delta: number) =>
  invokeCommand<T>("customer_adjust_stamps", { sessionToken, customerId, delta });
export const loyaltySettings = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("loyalty_settings", { sessionToken });
export const setLoyaltySettings = <T = unknown>(sessionToken: string, settings: Args) =>
  invokeCommand<T>("set_loyalty_settings", { sessionToken, settings });
export const balanceTopUp = <T = unknown>(
  sessionToken: string,
  customerId: number,
  amountCents: number,
  method: string,
) => invokeCommand<T>("balance_top_up", { sessionToken, customerId, amountCents, method });
export const balanceCashOut = <T = unknown>(
  sessionToken: string,
  customerId: number,
  amountCents: number,
  note: string,
) => invokeCommand<T>("balance_cash_out", { sessionToken, customerId, amountCents, note });
export const balanceAdjust = <T = unknown>(
  sessionToken: string,
  customerId: number,
  deltaCents: number,
  note: string,
) => invokeCommand<T>("balance_adjust", { sessionToken, customerId, deltaCents, note });
export const balanceHistory = <T = unknown>(sessionToken: string, customerId: number) =>
  invokeCommand<T>("balance_history", { sessionToken, customerId });
export const balanceOutstanding = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("balance_outstanding", { sessionToken });
export const balanceSettings = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("balance_settings", { sessionToken });
export const setBalanceSettings = <T = unknown>(sessionToken: string, settings: Args) =>
  invokeCommand<T>("set_balance_settings", { sessionToken, settings });
export const whatsappCustomer = <T = unknown>(sessionToken: string, customerId: number, kind: string) =>
  invokeCommand<T>("whatsapp_customer", { sessionToken, customerId, kind });
export const whatsappOrder = <T = unknown>(sessionToken: string, orderId: number, kind: string) =>
  invokeCommand<T>("whatsapp_order", { sessionToken, orderId, kind });
