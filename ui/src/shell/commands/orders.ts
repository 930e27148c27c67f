// Orders of every channel, the inbox and the tables.
import { invokeCommand, type Args } from "../ipc";

export interface InboxCounters {
  pendingDineInCount: number;
  pendingOnlineCount: number;
}

export interface TableDto {
  id: number;
  [field: string]: unknown;
}

// The caller decides the session: the order simulator passes the key with no value on purpose.
export const createUnifiedOrder = <T = unknown>(input: Args, sessionToken: string | undefined) =>
  invokeCommand<T>("create_unified_order", { input, sessionToken });
export const updateOrderStatus = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("update_order_status", { sessionToken, input });
export const updatePaymentStatus = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("update_payment_status", { sessionToken, input });
export const getOrderInbox = <T = unknown>() => invokeCommand<T>("get_order_inbox");
export const getInboxCounters = () => invokeCommand<InboxCounters>("get_inbox_counters");
export const getOrderDetails = <T = unknown>(orderId: number) =>
  invokeCommand<T>("get_order_details", { orderId });
export const listTables = () => invokeCommand<TableDto[]>("list_tables");
export const getTableById = <T = unknown>(tableId: number) =>
  invokeCommand<T>("get_table_by_id", { tableId });
export const resolveTableQr = <T = unknown>(qrToken: string) =>
  invokeCommand<T>("resolve_table_qr", { qrToken });
export const createTable = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("create_table", { sessionToken, input });
export const updateTable = <T = unknown>(sessionToken: string, tableId: number, input: Args) =>
  invokeCommand<T>("update_table", { sessionToken, tableId, input });
export const setTableActive = <T = unknown>(sessionToken: string, tableId: number, isActive: boolean) =>
  invokeCommand<T>("set_table_active", { sessionToken, tableId, isActive });
export const updateTableStatus = <T = unknown>(sessionToken: string, tableId: number, input: Args) =>
  invokeCommand<T>("update_table_status", { sessionToken, tableId, input });
