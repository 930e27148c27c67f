// The order inbox: every open order that is not a counter sale, dine-in beside pickup and
// delivery, moved through its statuses, paid, opened in detail or rejected with a reason. It
// reloads on the tab, on the refresh button, on an announced online order and after actions.
import { Fragment, useEffect, useRef, useSyncExternalStore } from "react";
import { optionNames, orderChannelLabel, orderStateLabel, orderTypeLabel, paymentMethodLabel, paymentStateLabel } from "../../shell/codeLabels";
import { amountPlain, amountText, formatStamp } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { onInboundOrder } from "../../shell/ipc";
import { useActions, useCounters, usePermissions, useSession } from "../../shell/state/AppState";
import { Dialog } from "../../shell/Dialog";
import { useBusyAction } from "../../shell/useBusyAction";
import { openPaymentChange } from "../sales/salesUi";
import { cardActions, cardLine, placeText, statusChip, tableChip, type InboxOrderDto } from "./inboxText";
import { ordersUi } from "./ordersUi";
import { asksHowPaid, TakePaymentDialog } from "./TakePaymentDialog";
import { useOrderOps } from "./useOrderOps";
import type { OrderOps } from "./ordersUi";
import { TitleText } from "../../shell/TitleText";
import { EmptyState, KnownCount } from "../../shell/forms/FormParts";

const useOrdersUi = () => useSyncExternalStore(ordersUi.subscribe, ordersUi.get);

function OrderCard({ order, dineIn, ops }: { order: InboxOrderDto; dineIn: boolean; ops: OrderOps }) {
  const session = useSession();
  // The card's writes, one at a time: a double click moves or pays the order once.
  const { busy, run } = useBusyAction();
  const chip = statusChip(order, dineIn);
  const paid = order.paymentStatus === "PAID";
  return (
    <article className="inbox-card" data-order={order.orderNumber} data-status={order.orderStatus}>
      <div className="pos-chips">
        {dineIn ? (
          <span className="chip">{tableChip(order)}</span>
        ) : (
          <span className={`chip tone-${order.orderType === "DELIVERY" ? "cyan" : "indigo"}`}>
            {order.orderType === "DELIVERY" ? "توصيل" : "استلام"}
          </span>
        )}
        <span className="chip mono">#{order.orderNumber}</span>
        {dineIn && <span className="chip">{order.orderChannel === "TABLE_QR" ? "QR الذاتي" : "كاشير الصالة"}</span>}
        <span className={`chip status-chip tone-${chip.tone}`}>{chip.text}</span>
      </div>
      {!dineIn && (
        <div className="inbox-customer">
          <span>
            {order.customerName || "عميل بدون اسم"} ({order.customerPhone || "بدون هاتف"})
          </span>
          <span>{amountText(order.totalCents)} ج.م</span>
          {order.deliveryAddress && <span className="cut-line">{order.deliveryAddress}</span>}
        </div>
      )}
      <div className="inbox-line">
        <span>{cardLine(order)}</span>
        <span className={`chip ${paid ? "tone-ok" : "tone-alert"}`}>{paid ? "مدفوع" : "غير مدفوع"}</span>
        {dineIn && <span>{amountText(order.totalCents)} ج.م</span>}
      </div>
      <div className="row-actions">
        <button type="button" className="button button-small" onClick={() => void ops.handleViewOrderDetails(order.id)}>
          التفاصيل
        </button>
        {cardActions(order, dineIn, session !== null).map((a) => {
          switch (a.kind) {
            case "status":
              return (
                <button key={a.status} type="button" className="button button-small button-primary" disabled={busy} onClick={() => void run(() => ops.handleOrderStatusUpdate(order.id, a.status))}>
                  {a.label}
                </button>
              );
            case "reject":
              return (
                <button key="reject" type="button" className="button button-small button-danger-quiet" disabled={busy} onClick={() => ordersUi.set({ rejectingOrderId: order.id, rejectionReasonInput: "" })}>
                  رفض
                </button>
              );
            case "complete":
              return (
                <button
                  key="complete"
                  type="button"
                  className="button button-small button-primary"
                  disabled={busy}
                  onClick={() =>
                    !paid && asksHowPaid(order)
                      ? ordersUi.set({ payingOrder: { order, complete: true } })
                      : void run(async () => void (await ops.handleCompleteOrder(order.id, order.paymentStatus)))
                  }
                >
                  {a.label}
                </button>
              );
            case "pay":
              return (
                <button
                  key="pay"
                  type="button"
                  className="button button-small"
                  title={a.title}
                  disabled={busy}
                  onClick={() =>
                    asksHowPaid(order)
                      ? ordersUi.set({ payingOrder: { order, complete: false } })
                      : void run(async () => void (await ops.handlePaymentStatusUpdate(order.id, "PAID")))
                  }
                >
                  سداد
                </button>
              );
            case "whatsapp":
              return (
                <button key="wa" type="button" className="button button-small" title="يفتح واتساب برسالة «طلبك خرج للتوصيل» لرقم الزبون" disabled={busy} onClick={() => void run(() => ops.openWhatsAppOrder(order.id, "DELIVERY"))}>
                  طلبك خرج 🛵
                </button>
              );
          }
        })}
      </div>
    </article>
  );
}

function Panel({ title, orders, empty, dineIn, ops }: { title: string; orders: InboxOrderDto[] | undefined; empty: string; dineIn: boolean; ops: OrderOps }) {
  const list = orders ?? [];
  return (
    <section className="inbox-panel" aria-label={title}>
      <h2>
        {title}{" "}
        <KnownCount>
          <span className="badge">{list.length} طلب</span>
        </KnownCount>
      </h2>
      {list.length === 0 ? (
        <EmptyState>{empty}</EmptyState>
      ) : (
        list.map((o) => <OrderCard key={o.id} order={o} dineIn={dineIn} ops={ops} />)
      )}
    </section>
  );
}

function OrderDetailsDialog({ ops }: { ops: OrderOps }) {
  const { selectedOrderDetails: o } = useOrdersUi();
  const session = useSession();
  const { can } = usePermissions();
  // Reprints and hand-offs, one at a time: a double click prints once.
  const { busy, run } = useBusyAction();
  if (!o) return null;
  const close = () => ordersUi.set({ isOrderDetailsModal: false, selectedOrderDetails: null });
  const hasCustomer = Boolean(o.customerName || o.customerPhone || o.deliveryAddress);
  return (
    <Dialog title={`تفاصيل الطلب #${o.orderNumber}`} onClose={close}>
      <div className="order-details">
        {/* Each part isolated, so the line keeps its order (an unknown code stays Latin); the date
            is Arabic text of its own, read right to left whatever its first digit. */}
        <p className="muted order-details-line">
          {[orderTypeLabel(o.orderType), orderChannelLabel(o.orderChannel)].map((word, i) => (
            <Fragment key={i}>
              <bdi>{word}</bdi>
              {" • "}
            </Fragment>
          ))}
          <bdi dir="rtl" className="order-details-date">
            {formatStamp(o.createdAt, { dateStyle: "medium", timeStyle: "short" })}
          </bdi>
        </p>
        <dl className="facts">
          <dt>نوع ومكان الطلب:</dt>
          <dd>{placeText(o)}</dd>
          <dt>حالة الطلب:</dt>
          <dd>{orderStateLabel(o.orderStatus)}</dd>
          <dt>طريقة وحالة السداد:</dt>
          <dd>
            {paymentMethodLabel(o.paymentMethod)} ({paymentStateLabel(o.paymentStatus)})
          </dd>
          <dt>المسؤول / القناة:</dt>
          <dd>{o.cashierName || "طلب عبر الإنترنت (العميل مباشرة)"}</dd>
        </dl>
        {hasCustomer && (
          <div className="form-section">
            <strong>بيانات العميل:</strong> {[o.customerName, o.customerPhone].filter(Boolean).join(" — ")}
            {o.deliveryAddress && <p>العنوان: {o.deliveryAddress}</p>}
            {o.customerNotes && <p>ملاحظات: {o.customerNotes}</p>}
          </div>
        )}
        {o.rejectionReason && (
          <p className="banner banner-error">
            سبب الرفض: {o.rejectionReason}
          </p>
        )}
        <table className="table">
          <thead>
            <tr>
              <th>الصنف</th>
              <th>الكمية</th>
              <th>السعر</th>
              <th>الإجمالي</th>
            </tr>
          </thead>
          <tbody>
            {o.items.map((item, i) => (
              <tr key={i}>
                <td>
                  {item.productName}
                  {item.modifiersSummary && <small className="muted"> {optionNames(item.modifiersSummary)}</small>}
                </td>
                <td>{item.quantity}</td>
                <td>{amountPlain(item.unitPriceCents)}</td>
                <td>{amountPlain(item.lineTotalCents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="pos-total-row">
          <span>المجموع الفرعي</span> <span>{amountText(o.subtotalCents)} ج.م</span>
        </p>
        {o.discountCents > 0 && (
          <p className="pos-total-row">
            <span>الخصم</span>{" "}
            <span>
              <Figure cents={-o.discountCents} /> ج.م
            </span>
          </p>
        )}
        <p className="pos-total-row pos-grand">
          <span>الإجمالي النهائي المستحق</span> <span>{amountText(o.totalCents)} ج.م</span>
        </p>
        <div className="dialog-actions">
          {/* A platform order paid at the till is the till's to correct; what the website took
              is the website's. */}
          {o.orderStatus === "COMPLETED" && !o.payments.some((p) => p.paymentMethod === "ONLINE_PAID") && (
            <button
              type="button"
              className="button"
              onClick={() =>
                openPaymentChange(o.id, (updated) => {
                  if (ordersUi.get().selectedOrderDetails?.id === updated.id) ordersUi.set({ selectedOrderDetails: updated });
                })
              }
            >
              تعديل الدفع
            </button>
          )}
          <button type="button" className="button" title="طباعة إيصال العميل" disabled={busy} onClick={() => void run(() => ops.handleManualReprint(o.id, "RECEIPT"))}>
            طباعة الفاتورة
          </button>
          {session && (
            <button type="button" className="button" title="يفتح واتساب برسالة فيها الفاتورة لرقم الزبون" disabled={busy} onClick={() => void run(() => ops.openWhatsAppOrder(o.id, "RECEIPT"))}>
              الفاتورة واتساب
            </button>
          )}
          {can("PRINTERS") && (
            <>
              <button type="button" className="button" title="طباعة تذكرة المطبخ (للمدير فقط)" disabled={busy} onClick={() => void run(() => ops.handleManualReprint(o.id, "KITCHEN_TICKET"))}>
                بون المطبخ
              </button>
              <button type="button" className="button" title="طباعة تذكرة البار (للمدير فقط)" disabled={busy} onClick={() => void run(() => ops.handleManualReprint(o.id, "BAR_TICKET"))}>
                بون البار
              </button>
            </>
          )}
          <button type="button" className="button button-primary" onClick={close}>
            إغلاق
          </button>
        </div>
      </div>
    </Dialog>
  );
}

function RejectDialog({ ops }: { ops: OrderOps }) {
  const { rejectingOrderId, rejectionReasonInput } = useOrdersUi();
  const field = useRef<HTMLTextAreaElement>(null);
  const { busy, run } = useBusyAction();
  useEffect(() => field.current?.focus(), []);
  if (rejectingOrderId === null) return null;
  const cancel = () => ordersUi.set({ rejectingOrderId: null, rejectionReasonInput: "" });
  const trimmed = rejectionReasonInput.trim();
  return (
    <Dialog title={`سبب رفض الطلب #${rejectingOrderId}`} onClose={cancel}>
      <div className="form">
        <p>حسب القواعد الهندسية لـ TALVIK، يلزم توضيح سبب الرفض لحفظ النزاهة وتدقيق العمليات.</p>
        <textarea
          ref={field}
          rows={3}
          aria-label="سبب الرفض"
          placeholder="سبب الرفض"
          value={rejectionReasonInput}
          onChange={(e) => ordersUi.set({ rejectionReasonInput: e.target.value })}
        />
        <div className="dialog-actions">
          <button type="button" className="button" onClick={cancel}>
            إلغاء
          </button>
          <button
            type="button"
            className="button button-danger"
            disabled={trimmed === "" || busy}
            onClick={() => void run(() => ops.handleOrderStatusUpdate(rejectingOrderId, "REJECTED", trimmed))}
          >
            تأكيد الرفض
          </button>
        </div>
      </div>
    </Dialog>
  );
}

export function InboxScreen() {
  const ops = useOrderOps();
  const { loadInboxCounters } = useActions();
  const { inboxCounters } = useCounters();
  const { inboxSummary, isOrderDetailsModal, rejectingOrderId } = useOrdersUi();

  useEffect(() => {
    void ops.loadOrderInbox();
  }, [ops]);

  // The shell raises the notice and the counters; the open inbox reloads its list as well.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    onInboundOrder(() => void ops.loadOrderInbox()).then(
      (unsubscribe) => (alive ? (stop = unsubscribe) : unsubscribe()),
      () => undefined,
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [ops]);

  return (
    <div className="screen inbox-screen">
      <header className="screen-header">
        <h1>
          <TitleText>وارد الطلبات المركزي (Unified Order Inbox)</TitleText> <span className="badge tone-accent">LOCAL LIVE FEED</span>
        </h1>
        <KnownCount>
          <p className="inbox-counters">
            <span data-counter="dine-in">صالة معلقة: {inboxCounters.pendingDineInCount}</span> |{" "}
            <span data-counter="online">أونلاين معلق: {inboxCounters.pendingOnlineCount}</span>
          </p>
        </KnownCount>
        <button
          type="button"
          className="button"
          onClick={() => {
            void ops.loadOrderInbox();
            void loadInboxCounters();
          }}
        >
          تحديث الوارد
        </button>
      </header>
      <div className="inbox-panels">
        <Panel
          title="طلبات الصالة (Dine-In)"
          orders={inboxSummary?.dineInOrders}
          empty="لا توجد طلبات صالة حالياً. الطلبات المنشأة من QR الطاولة أو الكاشير ستظهر هنا فوراً."
          dineIn
          ops={ops}
        />
        <Panel
          title="طلبات الأونلاين والتوصيل والاستلام (Online)"
          orders={inboxSummary?.onlineOrders}
          empty="لا توجد طلبات أونلاين أو توصيل حالياً. الطلبات الواردة ستظهر هنا فوراً."
          dineIn={false}
          ops={ops}
        />
      </div>
      {isOrderDetailsModal && <OrderDetailsDialog ops={ops} />}
      {rejectingOrderId !== null && <RejectDialog ops={ops} />}
      <TakePaymentDialog ops={ops} />
    </div>
  );
}
