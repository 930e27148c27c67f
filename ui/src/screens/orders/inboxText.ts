// The inbox's labels and the actions each card offers for its status and payment.
import { orderStateLabel } from "../../shell/codeLabels";
import { timeOfDay, type OrderHeadDto } from "../sales/salesText";

export interface InboxOrderDto extends OrderHeadDto {
  itemCount: number;
}

export interface OrderInboxDto {
  dineInOrders: InboxOrderDto[];
  onlineOrders: InboxOrderDto[];
  counters: { pendingDineInCount: number; pendingOnlineCount: number };
}

export type Tone = "amber" | "blue" | "orange" | "purple" | "neutral";

export function statusChip(order: Pick<InboxOrderDto, "orderStatus" | "orderType">, dineIn: boolean): { text: string; tone: Tone } {
  switch (order.orderStatus) {
    case "PENDING":
      return { text: "وارد جديد", tone: "amber" };
    case "ACCEPTED":
      return { text: "مقبول", tone: "blue" };
    case "PREPARING":
      return { text: dineIn ? "قيد التحضير" : "قيد التجهيز", tone: "orange" };
    case "READY":
      return {
        text: dineIn ? "جاهز للتقديم" : order.orderType === "DELIVERY" ? "جاهز للتوصيل" : "جاهز للاستلام",
        tone: "purple",
      };
    default:
      return { text: order.orderStatus, tone: "neutral" };
  }
}

export const statusName = orderStateLabel;

export type CardAction =
  | { kind: "status"; label: string; status: string }
  | { kind: "reject" }
  | { kind: "complete"; label: string }
  | { kind: "pay"; title: string }
  | { kind: "whatsapp" };

const isPaid = (o: Pick<InboxOrderDto, "paymentStatus">) => o.paymentStatus === "PAID";

// The buttons after "التفاصيل", in the order drawn.
export function cardActions(order: InboxOrderDto, dineIn: boolean, signedIn: boolean): CardAction[] {
  const actions: CardAction[] = [];
  const paid = isPaid(order);
  switch (order.orderStatus) {
    case "PENDING":
      actions.push({ kind: "status", label: "قبول", status: "ACCEPTED" }, { kind: "reject" });
      break;
    case "ACCEPTED":
      actions.push({ kind: "status", label: dineIn ? "بدء التحضير" : "بدء التجهيز", status: "PREPARING" });
      break;
    case "PREPARING":
      actions.push({ kind: "status", label: dineIn ? "جاهز للتقديم" : "جاهز للتسليم", status: "READY" });
      break;
    case "READY":
      if (!dineIn && order.orderType === "DELIVERY" && signedIn) actions.push({ kind: "whatsapp" });
      actions.push({
        kind: "complete",
        label: dineIn
          ? paid
            ? "إتمام وإنهاء"
            : "استلام الفلوس وإنهاء"
          : paid
            ? "تم التسليم والإتمام"
            : "استلام الفلوس والتسليم",
      });
      break;
    default:
      break;
  }
  if (!paid && order.orderStatus !== "CANCELLED" && order.orderStatus !== "REJECTED")
    actions.push({ kind: "pay", title: dineIn ? "تسجيل الدفع بالطريقة اللي اتدفع بيها" : "تأكيد استلام الدفع" });
  return actions;
}

export const tableChip = (o: Pick<InboxOrderDto, "tableNumber" | "tableId">) =>
  o.tableNumber ? `طاولة ${o.tableNumber}` : `طاولة #${o.tableId ?? ""}`;

export const cardLine = (o: Pick<InboxOrderDto, "itemCount" | "createdAt">) => `${o.itemCount} أصناف • ${timeOfDay(o.createdAt)}`;

export function placeText(o: { orderType: string; tableNumber: string | null; tableId: number | null }): string {
  if (o.orderType === "DINE_IN") return `صالة — طاولة ${o.tableNumber ?? o.tableId ?? ""}`;
  return o.orderType === "DELIVERY" ? "توصيل منازل" : "استلام خارجي";
}

export const REPRINT_KINDS: Record<string, string> = {
  RECEIPT: "فاتورة العميل",
  KITCHEN_TICKET: "بون المطبخ",
  BAR_TICKET: "بون البار",
};

export const whatsAppNotice = (phone: string, copied: boolean) =>
  `اتفتح واتساب برسالة لـ +${phone}. دوس «إرسال» هناك.${copied ? " ولو مفتحش، الرسالة متنسخة: الصقها في واتساب." : ""}`;
