// Staff records, attendance and payroll.
import { invokeCommand, type Args } from "../ipc";

export const hrClock = <T = unknown>(username: string, pin: string) =>
  invokeCommand<T>("hr_clock", { username, pin });
export const hrListEmployees = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("hr_list_employees", { sessionToken });
export const hrUpsertProfile = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("hr_upsert_profile", { sessionToken, input });
export const hrListAttendance = <T = unknown>(sessionToken: string, period: string, userId: number | null) =>
  invokeCommand<T>("hr_list_attendance", { sessionToken, period, userId });
export const hrSaveAttendance = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("hr_save_attendance", { sessionToken, input });
export const hrDeleteAttendance = <T = unknown>(sessionToken: string, id: number) =>
  invokeCommand<T>("hr_delete_attendance", { sessionToken, id });
export const hrListAdjustments = <T = unknown>(sessionToken: string, period: string) =>
  invokeCommand<T>("hr_list_adjustments", { sessionToken, period });
export const hrAddAdjustment = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("hr_add_adjustment", { sessionToken, input });
export const hrCancelAdjustment = <T = unknown>(sessionToken: string, id: number) =>
  invokeCommand<T>("hr_cancel_adjustment", { sessionToken, id });
export const hrPayroll = <T = unknown>(sessionToken: string, period: string) =>
  invokeCommand<T>("hr_payroll", { sessionToken, period });
export const hrMarkPaid = <T = unknown>(sessionToken: string, userId: number, period: string) =>
  invokeCommand<T>("hr_mark_paid", { sessionToken, userId, period });
