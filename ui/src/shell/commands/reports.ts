// Profit reports and their CSV export.
import { invokeCommand } from "../ipc";

export const reportsProfit = <T = unknown>(from: string, to: string) =>
  invokeCommand<T>("reports_profit", { from, to });
export const reportsExportCsv = <T = unknown>(from: string, to: string) =>
  invokeCommand<T>("reports_export_csv", { from, to });
