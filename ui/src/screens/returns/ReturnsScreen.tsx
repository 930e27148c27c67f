// Refunds lines of a completed sale: look the order up by its number, choose per line how many
// pieces come back, how the money goes back and why.
import { useSyncExternalStore, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { paymentMethodLabel, saleStateLabel } from "../../shell/codeLabels";
import { amountPlain, amountText } from "../../shell/format";
import { useActions, useSession, useShellSlices, useShifts } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import {
  clampQuantity,
  listTotalCents,
  orderNumberKeys,
  parseOrderNumber,
  REFUND_METHODS,
  returnLines,
  type RefundMethod,
  type ReturnDetailsDto,
  type ReturnDto,
} from "./returnForm";


// An order that can still give pieces back; any other status is shown as a warning.
const RETURNABLE = new Set(["PAID", "PARTIALLY_REFUNDED", "COMPLETED"]);

export function ReturnsScreen() {
  const session = useSession();
  const { activeShift } = useShifts();
  const { setError, loadCatalog } = useActions();
  // The form lives in the shared state: a tab change keeps the order and what was typed.
  const { returns: slice } = useShellSlices();
  const state = useSyncExternalStore(slice.subscribe, slice.get);
  const orderText = state.returnOrderIdInput;
  const details = state.returnOrderDetails;
  const qtys = state.returnItemQtys;
  const method = state.returnRefundMethod;
  const reason = state.returnReason;
  const summary = state.lastReturnSummary;
  const setOrderText = (returnOrderIdInput: string) => slice.set({ returnOrderIdInput });
  const setDetails = (returnOrderDetails: ReturnDetailsDto | null) => slice.set({ returnOrderDetails });
  const setQtys = (returnItemQtys: Record<number, number>) => slice.set({ returnItemQtys });
  const setMethod = (returnRefundMethod: RefundMethod) => slice.set({ returnRefundMethod });
  const setReason = (returnReason: string) => slice.set({ returnReason });
  const setSummary = (lastReturnSummary: ReturnDto | null) => slice.set({ lastReturnSummary });
  // The return goes once, however often it is pressed.
  const { busy, run } = useBusyAction();

  // No return form stays open beside a number that did not open its sale: the previous sale's
  // form would refund that sale while the cashier means the one just typed.
  const clearForm = () => slice.set({ returnOrderDetails: null, returnItemQtys: {}, returnReason: "" });

  // By the typed order number, or, after a recorded return, by the order's id.
  const lookup = async (order: { number: string } | { id: number }, keepSummary: boolean) => {
    if ("number" in order) clearForm();
    try {
      const found =
        "id" in order
          ? await api.getOrderReturnDetails<ReturnDetailsDto>(order.id)
          : await api.getReturnDetailsByNumber<ReturnDetailsDto>(order.number);
      setDetails(found);
      setQtys({});
      setReason("");
      if (!keepSummary) setSummary(null);
    } catch (reason) {
      setError(message(reason));
      clearForm();
    }
  };

  const onSearch = (e: FormEvent) => {
    e.preventDefault();
    const number = parseOrderNumber(orderText);
    if (number === null) {
      setError("يرجى إدخال رقم فاتورة صحيح");
      clearForm();
      return;
    }
    void lookup({ number }, false);
  };

  const submit = async () => {
    if (!session || !details || !activeShift) {
      setError("يجب وجود وردية مفتوحة لمعالجة المرتجعات");
      return;
    }
    const built = returnLines(details.items, qtys, reason);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    const orderId = details.orderId;
    await run(async () => {
      const done = await api.processReturn<ReturnDto>({
        orderId,
        items: built.lines,
        refundMethod: method,
        reason: built.reason,
      });
      setSummary(done);
      await lookup({ id: orderId }, true);
      void loadCatalog();
      return `تم تسجيل المرتجع #${done.returnId} بنجاح بمبلغ ${amountText(done.totalRefundedCents)} ج.م وتحديث المخزون والخزينة.`;
    });
  };

  return (
    <div className="screen returns-screen">
      <header className="screen-header">
        <h1>إدارة مرتجعات المبيعات واسترداد المبالغ</h1>
        <form className="row-actions" noValidate onSubmit={onSearch}>
          <input
            dir="ltr"
            aria-label="رقم الفاتورة"
            placeholder="أدخل رقم الفاتورة..."
            value={orderText}
            onChange={(e) => setOrderText(orderNumberKeys(e.target.value))}
          />
          <button type="submit" className="button button-primary">
            بحث عن الفاتورة
          </button>
        </form>
      </header>
      {summary && (
        <div className="banner banner-notice return-summary" role="status">
          <span>
            <strong>تم تسجيل المرتجع رقم #{summary.returnId} بنجاح</strong>{" "}
            المبلغ المسترد: {amountText(summary.totalRefundedCents)} ج.م • طريقة الرد: {paymentMethodLabel(summary.refundMethod)}
          </span>
          <button type="button" className="button button-small" onClick={() => setSummary(null)}>
            إغلاق التنبيه
          </button>
        </div>
      )}
      {!details ? (
        <div className="empty-state">
          <h2>ابحث عن الفاتورة للبدء في الإرجاع</h2>
          <p>أدخل رقم الفاتورة في شريط البحث بالأعلى لعرض تفاصيل الطلب والكميات المتاحة للإرجاع والتسوية المحاسبية.</p>
        </div>
      ) : (
        <section className="form-section return-form">
          <p className="pos-chips">
            <span>فاتورة رقم: {details.orderNumber}</span>
            <span>معرف الطلب: #{details.orderId}</span>
            <span>الوردية: #{details.shiftId ?? "—"}</span>
            <span className={`badge ${RETURNABLE.has(details.status) ? "tone-accent" : "tone-warn"}`}>{saleStateLabel(details.status)}</span>
          </p>
          <table className="table return-lines">
            <thead>
              <tr>
                <th>الصنف</th>
                <th>الكمية المباعة</th>
                <th>المسترجع سابقاً</th>
                <th>المتبقي للإرجاع</th>
                <th>سعر الوحدة</th>
                <th>الكمية المراد إرجاعها</th>
                <th>إجمالي الاسترداد</th>
              </tr>
            </thead>
            <tbody>
              {details.items.map((item) => {
                const qty = qtys[item.orderItemId] ?? 0;
                return (
                  <tr key={item.orderItemId} data-line={item.productName}>
                    <td>{item.productName}</td>
                    <td>{item.originalQuantity}</td>
                    <td data-col="returned">{item.alreadyReturnedQuantity}</td>
                    <td data-col="remaining">{item.remainingReturnableQuantity}</td>
                    <td>{amountText(item.unitPriceCents)}</td>
                    <td>
                      <input
                        inputMode="numeric"
                        aria-label={`الكمية المراد إرجاعها: ${item.productName}`}
                        disabled={item.remainingReturnableQuantity <= 0}
                        value={qty}
                        onChange={(e) =>
                          setQtys({ ...qtys, [item.orderItemId]: clampQuantity(e.target.value, item.remainingReturnableQuantity) })
                        }
                      />
                    </td>
                    <td>{amountText(qty * item.unitPriceCents)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <label className="field">
            <span>سبب الإرجاع (إلزامي للرقابة)</span>
            <input value={reason} onChange={(e) => setReason(e.target.value)} />
          </label>
          <div className="field">
            <span>طريقة رد المبلغ</span>
            <div className="choices" role="radiogroup" aria-label="طريقة رد المبلغ">
              {REFUND_METHODS.map(([code, label]) => (
                <label key={code} className={`choice ${method === code ? "is-selected" : ""}`}>
                  <input type="radio" name="refund-method" checked={method === code} onChange={() => setMethod(code)} />
                  {label}
                </label>
              ))}
            </div>
          </div>
          <p className="pos-total-row pos-grand">
            <span>إجمالي المسترد</span> <span data-total="refund">{amountPlain(listTotalCents(details.items, qtys))} ج.م</span>
          </p>
          <button
            type="button"
            className="button button-primary button-wide"
            disabled={!activeShift || busy}
            onClick={() => void submit()}
          >
            {activeShift ? "تأكيد وإتمام المرتجع" : "الوردية مغلقة — افتح وردية"}
          </button>
        </section>
      )}
    </div>
  );
}
