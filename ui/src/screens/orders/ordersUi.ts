// The inbox's state and its operations: the list, the details dialog and the rejection reason,
// moving orders on, recording payment, reprints and the WhatsApp hand-off. The list is shared
// with the customer-order dialog, which reloads it after an order is sent.
import * as api from "../../shell/commands";
import type { TableDto } from "../../shell/commands";
import { createSlice } from "../../shell/state/slice";
import type { Payment } from "../pos/types";
import type { OrderDto } from "../sales/salesText";
import { REPRINT_KINDS, statusName, whatsAppNotice, type InboxOrderDto, type OrderInboxDto } from "./inboxText";

export interface OrdersUiState {
  inboxSummary: OrderInboxDto | null;
  selectedOrderDetails: OrderDto | null;
  isOrderDetailsModal: boolean;
  rejectingOrderId: number | null;
  rejectionReasonInput: string;
  // The order whose money is being taken, and whether it is then completed.
  payingOrder: { order: InboxOrderDto; complete: boolean } | null;
}

export const ordersUi = createSlice<OrdersUiState>({
  inboxSummary: null,
  selectedOrderDetails: null,
  isOrderDetailsModal: false,
  rejectingOrderId: null,
  rejectionReasonInput: "",
  payingOrder: null,
});

// What the operations need of the shell.
export interface OrdersContext {
  setError(text: string | null): void;
  setStatusNotice(text: string | null): void;
  setCounters(counters: OrderInboxDto["counters"]): void;
  loadInboxCounters(): Promise<void>;
  setTables(tables: TableDto[]): void;
  setPrintQueueStatus(status: Awaited<ReturnType<typeof api.getPrintQueueStatus>>): void;
}

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function createOrderOps(ctx: OrdersContext) {
  const fail = (reason: unknown) => ctx.setError(message(reason));

  const loadOrderInbox = async () => {
    try {
      const inboxSummary = await api.getOrderInbox<OrderInboxDto>();
      ordersUi.set({ inboxSummary });
      ctx.setCounters(inboxSummary.counters);
    } catch (reason) {
      fail(reason);
    }
  };

  const loadTables = async () => {
    try {
      ctx.setTables(await api.listTables());
    } catch (reason) {
      fail(reason);
    }
  };

  const handleOrderStatusUpdate = async (orderId: number, status: string, rejectionReason?: string) => {
    try {
      await api.updateOrderStatus({ orderId, status, ...(rejectionReason ? { rejectionReason } : {}) });
      ctx.setStatusNotice(`تم تحديث حالة الطلب: ${statusName(status)}`);
      ordersUi.set({ rejectingOrderId: null, rejectionReasonInput: "" });
      await Promise.all([loadOrderInbox(), loadTables()]);
    } catch (reason) {
      fail(reason);
    }
  };

  // `payments`: the tenders the person taking the money named; without them the order is
  // paid the way it was placed (a transfer being confirmed). Answers whether it went through.
  const paymentInput = (orderId: number, status: string, payments?: Payment[]) =>
    payments ? { orderId, status, payments } : { orderId, status };

  const handlePaymentStatusUpdate = async (orderId: number, status: string, payments?: Payment[]) => {
    try {
      await api.updatePaymentStatus(paymentInput(orderId, status, payments));
      ctx.setStatusNotice(status === "PAID" ? "تم تسجيل الدفع." : `تم تحديث حالة الدفع: ${status}`);
      await loadOrderInbox();
      return true;
    } catch (reason) {
      fail(reason);
      return false;
    }
  };

  // Payment first when it is still open, then the status; never both at once.
  const handleCompleteOrder = async (orderId: number, paymentStatus: string, payments?: Payment[]) => {
    const paid = paymentStatus === "PAID";
    let paidNow = false;
    try {
      if (!paid) await api.updatePaymentStatus(paymentInput(orderId, "PAID", payments));
      paidNow = !paid;
      await api.updateOrderStatus({ orderId, status: "COMPLETED" });
      ctx.setStatusNotice(paid ? "تم إنهاء الطلب." : "تم تسجيل الدفع وإنهاء الطلب.");
      await Promise.all([loadOrderInbox(), loadTables()]);
      return true;
    } catch (reason) {
      fail(reason);
      await loadOrderInbox();
      // Once paid, the money is recorded whatever became of the status step.
      return paidNow;
    }
  };

  const handleViewOrderDetails = async (orderId: number) => {
    try {
      const selectedOrderDetails = await api.getOrderDetails<OrderDto>(orderId);
      ordersUi.set({ selectedOrderDetails, isOrderDetailsModal: true });
    } catch (reason) {
      fail(reason);
    }
  };

  const handleManualReprint = async (orderId: number, jobType: string) => {
    try {
      await api.manualReprintOrder({ orderId, jobType, reason: "Manual reprint requested from order details" });
      ctx.setStatusNotice(`تم إرسال أمر إعادة طباعة (${REPRINT_KINDS[jobType] ?? jobType}) بنجاح`);
      api.getPrintQueueStatus().then(ctx.setPrintQueueStatus, () => undefined);
    } catch (reason) {
      fail(reason);
    }
  };

  const openWhatsAppMessage = async (open: () => Promise<{ phone: string; text: string }>) => {
    try {
      const link = await open();
      let copied = false;
      try {
        await navigator.clipboard.writeText(link.text);
        copied = true;
      } catch {
        copied = false;
      }
      ctx.setStatusNotice(whatsAppNotice(link.phone, copied));
    } catch (reason) {
      fail(reason);
    }
  };

  return {
    loadOrderInbox,
    loadTables,
    handleOrderStatusUpdate,
    handlePaymentStatusUpdate,
    handleCompleteOrder,
    handleViewOrderDetails,
    handleManualReprint,
    openWhatsAppOrder: (orderId: number, kind: "DELIVERY" | "RECEIPT") =>
      openWhatsAppMessage(() => api.whatsappOrder<{ phone: string; text: string }>(orderId, kind)),
  };
}

export type OrderOps = ReturnType<typeof createOrderOps>;
