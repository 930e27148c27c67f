// Taking payment for the cart, and the summary of the sale just recorded.
import { optionNames } from "../../shell/codeLabels";
import { Dialog } from "../../shell/Dialog";
import { amountInput, amountPlain, amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useCheckout, usePos, usePosActions, useShellSlices } from "../../shell/state/AppState";
import { openPaymentChange } from "../sales/salesUi";
import { balanceOffer, changeDueCents, offersBalanceTender, paymentsText, SPLIT_CASH_LABEL, splitSumCents } from "./tender";
import { AmountRead } from "../../shell/forms/AmountRead";
import type { PaymentMode, SplitSecond } from "./types";

const TENDERS: [PaymentMode, string][] = [
  ["CASH", "نقد (كاش)"],
  ["CREDIT_CARD", "فيزا / ماستر"],
  ["WALLET", "فودافون كاش"],
  ["INSTAPAY", "إنستاباي"],
  ["SPLIT", "دفع مجزأ"],
];

const SECOND_PARTS: [SplitSecond, string][] = [
  ["WALLET", "جزء فودافون كاش (ج.م)"],
  ["INSTAPAY", "جزء إنستاباي (ج.م)"],
  ["CREDIT_CARD", "جزء الفيزا (ج.م)"],
];

const QUICK_CASH = [50, 100, 200, 500];

export function CheckoutDialog() {
  const c = useCheckout();
  const { recalculatedCart, saleCustomer } = usePos();
  const pos = usePosActions();
  if (!c.isCheckoutModal) return null;
  const total = recalculatedCart?.grandTotalCents ?? 0;
  const totalEgp = amountInput(total);
  const balance = saleCustomer?.balanceCents ?? 0;
  const offer = balanceOffer(balance, total);
  const mode = c.paymentMode;
  const walletShown =
    mode === "WALLET" ||
    mode === "INSTAPAY" ||
    (mode === "SPLIT" && (c.splitSecondMethod === "WALLET" || c.splitSecondMethod === "INSTAPAY"));
  const change = changeDueCents(c.cashTenderedEgp, total);
  const splitSum = splitSumCents(c.splitCashEgp, c.splitCardEgp);
  const tenders: [PaymentMode, string][] = offersBalanceTender(balance, total)
    ? [...TENDERS, ["BALANCE", "رصيد العميل"]]
    : TENDERS;
  const seconds: [SplitSecond, string][] =
    balance > 0 ? [...SECOND_PARTS, ["BALANCE", "جزء من رصيد العميل (ج.م)"]] : SECOND_PARTS;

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
        <div className="segmented checkout-tenders" role="group" aria-label="طريقة الدفع">
          {tenders.map(([code, label]) => (
            <button
              key={code}
              type="button"
              className={`choice ${mode === code ? "is-selected" : ""}`}
              aria-pressed={mode === code}
              onClick={() => pos.setCheckout({ paymentMode: code })}
            >
              {label}
            </button>
          ))}
        </div>
        {walletShown && (
          <p className="checkout-wallet">
            رقم إنستاباي / فودافون كاش:{" "}
            {c.walletNumber ? (
              <>
                <bdi dir="ltr">{c.walletNumber}</bdi>
                {c.walletOwner && ` · باسم ${c.walletOwner}`}
              </>
            ) : (
              "لسه ماتحطش (من بيانات المحل والفاتورة)"
            )}
          </p>
        )}
        {mode === "CASH" && (
          <div className="checkout-cash">
            <label className="field">
              <span>المبلغ المستلم من العميل</span>
              <input
                inputMode="decimal"
                value={c.cashTenderedEgp}
                onChange={(e) => pos.setCheckout({ cashTenderedEgp: e.target.value })}
              />
            </label>
            <AmountRead text={c.cashTenderedEgp} label="المبلغ المستلم من العميل" />
            <div className="pos-chips">
              {QUICK_CASH.map((n) => (
                <button key={n} type="button" className="chip" onClick={() => pos.setCheckout({ cashTenderedEgp: String(n) })}>
                  {n} ج.م
                </button>
              ))}
              <button type="button" className="chip" onClick={() => pos.setCheckout({ cashTenderedEgp: totalEgp })}>
                بالضبط
              </button>
            </div>
            {change !== null && (
              <p className="checkout-change">
                المتبقي للعميل (الفكة): <strong data-total="change">{amountPlain(change)} ج.م</strong>
              </p>
            )}
          </div>
        )}
        {mode === "SPLIT" && (
          <div className="checkout-split">
            <label className="field">
              <span>{SPLIT_CASH_LABEL} (ج.م)</span>
              <input inputMode="decimal" value={c.splitCashEgp} onChange={(e) => pos.setCheckout({ splitCashEgp: e.target.value })} />
            </label>
            <AmountRead text={c.splitCashEgp} label={SPLIT_CASH_LABEL} />
            <div className="segmented" role="group" aria-label="الجزء التاني">
              {seconds.map(([code, label]) => (
                <button
                  key={code}
                  type="button"
                  className={`choice ${c.splitSecondMethod === code ? "is-selected" : ""}`}
                  aria-pressed={c.splitSecondMethod === code}
                  onClick={() => pos.setCheckout({ splitSecondMethod: code })}
                >
                  {label}
                </button>
              ))}
            </div>
            <label className="field">
              <span>{seconds.find(([code]) => code === c.splitSecondMethod)?.[1] ?? ""}</span>
              <input inputMode="decimal" value={c.splitCardEgp} onChange={(e) => pos.setCheckout({ splitCardEgp: e.target.value })} />
            </label>
            <AmountRead text={c.splitCardEgp} label="الجزء التاني" />
            {splitSum !== null && (
              <p className="checkout-split-sum">
                المجموع المجزأ: {amountPlain(splitSum)} / {amountPlain(total)} ج.م
              </p>
            )}
          </div>
        )}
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
