// Shifts and the cash drawer.
import { invokeCommand, type Args } from "../ipc";

export interface ShiftDto {
  id: number;
  cashierId: number;
  [field: string]: unknown;
}

export const getActiveShift = (sessionToken: string) =>
  invokeCommand<ShiftDto | null>("get_active_shift", { sessionToken });
export const getDeviceOpenShift = (sessionToken: string) =>
  invokeCommand<ShiftDto | null>("get_device_open_shift", { sessionToken });
export const openShift = (sessionToken: string, cashierId: number, openingCashCents: number) =>
  invokeCommand<ShiftDto>("open_shift", { sessionToken, cashierId, openingCashCents });
export const closeShift = <T = unknown>(
  sessionToken: string,
  shiftId: number,
  actualCashCents: number,
  floatKeptCents?: number | null,
  materialCounts?: unknown[] | null,
) =>
  invokeCommand<T>("close_shift", {
    sessionToken,
    shiftId,
    actualCashCents,
    floatKeptCents: floatKeptCents ?? null,
    materialCounts: materialCounts ?? null,
  });
export const shiftSuggestedFloat = <T = unknown>() => invokeCommand<T>("shift_suggested_float");
export const materialsToCount = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("materials_to_count", { sessionToken });
export const setMaterialCountAtClose = (sessionToken: string, rawMaterialId: number, on: boolean) =>
  invokeCommand<unknown>("set_material_count_at_close", { sessionToken, rawMaterialId, on }).then(
    () => undefined,
  );
export const recordDrawerPayIn = <T = unknown>(
  sessionToken: string,
  input: { shiftId: number; amountCents: number; reason: string },
) =>
  invokeCommand<T>("record_drawer_pay_in", {
    sessionToken,
    input: { shiftId: input.shiftId, amountCents: input.amountCents, reason: input.reason },
  });
export const recordDrawerCashDrop = <T = unknown>(
  sessionToken: string,
  input: { shiftId: number; amountCents: number; reason: string },
) =>
  invokeCommand<T>("record_drawer_cash_drop", {
    sessionToken,
    input: { shiftId: input.shiftId, amountCents: input.amountCents, reason: input.reason },
  });
export const drawerShiftOptions = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("drawer_shift_options", { sessionToken });
export const drawerOwnerWithdrawal = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("drawer_owner_withdrawal", { sessionToken, input });
export const drawerPaySupplier = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("drawer_pay_supplier", { sessionToken, input });
export const supplierUnlinkedPayments = <T = unknown>(sessionToken: string, supplierId: number) =>
  invokeCommand<T>("supplier_unlinked_payments", { sessionToken, supplierId });
export const supplierPaymentLink = <T = unknown>(
  sessionToken: string,
  paymentId: number,
  invoiceId: number,
) => invokeCommand<T>("supplier_payment_link", { sessionToken, paymentId, invoiceId });
export const printShiftReport = <T = unknown>(sessionToken: string, shiftId: number) =>
  invokeCommand<T>("print_shift_report", { sessionToken, shiftId });
