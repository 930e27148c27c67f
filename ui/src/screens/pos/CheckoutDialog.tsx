// Taking payment for the cart, and the summary of the sale just recorded.
import { optionNames } from "../../shell/codeLabels";
import { Dialog } from "../../shell/Dialog";
import { amountPlain, amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useCheckout, usePos, usePosActions, useShellSlices } from "../../shell/state/AppState";
import { openPaymentChange } from "../sales/salesUi";
import { balanceOffer, paymentsText } from "./tender";
import { TenderFields } from "./TenderFields";

export function CheckoutDialog() {
  const c = useCheckout();
  const { recalculatedCart, saleCustomer } = usePos();
  const pos = usePosActions();
  if (!c.isCheckoutModal) return null;
  const total = recalculatedCart?.grandTotalCents ?? 0;
  const balance = saleCustomer?.balanceCents ?? 0;
  const offer = balanceOffer(balance, total);

  return (
    <Dialog title="إتمام الدفع والمحاسبة" onClose={pos.closeCheckout}>
      <div className="checkout">
        <div className="checkout-total">
          <span>المبلغ الإجمالي المطلوب</span>
          <strong data-total="due">{amountPlain(total)} ج.م</strong>
        </div>
        {offer && (
          <div className="checkout-balance">
            <span>
              رصيد {saleCustomer?.name || "العميل"}: {amountText(balance)} ج.م
            </span>
            <button
              type="button"
              className="button button-small"
              onClick={() =>
                offer.kind === "FULL"
                  ? pos.setCheckout({ paymentMode: "BALANCE" })
                  : pos.setCheckout({
                      paymentMode: "SPLIT",
                      splitSecondMethod: "BALANCE",
                      splitCardEgp: offer.balanceEgp,
                      splitCashEgp: offer.cashEgp,
                    })
              }
            >
              {offer.label}
            </button>
          </div>
        )}
        <TenderFields
          totalCents={total}
          choice={c}
          set={pos.setCheckout}
          balanceCents={balance}
          wallet={{ number: c.walletNumber, owner: c.walletOwner }}
        />
        <button
          type="button"
          className="button button-primary button-wide checkout-confirm"
          disabled={c.isSubmittingCheckout}
          onClick={() => void pos.handleCompleteSale()}
        >
          {c.isSubmittingCheckout ? "جارٍ إتمام العملية..." : "تأكيد الدفع وإصدار الفاتورة فوراً"}
        </button>
      </div>
    </Dialog>
  );
}

export function SaleSummaryDialog() {
  const { completedOrder: order } = useCheckout();
  const pos = usePosActions();
  const slices = useShellSlices();
  if (!order) return null;
  return (
    <Dialog title="تم إتمام الطلب بنجاح!" onClose={pos.closeSummary}>
      <div className="sale-summary">
        <p className="sale-number">
          {order.shiftSeq !== null && order.shiftSeq !== undefined ? (
            <>
              طلب رقم {order.shiftSeq} <small className="muted">{order.orderNumber}</small>
            </>
          ) : (
            `#${order.orderNumber}`
          )}
        </p>
        <ul className="sale-lines">
          {order.items.map((item, i) => (
            <li key={i}>
              <span>
                {item.productName} × {item.quantity}
                {item.modifiersSummary && <small className="muted"> {optionNames(item.modifiersSummary)}</small>}
              </span>
              <span>{amountText(item.lineTotalCents)} ج.م</span>
            </li>
          ))}
        </ul>
        <p className="pos-total-row">
          <span>المجموع:</span> <span>{amountText(order.subtotalCents)} ج.م</span>
        </p>
        {order.discountCents > 0 && (
          <p className="pos-total-row">
            <span>الخصم:</span>{" "}
            <span>
              <Figure cents={-order.discountCents} /> ج.م
            </span>
          </p>
        )}
        <p className="pos-total-row pos-grand">
          <span>الإجمالي المدفوع:</span> <span data-total="paid">{amountText(order.totalCents)} ج.م</span>
        </p>
        <p>
          طريقة الدفع: <span data-total="tenders">{paymentsText(order.payments)}</span>
        </p>
        <div className="dialog-actions">
          <button
            type="button"
            className="button"
            onClick={() =>
              openPaymentChange(order.orderId, (updated) => {
                const shown = slices.checkout.get().completedOrder;
                if (shown && shown.orderId === updated.id)
                  slices.checkout.set({ completedOrder: { ...shown, payments: updated.payments } });
              })
            }
          >
            تعديل طريقة الدفع
          </button>
          <button type="button" className="button button-primary" onClick={pos.closeSummary}>
            تم / بدء طلب جديد
          </button>
        </div>
      </div>
    </Dialog>
  );
}
