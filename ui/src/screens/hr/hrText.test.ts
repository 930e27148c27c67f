// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  adjustmentToSave,
  durationText,
  localInputToUtc,
  localInputValue,
  profileForm,
  profileToSave,
  recordToSave,
  wageText,
  type Employee,
  type ProfileForm,
} from "./hrText";

const employee: Employee = {
  userId: 7,
  username: "sara",
  fullName: "سارة",
  role: "CASHIER",
  isActive: true,
  jobTitle: "",
  phone: null,
  hireDate: null,
  payType: "MONTHLY",
  monthlySalaryCents: 0,
  hourlyRateCents: 0,
  notes: null,
  clockedInSince: null,
};

describe("durations and times", () => {
  it("writes minutes as hours and two-digit minutes", () => {
    for (const [minutes, text] of [[125, "2:05"], [0, "0:00"], [60, "1:00"], [1439, "23:59"]] as const)
      expect(durationText(minutes)).toBe(text);
  });

  it("shows a record opened at 09:00 local time as 09:00 and sends it back as the matching UTC time", () => {
    const stamp = new Date(2026, 11, 3, 9, 0).toISOString();
    expect(localInputValue(stamp)).toBe("2026-12-03T09:00");
    expect(localInputToUtc("2026-12-03T09:00")).toBe(stamp);
    expect(localInputToUtc("")).toBeNull();
  });
});

describe("the forms", () => {
  it("reads a profile without saved fields as monthly with no salary", () => {
    expect(wageText(employee)).toBe("0.00");
    expect(profileForm(employee)).toEqual({
      jobTitle: "",
      phone: "",
      hireDate: "",
      payType: "MONTHLY",
      salary: "0.00",
      rate: "0.00",
      notes: "",
    });
  });

  it("sends both amounts and none for empty texts, and refuses a bad amount in words", () => {
    const form: ProfileForm = { ...profileForm(employee), payType: "HOURLY", rate: "37٫5", salary: "", jobTitle: "باريستا" };
    expect(profileToSave(7, form)).toEqual({
      value: {
        userId: 7,
        jobTitle: "باريستا",
        phone: null,
        hireDate: null,
        payType: "HOURLY",
        monthlySalaryCents: 0,
        hourlyRateCents: 3750,
        notes: null,
      },
    });
    const refusals: [Partial<ProfileForm>, string][] = [
      [{ rate: "abc" }, "يرجى كتابة أجر الساعة بالأرقام."],
      [{ rate: "37,5" }, "يرجى كتابة أجر الساعة بالأرقام."],
      [{ salary: "-5" }, "المرتب الشهري لا يمكن أن يكون بالسالب."],
      [{ payType: "MONTHLY", salary: "خمسة" }, "يرجى كتابة المرتب الشهري بالأرقام."],
      [{ rate: "-0.5" }, "أجر الساعة لا يمكن أن يكون بالسالب."],
    ];
    for (const [patch, error] of refusals) expect(profileToSave(7, { ...form, ...patch }), error).toEqual({ error });
  });

  it("sends an adjustment only with an employee and an amount above zero", () => {
    const form = { userId: 7, kind: "ADVANCE", amount: "1,500", note: "سلفة" };
    expect(adjustmentToSave(form, "2026-12")).toEqual({
      value: { userId: 7, kind: "ADVANCE", amountCents: 150000, period: "2026-12", note: "سلفة" },
    });
    for (const amount of ["abc", "0", "", "1,5"])
      expect(adjustmentToSave({ ...form, amount }, "2026-12"), amount).toEqual({ error: "المبلغ يجب أن يكون أكبر من صفر." });
    expect(adjustmentToSave({ ...form, userId: null }, "2026-12")).toEqual({ error: "يرجى اختيار الموظف." });
  });

  it("leaves an empty clock-out as none, so the record stays open", () => {
    const saved = recordToSave({ id: null, userId: 7, clockIn: "2026-12-03T09:00", clockOut: "", note: "نسي" });
    expect(saved).toEqual({
      value: { id: null, userId: 7, clockInAt: new Date(2026, 11, 3, 9, 0).toISOString(), clockOutAt: null, note: "نسي" },
    });
    expect(recordToSave({ id: null, userId: null, clockIn: "2026-12-03T09:00", clockOut: "", note: "x" })).toEqual({
      error: "يرجى اختيار الموظف.",
    });
    expect(recordToSave({ id: null, userId: 7, clockIn: "", clockOut: "", note: "x" })).toEqual({ error: "يرجى تحديد وقت الحضور." });
  });
});
