// The finished-goods stock screens' share of the main window's state: the stock list and its
// filters, the stocktake sessions with the open one and its count fields, the movement ledger
// and its type, and the three dialogs. Kept by the shell, so all of it survives a tab switch.
import { useSyncExternalStore } from "react";
import * as api from "../../shell/commands";
import { createSlice, type Slice } from "../../shell/state/slice";
import { countFields, type InventoryRow, type MovementRow, type StocktakeSession } from "./stockRules";

export interface StockState {
  inventory: InventoryRow[];
  categoryId: number | null;
  onlyLowStock: boolean;
  adjusting: InventoryRow | null;
  adjustAmount: string;
  adjustReason: string;
  sessions: StocktakeSession[];
  openSession: StocktakeSession | null;
  counts: Record<number, string>;
  isNewSessionOpen: boolean;
  newSessionNotes: string;
  isFinalizeOpen: boolean;
  movements: MovementRow[];
  movementType: string | null;
}

export interface StockSlices {
  stock: Slice<StockState>;
}

export function createStockSlices(): StockSlices {
  return {
    stock: createSlice<StockState>({
      inventory: [],
      categoryId: null,
      onlyLowStock: false,
      adjusting: null,
      adjustAmount: "",
      adjustReason: "",
      sessions: [],
      openSession: null,
      counts: {},
      isNewSessionOpen: false,
      newSessionNotes: "",
      isFinalizeOpen: false,
      movements: [],
      movementType: null,
    }),
  };
}

// Each load rejects with the backend's message and leaves its list as it was.
export function stockLoads(stock: Slice<StockState>) {
  return {
    async inventory() {
      const { categoryId, onlyLowStock } = stock.get();
      stock.set({ inventory: await api.getInventoryStatus<InventoryRow[]>(categoryId ?? undefined, onlyLowStock) });
    },
    async sessions() {
      stock.set({ sessions: await api.listStocktakeSessions<StocktakeSession[]>(30) });
    },
    async movements() {
      const { movementType } = stock.get();
      const filter = movementType ? { movementType, limit: 100 } : { limit: 100 };
      stock.set({ movements: await api.getMovementHistory<MovementRow[]>(filter) });
    },
    // A session opened for viewing or counting brings its count fields with it.
    open(session: StocktakeSession) {
      stock.set({ openSession: session, counts: countFields(session) });
    },
  };
}

export function useStock(slice: Slice<StockState>): StockState {
  return useSyncExternalStore(slice.subscribe, slice.get);
}
