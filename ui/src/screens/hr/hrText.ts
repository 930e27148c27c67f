// The staff screen's records and rules: the month, durations and times as staff read them, the
// local times of the attendance form, and the amounts of profiles and adjustments.
import type { Checked } from "../../shell/forms/checked";
import { amountInput, amountText, formatStamp } from "../../shell/format";
import { poundsToCents } from "../../shell/units";

export interface Employee {
  userId: number;
  username: string;
  fullName: string;
  role: string;
  isActive: boolean;
  jobTitle: string;
  phone: string | null;
  hireDate: string | null;
  payType: "MONTHLY" | "HOURLY" | string;
  monthlySalaryCents: number;
  hourlyRateCents: number;
  notes: string | null;
  clockedInSince: string | null;
}

export interface Attendance {
  id: number;
  userId: number;
  fullName: string;
  clockInAt: string;
  clockOutAt: string | null;
  minutes: number;
  source: "PIN" | "MANUAL" | string;
  note: string | null;
}

export interface Adjustment {
  id: number;
  userId: number;
  fullName: string;
  kind: string;
  amountCents: number;
  period: string;
  note: string;
  createdAt: string;
  cancelled: boolean;
}

export interface PayrollRow {
  userId: number;
  fullName: string;
  jobTitle: string;
  isActive: boolean;
  payType: string;
  daysWorked: number;
  workedMinutes: number;
  ordersCount: number;
  salesCents: number;
  baseCents: number;
  bonusesCents: number;
  deductionsCents: number;
  advancesCents: number;
  netCents: number;
  paidAt: string | null;
}

export interface ClockResult {
  action: "IN" | "OUT";
  userId: number;
  fullName: string;
  at: string;
  workedMinutes?: number | null;
}

export type SubTab = "ATTENDANCE" | "EMPLOYEES" | "ADJUSTMENTS" | "PAYROLL";

export const SUB_TABS: { key: SubTab; label: string }[] = [
  { key: "ATTENDANCE", label: "الحضور والانصراف" },
  { key: "EMPLOYEES", label: "الموظفين" },
  { key: "ADJUSTMENTS", label: "السلف والخصومات والمكافآت" },
  { key: "PAYROLL", label: "المرتبات" },
];

// "سلفة" comes first in the form's list and is its starting choice.
export const ADJUSTMENT_KINDS: { key: string; label: string }[] = [
  { key: "ADVANCE", label: "سلفة" },
  { key: "DEDUCTION", label: "خصم" },
  { key: "BONUS", label: "مكافأة" },
];

export const kindLabel = (kind: string) => ADJUSTMENT_KINDS.find((k) => k.key === kind)?.label ?? kind;

const pad = (n: number) => String(n).padStart(2, "0");

export const currentMonth = (d: Date = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;

// 125 minutes read as 2:05.
export function durationText(minutes: number): string {
  const whole = Math.max(0, Math.trunc(minutes));
  return `${Math.floor(whole / 60)}:${pad(whole % 60)}`;
}

export function dateTimeText(stamp: string | null | undefined): string {
  if (!stamp) return "—";
  return formatStamp(stamp, {
    weekday: "short",
    day: "numeric",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
    hour12: true,
  });
}

// The clock's time: two-digit hour on the 12-hour clock and two-digit minute.
export function clockTimeText(stamp: string): string {
  return formatStamp(stamp, { hour: "2-digit", minute: "2-digit", hour12: true });
}

// A stored UTC time as the local "date T hours:minutes" of a date-time field.
export function localInputValue(stamp: string | null | undefined): string {
  if (!stamp) return "";
  const d = new Date(stamp);
  if (Number.isNaN(d.getTime())) return "";
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The field's local time as UTC with milliseconds; an empty field is none.
export function localInputToUtc(value: string): string | null {
  if (value.trim() === "") return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
}

// Pounds as typed ("," may be the decimal mark): blank is 0, text that is no number is none.
export const amountEntry = (text: string): number | null => poundsToCents(text);

export const payTypeShort = (payType: string) => (payType === "HOURLY" ? "بالساعة" : "شهري");

export function wageText(e: Employee): string {
  return e.payType === "HOURLY" ? `${amountText(e.hourlyRateCents)} / h` : amountText(e.monthlySalaryCents);
}

// --- the forms -----------------------------------------------------------------------------

export interface ProfileForm {
  jobTitle: string;
  phone: string;
  hireDate: string;
  payType: "MONTHLY" | "HOURLY";
  salary: string;
  rate: string;
  notes: string;
}


export function profileForm(e: Employee): ProfileForm {
  return {
    jobTitle: e.jobTitle ?? "",
    phone: e.phone ?? "",
    hireDate: e.hireDate ?? "",
    payType: e.payType === "HOURLY" ? "HOURLY" : "MONTHLY",
    salary: amountInput(e.monthlySalaryCents),
    rate: amountInput(e.hourlyRateCents),
    notes: e.notes ?? "",
  };
}

const orNull = (text: string) => (text.trim() === "" ? null : text);

// Both amounts go, the one not shown unchanged; while either is no number or negative nothing
// is sent and the page says which one is wrong.
export function profileToSave(userId: number, form: ProfileForm): Checked<Record<string, unknown>> {
  const amounts = [
    ["المرتب الشهري", amountEntry(form.salary)],
    ["أجر الساعة", amountEntry(form.rate)],
  ] as const;
  for (const [label, cents] of amounts) {
    if (cents === null) return { error: `يرجى كتابة ${label} بالأرقام.` };
    if (cents < 0) return { error: `${label} لا يمكن أن يكون بالسالب.` };
  }
  return {
    value: {
      userId,
      jobTitle: form.jobTitle,
      phone: orNull(form.phone),
      hireDate: orNull(form.hireDate),
      payType: form.payType,
      monthlySalaryCents: amounts[0][1],
      hourlyRateCents: amounts[1][1],
      notes: orNull(form.notes),
    },
  };
}

export interface AdjustmentForm {
  userId: number | null;
  kind: string;
  amount: string;
  note: string;
}

// The page refuses what it would not send, in the words the backend uses for the same fault.
const NO_EMPLOYEE = "يرجى اختيار الموظف.";

export function adjustmentToSave(form: AdjustmentForm, period: string): Checked<Record<string, unknown>> {
  if (form.userId === null) return { error: NO_EMPLOYEE };
  const amountCents = amountEntry(form.amount);
  if (amountCents === null || amountCents <= 0) return { error: "المبلغ يجب أن يكون أكبر من صفر." };
  return { value: { userId: form.userId, kind: form.kind, amountCents, period, note: form.note } };
}

export interface RecordForm {
  id: number | null;
  userId: number | null;
  clockIn: string;
  clockOut: string;
  note: string;
}

export function recordToSave(form: RecordForm): Checked<Record<string, unknown>> {
  const clockInAt = localInputToUtc(form.clockIn);
  if (form.userId === null) return { error: NO_EMPLOYEE };
  if (clockInAt === null) return { error: "يرجى تحديد وقت الحضور." };
  return {
    value: {
      id: form.id,
      userId: form.userId,
      clockInAt,
      clockOutAt: localInputToUtc(form.clockOut),
      note: form.note,
    },
  };
}

// A bonus adds to the month's pay, the other kinds take from it.
export const signedCents = (a: Adjustment) => (a.kind === "BONUS" ? a.amountCents : -a.amountCents);

export const payrollTotals = (rows: PayrollRow[]) => ({
  salesCents: rows.reduce((sum, r) => sum + r.salesCents, 0),
  netCents: rows.reduce((sum, r) => sum + r.netCents, 0),
});
