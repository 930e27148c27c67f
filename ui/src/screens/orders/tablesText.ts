// The tables screen's labels, the ordering link of a table and the notice suffix of a push.

export interface TableView {
  id: number;
  tableNumber: string;
  displayLabel: string | null;
  isActive: boolean;
  qrToken: string;
  status: string;
  activeOrderCount: number;
}

export function tableStatus(status: string): { text: string; tone: string } {
  switch (status) {
    case "AVAILABLE":
      return { text: "متاحة", tone: "emerald" };
    case "ACTIVE":
      return { text: "مشغولة", tone: "blue" };
    case "PREPARING":
      return { text: "قيد التحضير", tone: "amber" };
    case "READY":
      return { text: "جاهزة للتقديم", tone: "purple" };
    default:
      return { text: status, tone: "neutral" };
  }
}

// The ordering site is where a table's code leads; this page serves the ordering page itself
// at "/order", so its own address stands in until a deployment names another.
export function orderingSite(): string {
  const configured = (import.meta.env.VITE_ORDERING_SITE as string | undefined) ?? "";
  return (configured !== "" ? configured : window.location.origin).replace(/\/+$/, "");
}

export const orderingLink = (site: string, qrToken: string) => `${site}/order?table=${encodeURIComponent(qrToken)}`;

export type PushOutcome = "unpaired" | "pushed" | "failed";

export const PUSH_SUFFIX: Record<PushOutcome, string> = {
  unpaired: "",
  pushed: " واترفعت للمنيو الإلكتروني",
  failed: " (هتترفع للمنيو الإلكتروني لما الاتصال يرجع)",
};
