// What one card of the bar queue shows: the number called out, the order's age, whether it is
// slow or late, and where it goes.
import { orderTypeLabel } from "../../shell/codeLabels";
import { parseUtcStamp } from "../../shell/format";
import type { BarOrder } from "../../shell/commands";

export function cardNumber(order: Pick<BarOrder, "shiftSeq" | "orderNumber">): string {
  if (order.shiftSeq !== null && order.shiftSeq !== undefined) return String(order.shiftSeq);
  return order.orderNumber.replace(/^ORD-/, "");
}

export function ageMinutes(createdAt: string, now: number): number {
  const created = parseUtcStamp(createdAt).getTime();
  if (Number.isNaN(created)) return 0;
  return Math.max(0, Math.floor((now - created) / 60_000));
}

export interface CardLook {
  number: string;
  minutes: number;
  late: boolean;
  slow: boolean;
  age: string; // the head's end side
  place: string; // the place tag
}

export function cardLook(order: BarOrder, now: number): CardLook {
  const minutes = ageMinutes(order.createdAt, now);
  const fresh = order.prepStatus === "NEW";
  const late = fresh && minutes >= 10;
  const slow = fresh && minutes >= 5 && !late;
  const when = minutes < 1 ? "دلوقتي" : `من ${minutes} د`;
  const label = order.tableLabel ? `طاولة ${order.tableLabel}` : orderTypeLabel(order.orderType);
  return {
    number: cardNumber(order),
    minutes,
    late,
    slow,
    age: late ? `متأخر · ${when}` : when,
    place: slow ? `${label} · بقاله ${minutes} د` : label,
  };
}

// A NEW order that the previous answer did not hold; nothing on the first answer.
export function hasNewArrival(known: ReadonlySet<number> | null, orders: BarOrder[]): boolean {
  if (known === null) return false;
  return orders.some((o) => o.prepStatus === "NEW" && !known.has(o.orderId));
}
