// The header's buttons of the look-back and customer-order dialogs.
import { useActions } from "../../shell/state/AppState";
import { openCustomerPreview } from "../orders/customerOrder";
import { loadRecentSales } from "./SalesDialogs";

export function HeaderSalesButtons() {
  const { setError } = useActions();
  return (
    <>
      <button
        type="button"
        className="button button-quiet"
        title="محاكاة تجربة طلب العميل عبر الهاتف أو QR الطاولة"
        onClick={() => openCustomerPreview()}
      >
        معاينة طلب العميل
      </button>
      <button type="button" className="button button-quiet" onClick={() => void loadRecentSales(setError)}>
        سجل المبيعات
      </button>
    </>
  );
}
