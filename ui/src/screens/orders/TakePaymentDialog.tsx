// Taking the money for an order of the inbox as at the counter: the person says how it was
// paid (cash with its change, card, wallet, InstaPay, or cash and one other), and only the
// cash reaches the drawer.
import { useEffect, useState, useSyncExternalStore } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { amountInput, amountPlain } from "../../shell/format";
import { useActions } from "../../shell/state/AppState";
import { useBusyAction } from "../../shell/useBusyAction";
import { buildPayments, halfOfTotal } from "../pos/tender";
import { TenderFields, type TenderChoice } from "../pos/TenderFields";
import type { InboxOrderDto } from "./inboxText";
import { ordersUi, type OrderOps } from "./ordersUi";

const COUNTER_TENDERS = ["CASH", "CREDIT_CARD", "WALLET", "INSTAPAY"] as const;

// The way the order was placed is offered first; the person taking the money may change it.
export function initialTender(order: Pick<InboxOrderDto, "paymentMethod" | "totalCents">): TenderChoice {
  const placed = COUNTER_TENDERS.find((m) => m === order.paymentMethod);
  return {
    paymentMode: placed ?? "CASH",
    splitSecondMethod: "WALLET",
    cashTenderedEgp: amountInput(order.totalCents),
    splitCashEgp: halfOfTotal(order.totalCents),
    splitCardEgp: halfOfTotal(order.totalCents),
  };
}

// Only an order not yet paid in any way is asked: a transfer waiting for its check is
// confirmed the way it was placed.
export const asksHowPaid = (order: Pick<InboxOrderDto, "paymentStatus">) => order.paymentStatus === "PENDING";

export function TakePaymentDialog({ ops }: { ops: OrderOps }) {
  const paying = useSyncExternalStore(ordersUi.subscribe, () => ordersUi.get().payingOrder);
  if (!paying) return null;
  return <PayForm key={paying.order.id} order={paying.order} complete={paying.complete} ops={ops} />;
}

function PayForm({ order, complete, ops }: { order: InboxOrderDto; complete: boolean; ops: OrderOps }) {
  const { setError } = useActions();
  const [choice, setChoice] = useState(() => initialTender(order));
  const [wallet, setWallet] = useState({ number: "", owner: "" });
  const { busy, run } = useBusyAction();

  useEffect(() => {
    let alive = true;
    api.getStoreSettings().then(
      (s) => alive && setWallet({ number: s.walletNumber ?? "", owner: s.walletOwnerName ?? "" }),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  const close = () => ordersUi.set({ payingOrder: null });
  const confirm = () =>
    run(async () => {
      const built = buildPayments(choice.paymentMode, choice.splitSecondMethod, choice.splitCashEgp, choice.splitCardEgp, order.totalCents);
      if ("error" in built) {
        setError(built.error);
        return;
      }
      const done = complete
        ? await ops.handleCompleteOrder(order.id, order.paymentStatus, built.payments)
        : await ops.handlePaymentStatusUpdate(order.id, "PAID", built.payments);
      if (done) close();
    });

  return (
    <Dialog title={`استلام فلوس الطلب #${order.orderNumber}`} onClose={close}>
      <div className="checkout">
        <div className="checkout-total">
          <span>المبلغ الإجمالي المطلوب</span>
          <strong data-total="due">{amountPlain(order.totalCents)} ج.م</strong>
        </div>
        <TenderFields totalCents={order.totalCents} choice={choice} set={(patch) => setChoice((c) => ({ ...c, ...patch }))} wallet={wallet} />
        <button type="button" className="button button-primary button-wide checkout-confirm" disabled={busy} onClick={() => void confirm()}>
          {complete ? "تأكيد الدفع وإنهاء الطلب" : "تأكيد الدفع"}
        </button>
      </div>
    </Dialog>
  );
}
