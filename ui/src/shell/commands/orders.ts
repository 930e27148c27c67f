// Orders of every channel, the inbox and the tables.
import { invokeCommand, invokeWithoutSession, type Args } from "../ipc";

export interface InboxCounters {
  pendingDineInCount: number;
  pendingOnlineCount: number;
}

export interface TableDto {
  id: number;
  [field: string]: unknown;
}

// The order simulator places the customer's own order: outside the staff session on purpose.
export const createUnifiedOrder = <T = unknown>(input: Args, placedBy: "STAFF" | "CUSTOMER") =>
  placedBy === "CUSTOMER"
    ? invokeWithoutSession<T>("create_unified_order", { input })
    : invokeCommand<T>("create_unified_order", { input });
export const updateOrderStatus = <T = unknown>(input: Args) =>
  invokeCommand<T>("update_order_status", { input });
export const updatePaymentStatus = <T = unknown>(input: Args) =>
  invokeCommand<T>("update_payment_status", { input });
export const getOrderInbox = <T = unknown>() => invokeCommand<T>("get_order_inbox");
export const getInboxCounters = () => invokeCommand<InboxCounters>("get_inbox_counters");
export const getOrderDetails = <T = unknown>(orderId: number) =>
  invokeCommand<T>("get_order_details", { orderId });
export const listTables = () => invokeCommand<TableDto[]>("list_tables");
export const getTableById = <T = unknown>(tableId: number) =>
  invokeCommand<T>("get_table_by_id", { tableId });
export const resolveTableQr = <T = unknown>(qrToken: string) =>
  invokeCommand<T>("resolve_table_qr", { qrToken });
// A guest's phone reads its table's menu with the table's token alone.
export const tableMenu = <T = unknown>(qrToken: string) =>
  invokeWithoutSession<T>("table_menu", { qrToken });
export const createTable = <T = unknown>(input: Args) =>
  invokeCommand<T>("create_table", { input });
export const updateTable = <T = unknown>(tableId: number, input: Args) =>
  invokeCommand<T>("update_table", { tableId, input });
export const setTableActive = <T = unknown>(tableId: number, isActive: boolean) =>
  invokeCommand<T>("set_table_active", { tableId, isActive });
export const updateTableStatus = <T = unknown>(tableId: number, input: Args) =>
  invokeCommand<T>("update_table_status", { tableId, input });
