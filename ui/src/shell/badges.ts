// The small counters and states shown beside navigation items.
import type { ScreenKey } from "./screens";

export type BadgeTone = "alert" | "warn" | "muted" | "ok";

export interface Badge {
  text: string;
  tone: BadgeTone;
}

export interface BadgeSources {
  inboxCounters: { pendingDineInCount: number; pendingOnlineCount: number };
  tablesCount: number;
  printQueue: { queuedCount: number; failedCount: number };
  lowMaterialsCount: number;
  suppliersCount: number;
  unpaidInvoicesCount: number;
  connectorState: string | null;
}

export function navBadges(s: BadgeSources): Partial<Record<ScreenKey, Badge>> {
  const badges: Partial<Record<ScreenKey, Badge>> = {};
  const pending = s.inboxCounters.pendingDineInCount + s.inboxCounters.pendingOnlineCount;
  if (pending > 0) badges.INBOX = { text: String(pending), tone: "alert" };
  if (s.tablesCount > 0) badges.TABLES = { text: String(s.tablesCount), tone: "muted" };
  if (s.printQueue.failedCount > 0) {
    badges.PRINTERS = { text: `${s.printQueue.failedCount} فشل`, tone: "alert" };
  } else if (s.printQueue.queuedCount > 0) {
    badges.PRINTERS = { text: String(s.printQueue.queuedCount), tone: "warn" };
  }
  if (s.lowMaterialsCount > 0) {
    badges.RAW_MATERIALS = { text: `${s.lowMaterialsCount} نواقص`, tone: "alert" };
  }
  if (s.suppliersCount > 0) badges.SUPPLIERS = { text: String(s.suppliersCount), tone: "muted" };
  if (s.unpaidInvoicesCount > 0) {
    badges.PURCHASES = { text: `${s.unpaidInvoicesCount} غير مسدد`, tone: "alert" };
  }
  if (s.connectorState !== null) {
    badges.ONLINE =
      s.connectorState === "PAIRED_ONLINE"
        ? { text: "متصل", tone: "ok" }
        : s.connectorState === "OFFLINE"
          ? { text: "غير متصل", tone: "warn" }
          : s.connectorState === "REVOKED"
            ? { text: "ملغي", tone: "alert" }
            : { text: "غير مربوط", tone: "muted" };
  }
  return badges;
}
