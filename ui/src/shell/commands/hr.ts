// Staff records, attendance and payroll.
import { invokeCommand, type Args } from "../ipc";

export const hrClock = <T = unknown>(username: string, pin: string) =>
  invokeCommand<T>("hr_clock", { username, pin });
export const hrListEmployees = <T = unknown>() => invokeCommand<T>("hr_list_employees");
export const hrUpsertProfile = <T = unknown>(input: Args) =>
  invokeCommand<T>("hr_upsert_profile", { input });
export const hrListAttendance = <T = unknown>(period: string, userId: number | null) =>
  invokeCommand<T>("hr_list_attendance", { period, userId });
export const hrSaveAttendance = <T = unknown>(input: Args) =>
  invokeCommand<T>("hr_save_attendance", { input });
export const hrDeleteAttendance = <T = unknown>(id: number) =>
  invokeCommand<T>("hr_delete_attendance", { id });
export const hrListAdjustments = <T = unknown>(period: string) =>
  invokeCommand<T>("hr_list_adjustments", { period });
export const hrAddAdjustment = <T = unknown>(input: Args) =>
  invokeCommand<T>("hr_add_adjustment", { input });
export const hrCancelAdjustment = <T = unknown>(id: number) =>
  invokeCommand<T>("hr_cancel_adjustment", { id });
export const hrPayroll = <T = unknown>(period: string) =>
  invokeCommand<T>("hr_payroll", { period });
export const hrMarkPaid = <T = unknown>(userId: number, period: string) =>
  invokeCommand<T>("hr_mark_paid", { userId, period });
