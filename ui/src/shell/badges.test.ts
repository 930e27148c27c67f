import { describe, expect, it } from "vitest";
import { navBadges, type BadgeSources } from "./badges";

const quiet: BadgeSources = {
  inboxCounters: { pendingDineInCount: 0, pendingOnlineCount: 0 },
  tablesCount: 0,
  printQueue: { queuedCount: 0, failedCount: 0 },
  lowMaterialsCount: 0,
  suppliersCount: 0,
  unpaidInvoicesCount: 0,
  connectorState: null,
};

describe("navBadges", () => {
  it("shows nothing when nothing needs attention", () => {
    expect(navBadges(quiet)).toEqual({});
  });

  it.each([
    [{ inboxCounters: { pendingDineInCount: 2, pendingOnlineCount: 3 } }, "INBOX", { text: "5", tone: "alert" }],
    [{ tablesCount: 7 }, "TABLES", { text: "7", tone: "muted" }],
    [{ printQueue: { queuedCount: 5, failedCount: 2 } }, "PRINTERS", { text: "2 فشل", tone: "alert" }],
    [{ printQueue: { queuedCount: 5, failedCount: 0 } }, "PRINTERS", { text: "5", tone: "warn" }],
    [{ lowMaterialsCount: 3 }, "RAW_MATERIALS", { text: "3 نواقص", tone: "alert" }],
    [{ suppliersCount: 4 }, "SUPPLIERS", { text: "4", tone: "muted" }],
    [{ unpaidInvoicesCount: 1 }, "PURCHASES", { text: "1 غير مسدد", tone: "alert" }],
    [{ connectorState: "PAIRED_ONLINE" }, "ONLINE", { text: "متصل", tone: "ok" }],
    [{ connectorState: "OFFLINE" }, "ONLINE", { text: "غير متصل", tone: "warn" }],
    [{ connectorState: "REVOKED" }, "ONLINE", { text: "ملغي", tone: "alert" }],
    [{ connectorState: "UNPAIRED" }, "ONLINE", { text: "غير مربوط", tone: "muted" }],
  ] as const)("%o gives %s %o", (change, key, badge) => {
    expect(navBadges({ ...quiet, ...change })).toEqual({ [key]: badge });
  });
});
