// The order operations bound to the shell of this window.
import { useMemo } from "react";
import { useActions, useShellSlices } from "../../shell/state/AppState";
import { createOrderOps, type OrderOps } from "./ordersUi";

export function useOrderOps(): OrderOps {
  const actions = useActions();
  const slices = useShellSlices();
  return useMemo(
    () =>
      createOrderOps({
        setError: actions.setError,
        setStatusNotice: actions.setStatusNotice,
        setCounters: (inboxCounters) => slices.counters.set({ inboxCounters }),
        loadInboxCounters: actions.loadInboxCounters,
        setTables: (tables) => slices.records.set({ tables }),
        setPrintQueueStatus: actions.setPrintQueueStatus,
      }),
    [actions, slices],
  );
}
