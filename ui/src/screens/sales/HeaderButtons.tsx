// The header's buttons of the look-back and customer-order dialogs.
import { useActions } from "../../shell/state/AppState";
import { loadRecentSales } from "./SalesDialogs";

export function HeaderSalesButtons() {
  const { setError } = useActions();
  return (
    <>
      <button type="button" className="button button-quiet" onClick={() => void loadRecentSales(setError)}>
        سجل المبيعات
      </button>
    </>
  );
}
