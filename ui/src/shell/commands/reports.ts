// Profit reports and their CSV export.
import { invokeCommand } from "../ipc";

export const reportsProfit = <T = unknown>(sessionToken: string, from: string, to: string) =>
  invokeCommand<T>("reports_profit", { sessionToken, from, to });
export const reportsExportCsv = <T = unknown>(sessionToken: string, from: string, to: string) =>
  invokeCommand<T>("reports_export_csv", { sessionToken, from, to });
