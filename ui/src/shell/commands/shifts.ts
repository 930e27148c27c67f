// Shifts and the cash drawer.
import { invokeCommand, type Args } from "../ipc";

export interface ShiftDto {
  id: number;
  cashierId: number;
  [field: string]: unknown;
}

export const getActiveShift = () => invokeCommand<ShiftDto | null>("get_active_shift");
export const getDeviceOpenShift = () => invokeCommand<ShiftDto | null>("get_device_open_shift");
export const openShift = (cashierId: number, openingCashCents: number) =>
  invokeCommand<ShiftDto>("open_shift", { cashierId, openingCashCents });
export const closeShift = <T = unknown>(
  shiftId: number,
  actualCashCents: number,
  floatKeptCents?: number | null,
  materialCounts?: unknown[] | null,
) =>
  invokeCommand<T>("close_shift", {
    shiftId,
    actualCashCents,
    floatKeptCents: floatKeptCents ?? null,
    materialCounts: materialCounts ?? null,
  });
export const shiftSuggestedFloat = <T = unknown>() => invokeCommand<T>("shift_suggested_float");
export const materialsToCount = <T = unknown>() => invokeCommand<T>("materials_to_count");
export const setMaterialCountAtClose = (rawMaterialId: number, on: boolean) =>
  invokeCommand<unknown>("set_material_count_at_close", { rawMaterialId, on }).then(
    () => undefined,
  );
export const recordDrawerPayIn = <T = unknown>(
  input: { shiftId: number; amountCents: number; reason: string },
) =>
  invokeCommand<T>("record_drawer_pay_in", {
    input: { shiftId: input.shiftId, amountCents: input.amountCents, reason: input.reason },
  });
export const recordDrawerCashDrop = <T = unknown>(
  input: { shiftId: number; amountCents: number; reason: string },
) =>
  invokeCommand<T>("record_drawer_cash_drop", {
    input: { shiftId: input.shiftId, amountCents: input.amountCents, reason: input.reason },
  });
export const drawerShiftOptions = <T = unknown>() => invokeCommand<T>("drawer_shift_options");
export const drawerOwnerWithdrawal = <T = unknown>(input: Args) =>
  invokeCommand<T>("drawer_owner_withdrawal", { input });
export const drawerPaySupplier = <T = unknown>(input: Args) =>
  invokeCommand<T>("drawer_pay_supplier", { input });
export const supplierUnlinkedPayments = <T = unknown>(supplierId: number) =>
  invokeCommand<T>("supplier_unlinked_payments", { supplierId });
export const supplierPaymentLink = <T = unknown>(
  paymentId: number,
  invoiceId: number,
) => invokeCommand<T>("supplier_payment_link", { paymentId, invoiceId });
export const printShiftReport = <T = unknown>(shiftId: number) =>
  invokeCommand<T>("print_shift_report", { shiftId });
