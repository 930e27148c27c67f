// Stock levels, movements, stocktakes and stock-loss corrections.
import { invokeCommand, type Args } from "../ipc";

export const getInventoryStatus = <T = unknown>(categoryId?: number | null, onlyLowStock = false) =>
  invokeCommand<T>("get_inventory_status", { categoryId, onlyLowStock });
export const adjustStock = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("adjust_stock", { sessionToken, input });
export const getMovementHistory = <T = unknown>(filter: Args = {}) =>
  invokeCommand<T>("get_movement_history", { filter });
export const createStocktakeSession = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("create_stocktake_session", { sessionToken, input });
export const recordStocktakeCount = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("record_stocktake_count", { sessionToken, input });
export const finalizeStocktake = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("finalize_stocktake", { sessionToken, input });
export const listStocktakeSessions = <T = unknown>(limit = 20) =>
  invokeCommand<T>("list_stocktake_sessions", { limit });
export const getStocktakeSession = <T = unknown>(sessionId: number) =>
  invokeCommand<T>("get_stocktake_session", { sessionId });
export const stockLossesRecent = <T = unknown>(sessionToken: string, days: number) =>
  invokeCommand<T>("stock_losses_recent", { sessionToken, days });
export const stockLossesMarkCorrection = <T = unknown>(
  sessionToken: string,
  ids: number[],
  reason?: string | null,
) => invokeCommand<T>("stock_losses_mark_correction", { sessionToken, ids, reason: reason ?? null });
