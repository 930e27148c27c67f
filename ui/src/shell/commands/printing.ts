// Printers and the print queue.
import { invokeCommand, type Args } from "../ipc";

export interface PrintQueueStatus {
  queuedCount: number;
  printingCount: number;
  failedCount: number;
  completedTodayCount: number;
}

export const listPrinters = <T = unknown>() => invokeCommand<T>("list_printers");
export const getSystemPrinters = <T = unknown>() => invokeCommand<T>("get_system_printers");
export const createPrinter = <T = unknown>(input: Args) =>
  invokeCommand<T>("create_printer", { input });
export const updatePrinter = <T = unknown>(input: Args) =>
  invokeCommand<T>("update_printer", { input });
export const deletePrinter = <T = unknown>(id: number) =>
  invokeCommand<T>("delete_printer", { id });
export const testPrint = <T = unknown>(printerId: number) =>
  invokeCommand<T>("test_print", { input: { printerId } });
export const getPrintQueueStatus = () => invokeCommand<PrintQueueStatus>("get_print_queue_status");
export const listPrintJobs = <T = unknown>(filter: Args = {}) =>
  invokeCommand<T>("list_print_jobs", { filter });
export const retryPrintJob = <T = unknown>(jobId: number) =>
  invokeCommand<T>("retry_print_job", { input: { jobId } });
export const cancelPrintJob = <T = unknown>(jobId: number) =>
  invokeCommand<T>("cancel_print_job", { input: { jobId } });
export const manualReprintOrder = <T = unknown>(input: Args) =>
  invokeCommand<T>("manual_reprint_order", { input });
