// What the three screens hosting the purchases import read again after one: the suppliers (and
// the payables they owe), the raw materials and the purchase invoices.
import { useActions, useShellSlices } from "../../shell/state/AppState";
import { errorText } from "../../shell/useBusyAction";
import { purchasingLoads } from "../purchasing/purchasingStore";

export function usePurchasesImportReload(): () => void {
  const slices = useShellSlices();
  const { setError, loadRawMaterials } = useActions();
  return () => {
    const loads = purchasingLoads(slices.purchasing, slices.records);
    const fail = (reason: unknown) => setError(errorText(reason));
    loads.suppliers().catch(fail);
    loads.invoices().catch(fail);
    loads.payables();
    loadRawMaterials().catch(fail);
  };
}
