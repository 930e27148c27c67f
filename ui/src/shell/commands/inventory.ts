// Stock levels, movements, stocktakes and stock-loss corrections.
import { invokeCommand, type Args } from "../ipc";

export const getInventoryStatus = <T = unknown>(categoryId?: number | null, onlyLowStock = false) =>
  invokeCommand<T>("get_inventory_status", { categoryId, onlyLowStock });
export const adjustStock = <T = unknown>(input: Args) =>
  invokeCommand<T>("adjust_stock", { input });
export const getMovementHistory = <T = unknown>(filter: Args = {}) =>
  invokeCommand<T>("get_movement_history", { filter });
export const createStocktakeSession = <T = unknown>(input: Args) =>
  invokeCommand<T>("create_stocktake_session", { input });
export const recordStocktakeCount = <T = unknown>(input: Args) =>
  invokeCommand<T>("record_stocktake_count", { input });
export const finalizeStocktake = <T = unknown>(input: Args) =>
  invokeCommand<T>("finalize_stocktake", { input });
export const listStocktakeSessions = <T = unknown>(limit = 20) =>
  invokeCommand<T>("list_stocktake_sessions", { limit });
export const getStocktakeSession = <T = unknown>(sessionId: number) =>
  invokeCommand<T>("get_stocktake_session", { sessionId });
export const stockLossesRecent = <T = unknown>(days: number) =>
  invokeCommand<T>("stock_losses_recent", { days });
export const stockLossesMarkCorrection = <T = unknown>(
  ids: number[],
  reason?: string | null,
) => invokeCommand<T>("stock_losses_mark_correction", { ids, reason: reason ?? null });
