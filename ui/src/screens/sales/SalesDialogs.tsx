// The recent-sales list ("سجل المبيعات") and the payment change dialog, drawn over any screen.
import { useEffect, useState, useSyncExternalStore } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { paymentMethodsLabel } from "../../shell/codeLabels";
import { amountText } from "../../shell/format";
import { isSessionEnded } from "../../shell/ipc";
import { useActions, useSession } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import {
  changedNotice,
  currentPaymentsText,
  initialChoice,
  paymentPlan,
  tenderLabel,
  TENDERS,
  timeOfDay,
  usesWallet,
  type OrderDto,
  type PaymentChoice,
  type SaleSummaryDto,
  type Tender,
} from "./salesText";
import { CustomerPreviewHost } from "../orders/CustomerPreviewDialog";
import { previewUi } from "../orders/customerOrder";
import { closeSalesDialogs, openPaymentChange, salesUi } from "./salesUi";
import { EmptyState } from "../../shell/forms/FormParts";
import { AmountRead } from "../../shell/forms/AmountRead";

const useSalesUi = () => useSyncExternalStore(salesUi.subscribe, salesUi.get);

// Loads the list, then opens it; a failure leaves it closed. A session the backend no longer
// accepts opens it empty, so that it says why: that refusal says nothing the session's own
// banner does not, and the button would seem to do nothing.
export async function loadRecentSales(setError: (text: string | null) => void) {
  try {
    const recentSales = await api.listRecentSales<SaleSummaryDto[]>(50);
    salesUi.set({ recentSales, isHistoryModal: true });
  } catch (reason) {
    if (isSessionEnded(reason)) salesUi.set({ recentSales: [], isHistoryModal: true });
    else setError(message(reason));
  }
}

function RecentSalesDialog() {
  const { recentSales } = useSalesUi();
  return (
    <Dialog wide title="سجل المبيعات الأخيرة" onClose={() => salesUi.set({ isHistoryModal: false })}>
      {recentSales.length === 0 ? (
        <EmptyState>لا توجد مبيعات سابقة مسجلة في النظام.</EmptyState>
      ) : (
        <table className="table recent-sales-table">
          <thead>
            <tr>
              <th>رقم الفاتورة</th>
              <th>الكاشير</th>
              <th>طريقة الدفع</th>
              <th>الإجمالي</th>
              <th>الوقت</th>
              <th aria-label="إجراءات" />
            </tr>
          </thead>
          <tbody>
            {recentSales.map((sale) => (
              <tr key={sale.id} data-order={sale.orderNumber}>
                <td>
                  {sale.shiftSeq !== null && sale.shiftSeq !== undefined ? (
                    <>
                      طلب {sale.shiftSeq} <small className="muted">{sale.orderNumber}</small>
                    </>
                  ) : (
                    sale.orderNumber
                  )}
                </td>
                <td>{sale.cashierName ?? "—"}</td>
                <td>{paymentMethodsLabel(sale.paymentMethods)}</td>
                <td>{amountText(sale.totalCents)} ج.م</td>
                <td>{timeOfDay(sale.createdAt)}</td>
                <td>
                  <button type="button" className="button button-small" onClick={() => openPaymentChange(sale.id)}>
                    تعديل الدفع
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Dialog>
  );
}

function TenderChoice({ value, onChange, label }: { value: Tender; onChange(t: Tender): void; label: string }) {
  return (
    <div className="choices" role="group" aria-label={label}>
      {TENDERS.map((t) => (
        <button
          key={t}
          type="button"
          className={`choice ${value === t ? "is-selected" : ""}`}
          aria-pressed={value === t}
          onClick={() => onChange(t)}
        >
          {tenderLabel(t)}
        </button>
      ))}
    </div>
  );
}

function PaymentChangeDialog({ orderId, onSaved }: { orderId: number; onSaved?: (order: OrderDto) => void }) {
  const { setError } = useActions();
  const [order, setOrder] = useState<OrderDto | null>(null);
  const [choice, setChoice] = useState<PaymentChoice | null>(null);
  const [reprint, setReprint] = useState(true);
  const [wallet, setWallet] = useState({ number: "", owner: "" });
  // The change goes once, however often it is pressed.
  const { busy: saving, run } = useBusyAction();

  useEffect(() => {
    let alive = true;
    api.getOrderDetails<OrderDto>(orderId).then(
      (o) => {
        if (!alive) return;
        setOrder(o);
        setChoice(initialChoice(o));
      },
      (reason) => alive && setError(message(reason)),
    );
    api.getStoreSettings().then(
      (s) => alive && setWallet({ number: String(s.walletNumber ?? ""), owner: String(s.walletOwnerName ?? "") }),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [orderId, setError]);

  const close = () => salesUi.set({ paymentChange: null });
  const plan = order && choice ? paymentPlan(choice, order.totalCents) : null;
  const patch = (p: Partial<PaymentChoice>) => setChoice((c) => (c ? { ...c, ...p } : c));

  const save = async () => {
    if (!order || !plan || !plan.canSave) return;
    const { id, orderNumber } = order;
    const payments = plan.payments;
    await run(async () => {
      const updated = await api.changeOrderPayment<OrderDto>({ orderId: id, payments });
      if (reprint) {
        await api.manualReprintOrder({ orderId: id, jobType: "RECEIPT", reason: "Payment method changed" }).catch(() => undefined);
      }
      close();
      onSaved?.(updated);
      if (salesUi.get().isHistoryModal) {
        api.listRecentSales<SaleSummaryDto[]>(50).then((recentSales) => salesUi.set({ recentSales }), () => undefined);
      }
      return changedNotice(orderNumber, reprint);
    });
  };

  return (
    <Dialog title="تعديل طريقة الدفع" onClose={close}>
      {!order || !choice || !plan ? (
        <p className="muted">جاري التحميل…</p>
      ) : (
        <div className="form payment-change">
          <p className="pos-total-row pos-grand">
            <span>فاتورة {order.orderNumber}</span> <span>{amountText(order.totalCents)} ج.م</span>
          </p>
          <p>الدفع الحالي: {currentPaymentsText(order)}</p>
          <div className="segmented" role="group">
            <button type="button" className={`choice ${!choice.split ? "is-selected" : ""}`} aria-pressed={!choice.split} onClick={() => patch({ split: false })}>
              طريقة واحدة
            </button>
            <button type="button" className={`choice ${choice.split ? "is-selected" : ""}`} aria-pressed={choice.split} onClick={() => patch({ split: true })}>
              مجزأ (طريقتين)
            </button>
          </div>
          {!choice.split ? (
            <TenderChoice label="طريقة الدفع" value={choice.single} onChange={(single) => patch({ single })} />
          ) : (
            <>
              <TenderChoice label="الطريقة الأولى" value={choice.first} onChange={(first) => patch({ first })} />
              <input
                inputMode="decimal"
                aria-label="المبلغ"
                placeholder="المبلغ"
                value={choice.firstAmount}
                onChange={(e) => patch({ firstAmount: e.target.value })}
              />
              <AmountRead text={choice.firstAmount} label="المبلغ" />
              <TenderChoice label="الطريقة الثانية" value={choice.second} onChange={(second) => patch({ second })} />
              <p className={plan.remainderCents <= 0 ? "text-alert" : undefined} data-total="remainder">
                {amountText(Math.max(0, plan.remainderCents))} (الباقي)
              </p>
              {plan.sameTender && <p className="text-alert">اختار طريقتين مختلفتين.</p>}
            </>
          )}
          {usesWallet(choice) && wallet.number !== "" && (
            <p className="muted">
              رقم إنستاباي / فودافون كاش: <span dir="ltr">{wallet.number}</span>
              {wallet.owner !== "" && ` · باسم ${wallet.owner}`}
            </p>
          )}
          <label className="checkbox">
            <input type="checkbox" checked={reprint} onChange={(e) => setReprint(e.target.checked)} />
            اطبع الفاتورة تاني بطريقة الدفع الجديدة
          </label>
          <div className="dialog-actions">
            <button type="button" className="button" onClick={close}>
              إلغاء
            </button>
            <button type="button" className="button button-primary" disabled={saving || !plan.canSave} onClick={() => void save()}>
              حفظ
            </button>
          </div>
        </div>
      )}
    </Dialog>
  );
}

export function SalesDialogs() {
  const { isHistoryModal, paymentChange } = useSalesUi();
  const session = useSession();
  // A new sign-in starts with every one of them closed.
  useEffect(
    () => () => {
      closeSalesDialogs();
      previewUi.set({ isCustomerPreviewModal: false, previewSuccessMsg: null });
    },
    [session?.sessionToken],
  );
  return (
    <>
      <CustomerPreviewHost />
      {isHistoryModal && <RecentSalesDialog />}
      {paymentChange && (
        <PaymentChangeDialog key={paymentChange.orderId} orderId={paymentChange.orderId} onSaved={paymentChange.onSaved} />
      )}
    </>
  );
}
