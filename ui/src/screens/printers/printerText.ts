// What the printers screen and the queue drawer write about a printer and a job, and the
// printer form between a printer and `create_printer` / `update_printer`.
import type { PrintQueueStatus } from "../../shell/commands/printing";
import { formatStamp } from "../../shell/format";

export interface Printer {
  id: number;
  name: string;
  role: string;
  connectionType: string;
  endpoint: string;
  paperWidthMm: number;
  isEnabled: boolean;
  autoPrintOnSale: boolean;
  autoPrintOnAccept: boolean;
  drawerKick: boolean;
  imageMode?: string | null;
  queueCount: number;
  failedCount: number;
}

export interface PrintJob {
  id: number;
  jobType: string;
  status: string;
  printerId: number | null;
  printerName: string | null;
  orderId: number | null;
  orderNumber: string | null;
  attemptCount: number;
  maxAttempts: number;
  createdAt: string | null;
  lastError: string | null;
}

export const ROLE_CHIPS: Record<string, string> = { RECEIPT: "إيصال العميل", KITCHEN: "المطبخ", BAR: "البار" };
export const roleChip = (role: string) => ROLE_CHIPS[role] ?? role;

export const connectionText = (type: string) =>
  type === "WINDOWS_SPOOLER" ? "Windows Spooler (ويندوز)" : "Network TCP";

export const methodText = (mode: string | null | undefined) =>
  "طريقة " + (mode === "ESC_STAR" ? 2 : mode === "GS_L" ? 3 : 1);

// A receipt printer prints on a sale, the ticket printers when an order is accepted.
export function autoPrintText(p: Pick<Printer, "role" | "autoPrintOnSale" | "autoPrintOnAccept">): string {
  if (p.role === "RECEIPT") return p.autoPrintOnSale ? "عند إنهاء البيع" : "يدوي فقط";
  return p.autoPrintOnAccept ? "عند قبول الطلب" : "يدوي فقط";
}

export function queueText(p: Pick<Printer, "queueCount" | "failedCount">): string {
  const queued = p.queueCount > 0 ? `${p.queueCount} قيد الانتظار` : "لا يوجد مهام";
  return p.failedCount > 0 ? `${queued} (${p.failedCount} فشل)` : queued;
}

export const JOB_TYPES: Record<string, string> = {
  RECEIPT: "فاتورة",
  KITCHEN_TICKET: "مطبخ",
  BAR_TICKET: "بار",
  TEST_PRINT: "فحص",
};

export const JOB_STATES: Record<string, string> = {
  QUEUED: "قيد الانتظار",
  PRINTING: "جاري الإرسال...",
  COMPLETED: "تمت الطباعة",
  FAILED: "فشل",
  CANCELLED: "ملغي",
};

export function jobPrinter(job: PrintJob, printers: readonly Printer[]): string {
  if (job.printerName) return job.printerName;
  if (job.printerId === null || job.printerId === undefined) return "—";
  return printers.find((p) => p.id === job.printerId)?.name ?? `الطابعة #${job.printerId}`;
}

export function jobOrder(job: PrintJob): string {
  if (job.orderNumber) return job.orderNumber;
  return job.orderId !== null && job.orderId !== undefined ? `#${job.orderId}` : "—";
}

export const jobTime = (job: PrintJob) =>
  job.createdAt ? formatStamp(job.createdAt, { hour: "numeric", minute: "2-digit", hour12: true }) : "—";

// --- the drawer's look at the queue ---------------------------------------------------------

export interface QueueLook {
  jobs: PrintJob[];
  status: PrintQueueStatus;
}

// The drawer's rows and the counters beside them, read as one look. The print worker moves jobs
// between any two reads, so the rows are read first: the counters are then never older than the
// rows they stand beside, and a job shown as failed is counted. Looks overlap (a refresh pressed
// while the last one is still on its way); a look that answers after a later one was shown
// answers null, so an older count never replaces a newer one.
export function queueLooks(read: {
  jobs: (status: string) => Promise<PrintJob[]>;
  status: () => Promise<PrintQueueStatus>;
}): (status: string) => Promise<QueueLook | null> {
  let asked = 0;
  let shown = 0;
  return async (status) => {
    const mine = ++asked;
    const jobs = await read.jobs(status);
    const counters = await read.status();
    if (mine < shown) return null;
    shown = mine;
    return { jobs, status: counters };
  };
}

// --- the form ------------------------------------------------------------------------------

export interface PrinterForm {
  id: number | null;
  name: string;
  role: string;
  connectionType: string;
  endpoint: string;
  paperWidthMm: string;
  isEnabled: boolean;
  autoPrintOnSale: boolean;
  autoPrintOnAccept: boolean;
  drawerKick: boolean;
  imageMode: string;
}

export const newPrinterForm = (systemPrinters: readonly string[]): PrinterForm => ({
  id: null,
  name: "",
  role: "RECEIPT",
  connectionType: "WINDOWS_SPOOLER",
  endpoint: systemPrinters[0] ?? "Default_POS_Printer",
  paperWidthMm: "80",
  isEnabled: true,
  autoPrintOnSale: true,
  autoPrintOnAccept: true,
  drawerKick: false,
  imageMode: "GS_V0",
});

export const formFromPrinter = (p: Printer): PrinterForm => ({
  id: p.id,
  name: p.name,
  role: p.role,
  connectionType: p.connectionType,
  endpoint: p.endpoint,
  paperWidthMm: String(p.paperWidthMm),
  isEnabled: p.isEnabled,
  autoPrintOnSale: p.autoPrintOnSale,
  autoPrintOnAccept: p.autoPrintOnAccept,
  drawerKick: p.drawerKick,
  imageMode: p.imageMode || "GS_V0",
});

export function printerToSave(form: PrinterForm) {
  const input = {
    name: form.name.trim(),
    role: form.role,
    connectionType: form.connectionType,
    endpoint: form.endpoint.trim(),
    paperWidthMm: Number(form.paperWidthMm),
    isEnabled: form.isEnabled,
    autoPrintOnSale: form.autoPrintOnSale,
    autoPrintOnAccept: form.autoPrintOnAccept,
    drawerKick: form.drawerKick,
    imageMode: form.imageMode,
  };
  return form.id === null ? input : { id: form.id, ...input };
}
