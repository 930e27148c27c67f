// The tables screen's labels, the ordering link of a table and the notice suffix of a push.
import type { ConnectorStatus } from "../../shell/commands";
import { platformOrigin } from "../online/onlineText";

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

// The self-ordering site a table's code leads to: the one a deployment names, else the online
// ordering platform's the store is linked to. None while the store is not linked: the platform
// passes no order on to it then, and this program's own address is no place a guest's phone
// can reach.
export function orderingSite(
  status: ConnectorStatus | null,
  configured: string = (import.meta.env.VITE_ORDERING_SITE as string | undefined) ?? "",
): string | null {
  if (configured.trim() !== "") return configured.trim().replace(/\/+$/, "");
  if (!status || status.isPaired !== true || status.state === "REVOKED") return null;
  return platformOrigin(status.platformBaseUrl);
}

export const NO_ORDERING_SITE =
  "لسه مفيش رابط للطلب من الموبايل: اربط المحل بالمنيو الإلكتروني من شاشة «الطلب أونلاين» الأول، وبعدها الرابط يظهر هنا.";

export const orderingLink = (site: string, qrToken: string) => `${site}/order?table=${encodeURIComponent(qrToken)}`;

export type PushOutcome = "unpaired" | "pushed" | "failed";

export const PUSH_SUFFIX: Record<PushOutcome, string> = {
  unpaired: "",
  pushed: " واترفعت للمنيو الإلكتروني",
  failed: " (هتترفع للمنيو الإلكتروني لما الاتصال يرجع)",
};
